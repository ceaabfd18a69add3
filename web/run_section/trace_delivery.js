// The trace of the run shown, handed to the page as the run's outcome
// comes: both pages deliver it here, and the stepping view reads it from
// here. The root element says how many steps it holds and which cap, if
// any, it reached; `window.arrayDemoTrace` gives the same, and any step
// read back whole (trace_state.js), to what drives the page from outside
// (the browser cases).

import { stepState } from '../trace/step_state.js';

let shown = null;

const cappedBy = (trace) =>
    Object.entries(trace.capped)
        .filter(([, reached]) => reached)
        .map(([cap]) => cap)
        .join(' ');

// `trace`: trace_recorder.js's, or null where the run has none.
export function deliverTrace(trace) {
    shown = trace;
    const { dataset } = document.documentElement;
    if (trace === null) {
        delete dataset.traceSteps;
        delete dataset.traceCapped;
    } else {
        dataset.traceSteps = String(trace.steps.count);
        dataset.traceCapped = cappedBy(trace);
    }
}

// The trace of the run shown, or null.
export function currentTrace() {
    return shown;
}

window.arrayDemoTrace = {
    steps: () => shown?.steps.count ?? null,
    capped: () => (shown === null ? null : { ...shown.capped }),
    state: (i) => (shown === null ? null : stepState(shown, i)),
};
