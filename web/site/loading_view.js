// How the compiler's loading goes, shown to the learner: a progress bar
// with the megabytes fetched of the total, then that it is ready and how
// long it took, or that it cannot run here and why.

import { tenthsOfSeconds } from '../words/numbers.js';

// Decimal megabytes, as a download is counted.
const megabytes = (bytes) => (bytes / 1e6).toFixed(1);

// `view`: { bar (a <progress>), fetched (its text), state (a live region) }.
// `making`: every file has come, and the compiler precompiles the
// library's headers, which takes it a second or two.
export function showFetching({ bar, fetched }, { loaded, total, making = false }) {
    if (making) {
        const sofar = fetched.textContent;
        fetched.textContent = sofar
            ? `${sofar}; precompiling the library's headers`
            : "Precompiling the library's headers";
    } else if (total > 0) {
        bar.max = total;
        bar.value = Math.min(loaded, total);
        fetched.textContent = `${megabytes(loaded)} MB of ${megabytes(total)} MB`;
    } else {
        bar.removeAttribute('value'); // the total is not known: a bar that says "busy"
        fetched.textContent = `${megabytes(loaded)} MB`;
    }
}

export function showReady({ loading, state }, ms) {
    loading.hidden = true;
    state.textContent = `The compiler is ready: it took ${tenthsOfSeconds(ms)} to load.`;
}

export function showUnavailable({ loading, state }, reason) {
    loading.hidden = true;
    state.textContent =
        `The compiler cannot run here: ${reason}. The source is read-only: ` +
        "only the lesson's own run, built with the site, can be shown.";
}
