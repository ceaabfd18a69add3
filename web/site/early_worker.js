// Starts the compiler's worker (workers/compile/compile_worker.js) as soon
// as the page's scripts begin: index.html loads this module before the
// page's others, so that the worker fetches its own modules while the page
// still fetches the rest of its; and the page fetches the compiler's two
// biggest files for it at once (early_fetches.js). It is asked to
// warm up at once, as the page always asks; what it says before the page
// listens is kept, and handed over with it.
//
//     takeEarlyWorker() -> { worker, missed } the first time (missed: the
//                          'message' and 'error' events it gave so far),
//                          then null; null too where it could not start
//     newCompileWorker() -> a new worker, for those that come after

import { fetchForWorker } from './early_fetches.js';

export const newCompileWorker = () =>
    new Worker(new URL('../workers/compile/compile_worker.js', import.meta.url), { type: 'module' });

let early = null;
try {
    const worker = newCompileWorker();
    const missed = [];
    const keep = (event) => {
        if (event.type === 'error') event.preventDefault();
        missed.push(event);
    };
    worker.addEventListener('message', keep);
    worker.addEventListener('error', keep);
    fetchForWorker(worker);
    worker.postMessage({ type: 'warm-up' });
    early = { worker, missed, keep };
} catch {
    // compiler_client.js starts one itself, and says why it cannot.
}

export function takeEarlyWorker() {
    if (early === null) return null;
    const { worker, missed, keep } = early;
    early = null;
    worker.removeEventListener('message', keep);
    worker.removeEventListener('error', keep);
    return { worker, missed };
}
