// The page's side of the compiler, which runs in its own worker
// (workers/compile/compile_worker.js): it is warmed up in the background, says how far its files have
// come, and compiles one source at a time, so that the page never waits
// on it.
//
// Page to worker: { type: 'warm-up' }, { type: 'compile', id, source }.
// Worker to page: { type: 'progress', loaded, total }, { type: 'ready', ms },
// { type: 'unavailable', reason }, and for each compile { type: 'compiled',
// id, ok, ... }: a module (an ArrayBuffer) and the diagnostics, or the
// diagnostics, the lines of the errors, and whether the compiler crashed.

// Starts the worker. `onProgress({ loaded, total })`, `onReady(ms)` and
// `onUnavailable(reason)` hear how loading goes; `compile(source)` answers
// with the worker's 'compiled' message, or, where there is no compiler,
// with `{ ok: false, unavailable: reason }`.
export function startCompiler({ onProgress, onReady, onUnavailable }) {
    const waiting = new Map();
    let nextId = 1;
    let ready = false;
    let unavailable = null;

    const giveUp = (reason) => {
        if (unavailable !== null) return;
        unavailable = reason;
        for (const answer of waiting.values()) answer({ ok: false, unavailable: reason });
        waiting.clear();
        onUnavailable(reason);
    };

    let worker = null;
    try {
        worker = new Worker(new URL('../workers/compile/compile_worker.js', import.meta.url), { type: 'module' });
    } catch (error) {
        queueMicrotask(() => giveUp(`this browser would not start the compiler's worker here (${error.message})`));
    }
    worker?.addEventListener('message', ({ data }) => {
        if (data.type === 'progress') onProgress(data);
        else if (data.type === 'ready') {
            ready = true;
            onReady(data.ms);
        } else if (data.type === 'unavailable') giveUp(data.reason);
        else if (data.type === 'compiled') {
            waiting.get(data.id)?.(data);
            waiting.delete(data.id);
        }
    });
    // A worker that cannot even load (its file missing, a policy that
    // refuses it) says so only by this event.
    worker?.addEventListener('error', (event) => {
        event.preventDefault();
        if (!ready) {
            giveUp(`the compiler's worker could not start${event.message ? ` (${event.message})` : ''}`);
            return;
        }
        for (const answer of waiting.values()) {
            answer({
                ok: false,
                crashed: true,
                diagnostics: `The compiler's worker failed: ${event.message}`,
                errorLines: [],
            });
        }
        waiting.clear();
    });

    return {
        warmUp() {
            worker?.postMessage({ type: 'warm-up' });
        },
        compile(source) {
            if (unavailable !== null) return Promise.resolve({ ok: false, unavailable });
            const id = nextId++;
            return new Promise((resolve) => {
                waiting.set(id, resolve);
                worker.postMessage({ type: 'compile', id, source });
            });
        },
    };
}
