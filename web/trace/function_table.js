// What a pointer to a function points at: the name of the function at
// each index of the module's table (wasm/table.js), which is what such a
// pointer holds. Given to each of the program's types of a pointer to a
// function as `functions` (an object from table index to name), for the
// step view to say `0x1 → twice(int)` with no module at hand.

import { functionNames } from '../wasm/names.js';
import { readCode, readSections } from '../wasm/sections.js';
import { tableFunctions } from '../wasm/table.js';

// Each table index's function by its name: the name section's, demangled
// (twice(int)), with libc++'s inline namespace left out; else, for the
// learner's own functions, DWARF's.
function namesByTableIndex(bytes, program) {
    const sections = readSections(bytes);
    const table = tableFunctions(bytes, sections);
    const byIndex = new Map();
    for (const [name, index] of functionNames(bytes, sections)) byIndex.set(index, name);
    const { bodies } = readCode(bytes, sections);
    for (const fn of program.functions) {
        const body = bodies.find((candidate) => fn.low >= candidate.localsStart && fn.low < candidate.end);
        if (body !== undefined && !byIndex.has(body.index)) byIndex.set(body.index, fn.name);
    }
    const names = {};
    for (const [slot, index] of table) {
        const name = byIndex.get(index);
        if (name !== undefined) names[slot] = name.replace(/\bstd::__\d+::/g, 'std::');
    }
    return names;
}

// The types reachable from the program's variables, each once.
function* typesOf(program) {
    const seen = new Set();
    const pending = [...program.globals, ...program.functions.flatMap((fn) => fn.variables)].map((v) => v.type);
    while (pending.length > 0) {
        const type = pending.pop();
        if (type === null || type === undefined || seen.has(type)) continue;
        seen.add(type);
        yield type;
        pending.push(type.element, type.target, ...(type.members ?? []).map((member) => member.type));
    }
}

// Gives each type of a pointer to a function in `program` (readProgram's)
// the names of the table's functions; nothing where it has none.
export function nameFunctionPointers(bytes, program) {
    const pointers = [...typesOf(program)].filter((type) => type.kind === 'function-pointer');
    if (pointers.length === 0) return;
    const functions = namesByTableIndex(bytes, program);
    for (const type of pointers) type.functions = functions;
}
