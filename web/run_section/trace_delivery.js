// The trace of the run shown, handed to the page as the run's outcome
// comes: both pages deliver it here, and draw it through the reader this
// gives back (readTrace, web/trace/step_state.js). The root element says
// how many steps it holds and which cap, if any, it reached;
// `window.arrayDemoTrace` gives the same, and any step read back whole, to
// what drives the page from outside (the browser cases).

import { readTrace } from '../trace/step_state.js';

let shown = null;

const cappedBy = (reader) =>
    Object.entries(reader.capped)
        .filter(([, reached]) => reached)
        .map(([cap]) => cap)
        .join(' ');

// `trace`: the recorder's, or null where the run has none. Returns its
// reader, or null.
export function deliverTrace(trace) {
    shown = trace === null ? null : readTrace(trace);
    const { dataset } = document.documentElement;
    if (shown === null) {
        delete dataset.traceSteps;
        delete dataset.traceCapped;
    } else {
        dataset.traceSteps = String(shown.count);
        dataset.traceCapped = cappedBy(shown);
    }
    return shown;
}

window.arrayDemoTrace = {
    steps: () => shown?.count ?? null,
    capped: () => (shown === null ? null : { ...shown.capped }),
    state: (i) => (shown === null ? null : shown.state(i)),
};
