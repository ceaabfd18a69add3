// The run's supervisor: a worker that hears all the program's worker says,
// passes it on to the page, and keeps the program's time. It does nothing
// else, so its timer fires on time whatever the page is doing; and the
// page hears its verdict after everything the program said before it, in
// the order said: a program that finished in time is never said to have
// been stopped, and one that is stopped shows all it printed. The page's
// Stop comes here too. A run stopped from outside, at its time limit or at
// Stop, keeps what was recorded of it: the trace a cap handed on, or,
// before a cap, the parts of the trace the program's worker handed out as
// it recorded, joined into the trace as far as the last of them.

import { START_LIMIT_MS, TIME_LIMIT_MS, TRACE_TIME_LIMIT_MS } from '../../run/limits.js';
import { joinParts } from '../../trace/part_joiner.js';
import { traceTransfer } from '../../trace/run.js';

// The program's worker tells each write as it comes (its thread runs no
// timer); the page hears what was printed at most this often, in one
// message, so that a program that writes a line at a time does not hand
// the page thousands of messages, each to be shown.
const OUTPUT_INTERVAL_MS = 100;

// `program`: a MessagePort, which the program's worker tells all it does
// (run_worker.js).
export function supervise(program) {
    let ended = false;
    let timer = null;
    // The trace, where a cap stopped its recording before the run ended;
    // until then, its parts so far.
    let trace = null;
    let parts = [];
    // What was printed, to standard output and to standard error, and not
    // yet passed on.
    const printed = { output: '', errors: '' };
    let passing = null;
    const passOn = () => {
        clearTimeout(passing);
        passing = null;
        for (const type of ['output', 'errors']) {
            if (printed[type] !== '') postMessage({ type, text: printed[type] });
            printed[type] = '';
        }
    };
    const end = (message, transfer = []) => {
        ended = true;
        clearTimeout(timer);
        program.close();
        passOn();
        postMessage(message, transfer);
    };
    let started = null; // when the program started, by this worker's clock
    // The program's own time is TIME_LIMIT_MS; the time its steps took to
    // record, as the program's worker tells it, is counted apart, up to
    // TRACE_TIME_LIMIT_MS for the whole run.
    let recorderMs = 0;
    const keepTime = () => {
        clearTimeout(timer);
        const capped = TIME_LIMIT_MS + recorderMs > TRACE_TIME_LIMIT_MS;
        const until = started + (capped ? TRACE_TIME_LIMIT_MS : TIME_LIMIT_MS + recorderMs);
        timer = setTimeout(() => {
            const allMs = Math.round(performance.now() - started);
            const recording = recorderMs > 0 ? { ms: Math.round(recorderMs), allMs, capped } : null;
            const kept = trace ?? joinParts(parts);
            end({ type: 'stopped', ms: TIME_LIMIT_MS, trace: kept, recording }, transferOf(kept));
        }, until - performance.now());
    };
    // Until the program starts, only a worker that never starts it is given up on.
    timer = setTimeout(() => {
        end({ type: 'failed', message: `its worker did not start it within ${START_LIMIT_MS / 1000} s` });
    }, START_LIMIT_MS);

    program.addEventListener('message', ({ data }) => {
        if (ended) return;
        if (data.type === 'started') {
            postMessage(data);
            started = performance.now();
            keepTime();
        } else if (data.type === 'recording') {
            recorderMs = data.ms;
            keepTime();
        } else if (data.type === 'output' || data.type === 'errors') {
            printed[data.type] += data.text;
            passing ??= setTimeout(passOn, OUTPUT_INTERVAL_MS);
        } else if (data.type === 'trace-part') {
            parts.push(data.part);
        } else if (data.type === 'trace') {
            trace = data.trace;
            parts = [];
            postMessage({ type: 'trace-held', steps: trace.steps.count });
        } else if (data.type === 'finished') {
            const finished = { ...data, trace: data.trace ?? trace };
            end(finished, transferOf(finished.trace));
        } else {
            end(data);
        }
    });
    program.start();

    // Stop, from the page: the run ends here, with the trace as far as it
    // was handed on, whole or in parts.
    self.addEventListener('message', ({ data }) => {
        if (ended || data?.type !== 'stop') return;
        const ms = started === null ? 0 : Math.round(performance.now() - started);
        const kept = trace ?? joinParts(parts);
        end({ type: 'stopped', ms, byLearner: true, trace: kept }, transferOf(kept));
    });
}

const transferOf = (trace) => (trace === null ? [] : traceTransfer(trace));
