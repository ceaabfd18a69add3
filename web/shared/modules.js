// The programs the page holds: each WebAssembly module, gzipped, in base64,
// under its name ("lesson", or an experiment's), and the compiler's message
// for each program it refused; both tables are written in by build/build_page.js.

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

function fromBase64(text) {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

async function gunzip(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The module's bytes, ready to compile, or null when the page holds no
// module of that name.
export async function loadModule(name) {
    const packed = entry('program-modules', name);
    return packed === null ? null : gunzip(fromBase64(packed));
}

// What the compiler said when it refused the program, or null.
export function compileMessage(name) {
    return entry('compile-messages', name);
}

// Every program the page holds, run or refused, each named once.
export function programNames() {
    return [...new Set([...Object.keys(table('program-modules')), ...Object.keys(table('compile-messages'))])];
}
