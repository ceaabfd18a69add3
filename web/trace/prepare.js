// Prepares a module built for the trace (web/compile/compile.js with the
// hooks, or web/compile/compile_debug.js): reads its DWARF and rewrites it
// to call the hooks. What it gives is what run.js's runTraced runs: the
// rewritten module and the tables its recorder needs (places, functions,
// globals), plain data that a worker posts or a page's build writes out.
// This is the trace's face for the build and the compile worker only: a
// runner loads run.js, which reads no DWARF.

import { readProgram } from '../dwarf/program.js';
import { nameFunctionPointers } from './function_table.js';
import { createLibraryCache } from './library_cache.js';
import { rewriteForTrace } from './rewrite.js';

// The cache of the library's rewritten functions that prepareTrace takes,
// for whoever prepares one module after another (the compile worker).
export { createLibraryCache };

// The text of each line that a step or an access stands at, as the
// source writes it (trimmed, a statement's last ';' dropped): what the
// trace says wrote or read where a write goes astray or through a null
// pointer (`a[5] = 7`).
function statementsOf(source, { places, memory }) {
    const lines = source.split('\n');
    const statements = {};
    for (const { line } of [...places, ...memory.sites]) {
        statements[line] ??= (lines[line - 1] ?? '').trim().replace(/;$/, '');
    }
    return statements;
}

// { module, places, functions, globals, memory: { sites, statements },
// refused, ms: { read, rewrite } }.
// A rewrite the engine would not take throws here, where the caller can
// still run the module as it was built, rather than when it is run. What
// it throws says why in words a page can show after "it cannot be
// stepped: ": debug information it could not read is said to be that;
// code the rewrite cannot follow says so itself (rewrite.js).
// `libraryWrites`: rewrite.js's, whether the library's writes are told too;
// `cache`: the library's functions as rewritten before, kept from one
// module to the next (library_cache.js's createLibraryCache), or null.
export function prepareTrace(bytes, { sourceName = 'main.cpp', source = '', libraryWrites = true, cache = null } = {}) {
    const started = performance.now();
    let program;
    try {
        program = readProgram(bytes, { sourceName, source });
    } catch (error) {
        throw new Error(`its debug information could not be read for the trace (${error.message})`, { cause: error });
    }
    nameFunctionPointers(bytes, program);
    const read = performance.now();
    const rewritten = rewriteForTrace(bytes, program, { libraryWrites, cache });
    if (!WebAssembly.validate(rewritten.module)) {
        throw new Error('the module rewritten for the trace is not valid WebAssembly');
    }
    const memory = { ...rewritten.memory, statements: statementsOf(source, rewritten) };
    return { ...rewritten, memory, ms: { read: read - started, rewrite: performance.now() - read } };
}
