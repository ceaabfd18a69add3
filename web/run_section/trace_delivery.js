// The trace of the run delivered, handed to the page as the run's outcome
// comes: both pages deliver it here, and draw it through the reader this
// gives back (readTrace, web/trace/step_state.js). The root element says
// how many steps it holds and which cap, if any, it reached;
// `window.arrayDemoTrace` gives the same, and any step read back whole, to
// what drives the page from outside (the browser cases).

import { readTrace } from '../trace/step_state.js';

let delivered = null;

const cappedBy = (reader) =>
    Object.entries(reader.capped)
        .filter(([, reached]) => reached)
        .map(([cap]) => cap)
        .join(' ');

// `trace`: the recorder's, or null where the run has none. Returns its
// reader, or null.
export function deliverTrace(trace) {
    delivered = trace === null ? null : readTrace(trace);
    const { dataset } = document.documentElement;
    if (delivered === null) {
        delete dataset.traceSteps;
        delete dataset.traceCapped;
    } else {
        dataset.traceSteps = String(delivered.count);
        dataset.traceCapped = cappedBy(delivered);
    }
    return delivered;
}

window.arrayDemoTrace = {
    steps: () => delivered?.count ?? null,
    capped: () => (delivered === null ? null : { ...delivered.capped }),
    state: (i) => (delivered === null ? null : delivered.state(i)),
};
