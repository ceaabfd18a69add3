// Runs a module in a fresh worker, and ends that worker when its time is
// up: ending a worker is the one way to stop a WebAssembly program that
// never returns. The time is kept by a second worker, the supervisor, on a
// thread of its own, which passes on all the program's worker says and then
// its verdict (run_worker.js), so that nothing this page does meanwhile
// (laying out a long message, say) can make a program that ended in time
// look as if it never ended. Whatever happened to one run, the next one
// starts in workers of its own: a pair started while the page waits, once
// a run has ended, so that a Run does not wait for two workers to load.

import { START_LIMIT_MS, TIME_LIMIT_MS } from '../run/limits.js';
import { stoppedRun } from '../run/run_result.js';
import { PROGRAM_WORKER, SUPERVISOR_WORKER } from '../run/workers.js';

// Should the supervisor fall silent, the page gives up on the run after this
// long without a word from it: longer than it may take to start the program
// (it then says so) or run it to its limit.
const NO_ANSWER_MS = START_LIMIT_MS + TIME_LIMIT_MS + 10000;

// A program's worker and its supervisor, started and not yet told
// anything; each 'error' they gave meanwhile is kept in `errors`, for
// whoever takes them to hear (a worker that cannot load says so only by
// that event).
function startPair() {
    const script = new URL('../workers/run/run_worker.js', import.meta.url);
    const errors = [];
    const keep = (event) => {
        event.preventDefault();
        errors.push(event);
    };
    const pair = { errors, keep, workers: [] };
    try {
        pair.workers.push(new Worker(script, { type: 'module', name: PROGRAM_WORKER }));
        pair.workers.push(new Worker(script, { type: 'module', name: SUPERVISOR_WORKER }));
    } catch (error) {
        for (const worker of pair.workers) worker.terminate();
        throw error;
    }
    for (const worker of pair.workers) worker.addEventListener('error', keep);
    return pair;
}

let spare = null;

// The spare pair, or a new one; throws where the browser starts none.
function takePair() {
    const pair = spare ?? startPair();
    spare = null;
    for (const worker of pair.workers) worker.removeEventListener('error', pair.keep);
    return pair;
}

// Once a run has ended, the next one's pair is started, when the page has
// a moment to spare.
function startSpare() {
    setTimeout(() => {
        if (spare !== null) return;
        try {
            spare = startPair();
        } catch {
            // The next run tries itself, and says why it cannot.
        }
    }, 0);
}

// How long Stop waits for the supervisor to hand on the trace it holds
// before the run is ended without it. It does nothing else, so it answers
// within a few milliseconds.
const STOP_ANSWER_MS = 1000;

// Runs `module` (an ArrayBuffer, handed over to the worker), traced by
// `tables` (its trace's tables, prepareTrace's places, functions and
// globals; or null), with `input` ({ text, ended, clock }: its standard
// input, web/workers/run/program.js's), and calls `onOutput(stdout)` with
// what it printed so far, now and then, and `onTraceHeld(steps)` once a
// cap has stopped the trace's recording while the program runs on.
// Returns `{ outcome, stop, stopByLearner }`: `outcome` is a promise of
//   { kind: 'finished', run, trace, input }
//                                       the run, for run_failure.js, its trace
//                                       (web/trace/recorder.js's; null with no tables),
//                                       and what became of its input: { waits, consumed, clock }
//   { kind: 'stopped', run, trace }     the time ran out: run.stoppedAfter says when;
//                                       the trace as far as it was recorded, or null
//   { kind: 'stopped', byLearner: true, run, trace }
//                                       Stop ended it: the same, but run.stoppedAfter null
//   { kind: 'refused', reason }         the module was not run
//   { kind: 'failed', message }         the worker could not run it
// `stop()` ends the run at once, its outcome then never coming;
// `stopByLearner()` ends it too, its outcome then the one above.
export function runInWorker(module, { tables = null, input, onOutput = () => {}, onTraceHeld = () => {} } = {}) {
    const workers = [];
    let timer = null;
    let settle;
    const outcome = new Promise((resolve) => {
        settle = resolve;
    });
    let ended = false;
    const end = (result) => {
        ended = true;
        clearTimeout(timer);
        for (const worker of workers) worker.terminate();
        settle(result);
        settle = () => {};
        startSpare();
    };

    // What the program printed, as the supervisor passes it on, shown at
    // most once a frame.
    let printed = '';
    // What it wrote to standard error, for a run stopped from outside: a
    // finished run brings its own.
    let errors = '';
    let showing = false;
    const show = () => {
        showing = false;
        if (!ended) onOutput(printed);
    };
    let pair;
    try {
        pair = takePair();
    } catch (error) {
        end({ kind: 'failed', message: `the browser would not start a worker to run it in (${error.message})` });
        return { outcome, stop: () => {}, stopByLearner: () => {} };
    }
    const [program, supervisor] = pair.workers;
    workers.push(program, supervisor);
    // Any word from the supervisor shows it is still there.
    const silence = () => {
        clearTimeout(timer);
        timer = setTimeout(() => {
            end({ kind: 'failed', message: `its worker fell silent for ${NO_ANSWER_MS / 1000} s` });
        }, NO_ANSWER_MS);
    };
    supervisor.addEventListener('message', ({ data }) => {
        if (ended) return;
        silence();
        if (data.type === 'output') {
            printed += data.text;
            if (!showing) requestAnimationFrame(show);
            showing = true;
        } else if (data.type === 'errors') {
            errors += data.text;
        } else if (data.type === 'finished') {
            end({ kind: 'finished', run: data.run, trace: data.trace, input: data.input });
        } else if (data.type === 'trace-held') {
            onTraceHeld(data.steps);
        } else if (data.type === 'stopped' && data.byLearner) {
            end({ kind: 'stopped', byLearner: true, run: stoppedRun(printed, null, errors), trace: data.trace });
        } else if (data.type === 'stopped') {
            const run = stoppedRun(printed, data.ms, errors, data.recording ?? null);
            end({ kind: 'stopped', run, trace: data.trace });
        } else if (data.type === 'refused') {
            end({ kind: 'refused', reason: data.reason });
        } else if (data.type === 'failed') {
            end({ kind: 'failed', message: data.message });
        }
    });
    const failed = (event) => {
        event.preventDefault();
        if (!ended) end({ kind: 'failed', message: `its worker failed${event.message ? `: ${event.message}` : ''}` });
    };
    for (const worker of workers) worker.addEventListener('error', failed);
    if (pair.errors.length > 0) queueMicrotask(() => failed(pair.errors[0]));
    silence();
    const channel = new MessageChannel();
    supervisor.postMessage({ program: channel.port2 }, [channel.port2]);
    program.postMessage({ module, tables, input, report: channel.port1 }, [module, channel.port1]);
    return {
        outcome,
        stop() {
            settle = () => {};
            end(null);
        },
        stopByLearner() {
            if (ended) return;
            supervisor.postMessage({ type: 'stop' });
            setTimeout(() => {
                if (ended) return;
                end({ kind: 'stopped', byLearner: true, run: stoppedRun(printed, null, errors), trace: null });
            }, STOP_ANSWER_MS);
        },
    };
}
