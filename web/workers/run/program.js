// The program's own worker: runs the module once, traced (web/trace/run.js),
// under the page's WASI functions (run_module.js), exactly as on the
// one-file page. What it tells its supervisor is run_worker.js's.

import { runTraced, traceTransfer } from '../../trace/run.js';
import { FormatError } from '../../bytes/byte_reader.js';
import { memoryLimits } from '../../wasm/sections.js';
import {
    FILES_LIMIT,
    SHORT_OUTPUT,
    MEMORY_CAP,
    OUTPUT_LIMIT,
    SELF_STOP_MS,
    TRACE_SELF_STOP_MS,
} from '../../run/limits.js';
import { createStandardInput } from '../../run/standard_input.js';
import { createReplayedClock } from '../../run/replayed_clock.js';

// A module with no trace's tables (one not built for the trace, or whose
// debug information could not be read) runs with hooks that record
// nothing: it calls none.
const NO_TRACE = { places: [], functions: [], globals: [] };

const mebibytes = (bytes) => `${bytes / 1048576} MiB`;

// Why the module (an ArrayBuffer) may not run here, or null. Its memory
// must stop growing somewhere, and no further than the cap: a program's
// memory is taken from the learner's browser.
function refusal(module) {
    let limits;
    try {
        limits = memoryLimits(new Uint8Array(module));
    } catch (error) {
        if (error instanceof FormatError) return error.message;
        throw error;
    }
    if (limits === null) return 'the module has no memory of its own';
    if (limits.maximum === null) return 'the module sets no maximum on its memory, so it could take all there is';
    if (limits.maximum > MEMORY_CAP) {
        return `the module's memory may grow to ${mebibytes(limits.maximum)}, more than the ${mebibytes(MEMORY_CAP)} a run may have`;
    }
    return null;
}

// Posts what the program printed since the last post, so that the page
// shows it even if it has to stop the program: a program caught in a loop
// runs no timer, so each write is posted as it comes, for as long as the
// output is short; past that, at most every `interval` ms. `type`:
// 'output' for standard output, 'errors' for standard error.
function outputReporter(report, type, interval = 100) {
    let sent = 0;
    let last = 0;
    return (written) => {
        const now = performance.now();
        if (written.length > SHORT_OUTPUT && now - last < interval) return;
        last = now;
        report.postMessage({ type, text: written.slice(sent) });
        sent = written.length;
    };
}

// Runs `module` with `tables` (its trace's places, functions and globals,
// web/trace/prepare.js's prepareTrace; or null), telling `report` (a MessagePort
// to the supervisor) all that happens. `input`: { text, ended, clock } its
// standard input (standard_input.js), whether that ends there, and the
// clock's readings of the run before it in the attempt (replayed_clock.js). The trace goes as soon as a cap
// stops its recording, for a program that never ends is stopped from
// outside and its trace would go with it; else with the run.
export async function runProgram(module, tables, report, { text = '', ended = false, clock = [] } = {}) {
    const reason = refusal(module);
    if (reason !== null) {
        report.postMessage({ type: 'refused', reason });
        return;
    }
    const reportOutput = outputReporter(report, 'output');
    const input = createStandardInput(text, { ended });
    const replayed = createReplayedClock(clock);
    let traceSent = false;
    let result;
    try {
        result = await runTraced(
            { ...(tables ?? NO_TRACE), module },
            {
                onOutput: reportOutput,
                onErrors: outputReporter(report, 'errors'),
                outputLimit: OUTPUT_LIMIT,
                fileLimit: FILES_LIMIT,
                onStart: () => report.postMessage({ type: 'started' }),
                stopAfterMs: SELF_STOP_MS,
                stopAllAfterMs: TRACE_SELF_STOP_MS,
                // The supervisor counts the recorder's time apart from the program's.
                onRecording: (ms) => report.postMessage({ type: 'recording', ms }),
                // What was recorded since the last of these, kept by the
                // supervisor for a run that the learner's Stop ends.
                onPart: (part) => report.postMessage({ type: 'trace-part', part }, traceTransfer(part)),
                wasi: { input, clock: replayed.clock },
                onFull(trace) {
                    traceSent = true;
                    report.postMessage({ type: 'trace', trace }, traceTransfer(trace));
                },
            },
        );
    } catch (error) {
        report.postMessage({ type: 'failed', message: error.message });
        return;
    }
    // The rest of the output, not yet posted, comes with the run itself;
    // and whether it ended at a read that waits for more input, with what
    // it had read and the clock's readings, for the run that follows.
    const trace = traceSent || tables === null ? null : result.trace;
    const read = { waits: input.waits, consumed: input.consumed, clock: replayed.readings };
    report.postMessage(
        { type: 'finished', run: result.run, trace, input: read },
        trace === null ? [] : traceTransfer(trace),
    );
}
