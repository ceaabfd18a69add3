// The programs the page holds: each WebAssembly module under its name
// ("lesson", or an experiment's), packed as web/pack/packed_modules.js
// reads it, the trace's tables of each module built for the trace, and
// the compiler's message for each program it refused; the tables are
// written in by build/build_page.js.

import { unpackModule } from '../pack/packed_modules.js';

const tables = new Map();

// One of the page's JSON tables, read once; a page without it holds none.
function table(id) {
    if (!tables.has(id)) {
        const element = document.getElementById(id);
        tables.set(id, element ? JSON.parse(element.textContent) : {});
    }
    return tables.get(id);
}

const entry = (id, name) => (Object.hasOwn(table(id), name) ? table(id)[name] : null);

// Each module unpacked once, as the base of the patches against it and for
// its own runs; a failed unpacking is kept too, and says the same again.
const unpacked = new Map();

function unpacking(name) {
    if (!unpacked.has(name)) unpacked.set(name, unpackModule(name, entry('program-modules', name), baseModule));
    return unpacked.get(name);
}

// A patch's base is a module the page holds whole, so that no patch waits
// on itself.
async function baseModule(name) {
    const packed = entry('program-modules', name);
    if (packed?.packed !== 'gzip') throw new Error(`this page holds no whole module ${name} to patch`);
    return unpacking(name);
}

// The module's bytes, ready to compile, or null when the page holds no
// module of that name. The bytes are the caller's own, to transfer or
// change.
export async function loadModule(name) {
    if (entry('program-modules', name) === null) return null;
    return (await unpacking(name)).slice();
}

// The tables a module built for the trace is run with (its places,
// functions and globals, as prepareTrace made them when the page was
// built), or null where the page holds none for it.
export function traceTables(name) {
    return entry('program-traces', name);
}

// What the compiler said when it refused the program, or null.
export function compileMessage(name) {
    return entry('compile-messages', name);
}

// Every program the page holds, run or refused, each named once.
export function programNames() {
    return [...new Set([...Object.keys(table('program-modules')), ...Object.keys(table('compile-messages'))])];
}
