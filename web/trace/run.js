// Runs a module prepared for the trace (prepare.js) once, recording
// the trace. The run is run_module.js's, under the same limits as a plain
// one; its output and exit are whole whatever the trace's caps cut.
// This is the trace's face for runners (the run worker and the one-file
// page), apart from the preparing, which needs the DWARF reader and the
// rewriter: a page that holds modules prepared when it was built carries
// neither, and eslint/web-layout.js holds this file to that.

import { RanOutOfTime, runModule } from '../run/run_module.js';
import { HOOKS_MODULE } from './hooks.js';
import { createTraceRecorder, TRACE_LIMITS } from './recorder.js';

// How many hook calls go by between two looks at the clock: a look costs
// far more than a call, and a program calls its hooks millions of times a
// second, so that it ends within a millisecond or so of its time. Past the
// trace's caps a step calls its hook once in STEPS_UNRECORDED (hooks.js),
// and each such call looks.
const CALLS_PER_LOOK = 1024;

const UNRECORDED = {
    step() {},
    enter() {},
    leave() {},
    heap_enter() {},
    heap_leave: (result) => result,
    write() {},
    read() {},
};

// Recorded steps' time is told on (`onRecording`) once it has grown by this
// much since it was last told.
const RECORDING_TOLD_MS = 100;

// What was recorded is handed out in parts (`onPart`) at most this often.
const PART_EVERY_MS = 100;

// The hooks, each looking at the clock now and then: once the program has
// run `ms` of its own since `start()`, the time its steps took to record
// counted apart, or `allMs` in all, the next look throws RanOutOfTime out
// of the program. `recording()` says whether steps are still recorded (a
// step past the trace's caps costs nothing to time);
// `onRecording(recorderMs)` hears the recorder's time now and then, and
// `between(now)` is told the time before each step, `enter` and `leave`
// while steps are recorded, a moment between two hooks. With no limit,
// the hooks as they are.
function timedHooks(
    hooks,
    ms,
    { allMs = Infinity, recording = () => false, onRecording = () => {}, between = () => {} } = {},
) {
    if (!Number.isFinite(ms)) return { hooks, start() {} };
    let began = Infinity;
    let recorderMs = 0;
    let told = 0;
    let calls = 0;
    const look = (step) => {
        calls += 1;
        if (calls % CALLS_PER_LOOK !== 0 && !(step && !recording())) return;
        const now = performance.now();
        if (now - recorderMs > began + ms || now > began + allMs) {
            const allOf = { ms: Math.round(recorderMs), allMs: Math.round(now - began), capped: now > began + allMs };
            throw new RanOutOfTime(ms, recorderMs > 0 ? allOf : null);
        }
    };
    // The recorder's time grew by `took`: told on where it grew enough, for
    // the allocator's hooks may run a long while with no step between.
    const spent = (took) => {
        recorderMs += took;
        if (recorderMs - told >= RECORDING_TOLD_MS) {
            told = recorderMs;
            onRecording(recorderMs);
        }
    };
    // A hook that records, timed while steps are recorded: `step`, and
    // `enter` and `leave`, which may record a step again as a frame begins
    // or returns, and look at the clock now and then (`looks`); and the
    // allocator's, each call judged and each block recorded, where a
    // program may hand out a million within one line.
    const timed =
        (hook, looks, step = false) =>
        (a, b, c, d) => {
            if (looks) look(step);
            if (!recording()) return hook(a, b, c, d);
            const from = performance.now();
            if (looks) between(from);
            const result = hook(a, b, c, d);
            spent(performance.now() - from);
            return result;
        };
    return {
        hooks: {
            ...hooks,
            step: timed(hooks.step, true, true),
            enter: timed(hooks.enter, true),
            leave: timed(hooks.leave, true),
            heap_enter: timed(hooks.heap_enter, false),
            heap_leave: timed(hooks.heap_leave, false),
        },
        start() {
            began = performance.now();
        },
    };
}

// Hands the recorder's latest part to `onPart`, told the time between
// two hooks, every PART_EVERY_MS (`everyMs`) or more; the first that long
// after the first hook, so that a run shorter than that hands out none.
function partTeller(recorder, onPart, everyMs) {
    if (onPart === null) return () => {};
    let last = null;
    return (now) => {
        last ??= now;
        if (now - last < everyMs) return;
        last = now;
        onPart(recorder.part());
    };
}

// runTraced(prepared, options) -> { run (run_result.js's), trace }:
// options as run_module.js's runModule takes them, `limits` (the trace's
// own, recorder.js's TRACE_LIMITS), `onFull(trace)`, told the
// trace as soon as a cap stops its recording, and `stopAfterMs`: the
// program ends itself, from its hooks, once it has run that long of its
// own, or its run `stopAllAfterMs` in all, the recorder's time in it
// (run.stoppedAfter, and run.recording, then say so); `onRecording(ms)`
// hears the recorder's time now and then, for whoever keeps the run's
// time from outside (web/workers/run/supervisor.js) to count it apart;
// `onPart(part)`, what was recorded since the part before, at most every
// `partEveryMs` while it records (trace_parts.js; only where the run is
// timed, `stopAfterMs`), for a run stopped from outside to keep its trace
// as far as it went (part_joiner.js joins them). `wasi` as runModule takes
// it: each step records how many bytes its `input` had given by then (its
// `consumed`).
export async function runTraced(
    prepared,
    {
        onOutput = () => {},
        limits = TRACE_LIMITS,
        onFull = () => {},
        stopAfterMs = Infinity,
        stopAllAfterMs = Infinity,
        onRecording = () => {},
        onPart = null,
        partEveryMs = PART_EVERY_MS,
        onStart = () => {},
        wasi = {},
        ...options
    } = {},
) {
    let full = false;
    const whenFull = (trace) => {
        full = true;
        onFull(trace);
    };
    const recorder = createTraceRecorder(prepared, limits, whenFull, () => wasi.input?.consumed ?? 0);
    // A module run without its tables (its places) may still call the
    // hooks: they record nothing then.
    const hooks = prepared.places.length === 0 ? UNRECORDED : recorder.imports[HOOKS_MODULE];
    const timed = timedHooks(hooks, stopAfterMs, {
        allMs: stopAllAfterMs,
        recording: () => !full && hooks !== UNRECORDED,
        onRecording,
        between: partTeller(recorder, onPart, partEveryMs),
    });
    const run = await runModule(
        prepared.module,
        (stdout, memory) => {
            recorder.noteOutput(stdout.length);
            onOutput(stdout, memory);
        },
        {
            ...options,
            wasi,
            extraImports: { [HOOKS_MODULE]: timed.hooks },
            onMemory: (memory, exports) => recorder.useMemory(memory, exports),
            onHostCall: recorder.hostCall,
            onStart() {
                timed.start();
                onStart();
            },
        },
    );
    // Only a program that ended on its own (returned from main, or called
    // exit) has blocks that were never freed; one stopped has blocks it
    // had not freed yet.
    return { run, trace: { ...recorder.finish(), ended: run.exitCode !== null } };
}

// The buffers of a trace's typed arrays, or a part's, for postMessage to
// transfer rather than copy.
export function traceTransfer(trace) {
    const tables = [trace.steps, trace.frames, trace.changes, trace.blocks, trace.writes, trace.reads, trace.freed];
    const arrays = tables.flatMap((table) => Object.values(table ?? {}).filter((value) => ArrayBuffer.isView(value)));
    return [...new Set([...arrays, trace.bytes].map((array) => array.buffer))];
}
