// Prepares a module built for the trace (compile.js with the hooks, or
// compile_debug.js): reads its DWARF and rewrites it to call the hooks.
// What it gives is what trace_run.js's runTraced runs: the rewritten
// module and the tables its recorder needs (steps, functions, globals),
// plain data that a worker posts or a page's build writes out.

import { readProgram } from './dwarf_program.js';
import { rewriteForTrace } from './trace_rewrite.js';

// { module, steps, functions, globals, refused, ms: { read, rewrite } }.
export function prepareTrace(bytes, { sourceName = 'main.cpp', source = '' } = {}) {
    const started = performance.now();
    const program = readProgram(bytes, { sourceName, source });
    const read = performance.now();
    const rewritten = rewriteForTrace(bytes, program);
    return { ...rewritten, ms: { read: read - started, rewrite: performance.now() - read } };
}
