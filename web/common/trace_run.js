// Traces a module built for the trace (compile_debug.js): reads its DWARF,
// rewrites it, and runs it once, recording the trace. The run is
// run_module.js's, under the same limits as a plain one; its output and
// exit are whole whatever the trace's caps cut.

import { readProgram } from './dwarf_program.js';
import { runModule } from './run_module.js';
import { createTraceRecorder, TRACE_LIMITS } from './trace_recorder.js';
import { rewriteForTrace } from './trace_rewrite.js';

// { module, steps, functions, refused, ms: { read, rewrite } }.
export function prepareTrace(bytes, { sourceName = 'main.cpp', source = '' } = {}) {
    const started = performance.now();
    const program = readProgram(bytes, { sourceName, source });
    const read = performance.now();
    const rewritten = rewriteForTrace(bytes, program);
    return { ...rewritten, ms: { read: read - started, rewrite: performance.now() - read } };
}

// runTraced(prepared, options) -> { run (run_result.js's), trace }:
// options as run_module.js's runModule takes them, `limits` (the trace's
// own, trace_recorder.js's TRACE_LIMITS) and `onFull(trace)`, told the
// trace as soon as a cap stops its recording.
export async function runTraced(
    prepared,
    { onOutput = () => {}, limits = TRACE_LIMITS, onFull = () => {}, ...options } = {},
) {
    const recorder = createTraceRecorder(prepared, limits, onFull);
    const run = await runModule(
        prepared.module,
        (stdout, memory) => {
            recorder.noteOutput(stdout.length);
            onOutput(stdout, memory);
        },
        { ...options, extraImports: recorder.imports, onMemory: (memory) => recorder.useMemory(memory) },
    );
    return { run, trace: recorder.finish() };
}
