// The page's side of the compiler, which runs in its own worker
// (workers/compile/compile_worker.js): it is warmed up in the background,
// says how far its files have come, and compiles one source at a time, so
// that the page never waits on it.
//
// Page to worker: { type: 'hold', files, modules }, { type: 'warm-up' },
// { type: 'compile', id, source }.
// Worker to page: { type: 'progress', loaded, total } (or making), { type: 'held',
// files, modules }, { type: 'ready', ms }, { type: 'unavailable', reason },
// and for each compile { type: 'compiled', id, ok, ... }: a module (an
// ArrayBuffer) and the diagnostics, or the diagnostics, the lines of the
// errors, and whether the compiler crashed
// (web/workers/compile/compile_service.js).
//
// Only the newest source matters. A compile asked for while another is
// still going ends that one; and a compile runs for at most
// COMPILE_TIME_LIMIT_MS, or COMPILE_TIME_LIMIT_WARM_UPS times its worker's
// warm-up where that is longer, but never past COMPILE_TIME_LIMIT_MAX_MS
// (web/compile/limits.js). Clang cannot be stopped from inside its worker
// (it is one long WebAssembly call), so a compile that must end is ended
// by terminating the worker, and another is started at once from the
// compiler's files the page holds (web/workers/compile/held_files.js):
// the modules already compiled, and the bytes of the rest, as the first
// worker fetched them. Nothing of the compiler is fetched again.

import { COMPILE_TIME_LIMIT_MAX_MS, COMPILE_TIME_LIMIT_MS, COMPILE_TIME_LIMIT_WARM_UPS } from '../compile/limits.js';

import { newCompileWorker, takeEarlyWorker } from './early_worker.js';

// The first worker is the one early_worker.js started, asked to warm up
// already; then each is new.
function nextWorker() {
    const early = takeEarlyWorker();
    return early === null
        ? { worker: newCompileWorker(), missed: [], warmingUp: false }
        : { ...early, warmingUp: true };
}

// The compiler's worker, kept going: the first started at once, and each
// ended one replaced by another from what the workers fetched of the
// compiler (held_files.js). `hear` is told what comes of it:
// progress(data) of the first load, ready(ms, first) as a worker is ready
// (`first`: the first worker, `ms` since the page asked; else since the
// last was ended), compiled(data), unavailable(reason) where no worker can
// be had, and failed(event) where a ready worker failed.
function keepWorker({ createWorker, limitMs, warmUps, maxLimitMs }, hear) {
    let worker = null;
    let ready = false; // `worker` has said 'ready', and compiles
    let limit = limitMs; // how long a compile of `worker`'s may take
    let warmingUp = false; // `worker` was asked to warm up
    let firstReady = false; // some worker has said 'ready'
    let endedAt = null; // when the last worker was ended
    // What the workers fetched of the compiler, handed to each new one.
    const held = { files: {}, modules: {} };

    function hold() {
        const message = { type: 'hold', ...held };
        try {
            worker.postMessage(message);
        } catch {
            // A browser that cannot post a WebAssembly.Module: the files alone.
            worker.postMessage({ ...message, modules: {} });
        }
    }

    function warmUp() {
        if (worker === null || warmingUp) return;
        warmingUp = true;
        worker.postMessage({ type: 'warm-up' });
    }

    function receive(data) {
        if (data.type === 'progress') {
            if (!firstReady) hear.progress(data);
        } else if (data.type === 'held') {
            Object.assign(held.files, data.files);
            Object.assign(held.modules, data.modules);
        } else if (data.type === 'ready') {
            ready = true;
            limit = Math.min(maxLimitMs, Math.max(limitMs, warmUps * (data.warmUpMs ?? 0)));
            const first = !firstReady;
            firstReady = true;
            hear.ready(first ? data.ms : performance.now() - endedAt, first);
        } else if (data.type === 'unavailable') hear.unavailable(data.reason);
        else if (data.type === 'compiled') hear.compiled(data);
    }

    function failed(event) {
        if (ready) hear.failed(event);
        else hear.unavailable(`the compiler's worker could not start${event.message ? ` (${event.message})` : ''}`);
    }

    function spawn() {
        let started;
        let missed;
        try {
            ({ worker: started, missed, warmingUp } = createWorker());
        } catch (error) {
            worker = null;
            queueMicrotask(() =>
                hear.unavailable(`this browser would not start the compiler's worker here (${error.message})`),
            );
            return;
        }
        worker = started;
        ready = false;
        // A worker ended goes on posting for a moment: none of that counts.
        const heard = ({ data }) => {
            if (worker === started) receive(data);
        };
        // A worker that cannot even load (its file missing, a policy that
        // refuses it) says so only by this event.
        const erred = (event) => {
            event.preventDefault();
            if (worker === started) failed(event);
        };
        started.addEventListener('message', heard);
        started.addEventListener('error', erred);
        // Told once the caller has its compiler, as events are.
        queueMicrotask(() => {
            for (const event of missed) (event.type === 'error' ? erred : heard)(event);
        });
    }

    spawn();

    return {
        warmUp,
        // Whether the worker compiles now, and how long it may take.
        get ready() {
            return ready;
        },
        get limit() {
            return limit;
        },
        post: (message) => worker.postMessage(message),
        // Ends the worker, whatever it is doing, and starts another from
        // what the page holds, warmed up at once: false where none could be.
        restart() {
            worker?.terminate();
            endedAt = performance.now();
            spawn();
            if (worker === null) return false;
            hold();
            warmUp();
            return true;
        },
    };
}

// Starts the worker. `onProgress({ loaded, total })`, `onReady(ms)` and
// `onUnavailable(reason)` hear how the first load goes; `onRestarting()`
// hears that a worker was ended and another is starting, and
// `onRestarted(ms)` that it is ready, `ms` after the other was ended.
//
// `compile(source)` answers with the worker's 'compiled' message; where
// there is no compiler, with `{ ok: false, unavailable: reason }`; and,
// where the compile was ended, with `{ ok: false, stopped, diagnostics: '',
// errorLines: [] }`, `stopped` saying why: 'time-limit' (with the limit,
// `limitMs`), 'stopped' (by `stop()`) or 'superseded' (by a later
// `compile`).
// `stop()` ends the compile asked for, if any.
//
// `createWorker`, `limitMs`, `warmUps` and `maxLimitMs` are for the tests:
// createWorker() -> { worker, missed: the events it gave before it was
// taken, warmingUp: whether it was asked to warm up }.
export function startCompiler({
    onProgress = () => {},
    onReady = () => {},
    onUnavailable = () => {},
    onRestarting = () => {},
    onRestarted = () => {},
    createWorker = nextWorker,
    limitMs = COMPILE_TIME_LIMIT_MS,
    warmUps = COMPILE_TIME_LIMIT_WARM_UPS,
    maxLimitMs = COMPILE_TIME_LIMIT_MAX_MS,
} = {}) {
    let nextId = 1;
    let unavailable = null;
    // The one compile asked for and not yet answered: { id, source,
    // resolve, sent, timer }. `sent`: the worker is on it.
    let wanted = null;

    function answer(result) {
        const compile = wanted;
        wanted = null;
        clearTimeout(compile.timer);
        compile.resolve(result);
        return compile;
    }

    function giveUp(reason) {
        if (unavailable !== null) return;
        unavailable = reason;
        if (wanted !== null) answer({ ok: false, unavailable: reason });
        onUnavailable(reason);
    }

    function restart() {
        if (unavailable === null && worker.restart()) onRestarting();
    }

    function send() {
        if (!worker.ready || wanted === null || wanted.sent) return;
        const compile = wanted;
        compile.sent = true;
        worker.post({ type: 'compile', id: compile.id, source: compile.source });
        const limit = worker.limit;
        compile.timer = setTimeout(() => {
            if (wanted !== compile) return;
            answer({ ok: false, stopped: 'time-limit', limitMs: limit, diagnostics: '', errorLines: [] });
            restart();
        }, limit);
    }

    const worker = keepWorker(
        { createWorker, limitMs, warmUps, maxLimitMs },
        {
            progress: onProgress,
            ready(ms, first) {
                if (first) onReady(ms);
                else onRestarted(ms);
                send();
            },
            unavailable: giveUp,
            compiled(data) {
                if (wanted?.id !== data.id) return;
                answer(data);
                // A compiler that crashed may leave its worker's memory spent
                // or its state astray: the next compile has a worker of its own.
                if (data.crashed) restart();
            },
            failed(event) {
                if (wanted?.sent) {
                    const diagnostics = `The compiler's worker failed: ${event.message}`;
                    answer({ ok: false, crashed: true, diagnostics, errorLines: [] });
                }
                restart();
            },
        },
    );

    // The compile asked for before, if any, is answered with `stopped`; a
    // worker on it is ended.
    function end(stopped) {
        if (wanted === null) return;
        const { sent } = answer({ ok: false, stopped, diagnostics: '', errorLines: [] });
        if (sent) restart();
    }

    return {
        warmUp: () => worker.warmUp(),
        compile(source) {
            if (unavailable !== null) return Promise.resolve({ ok: false, unavailable });
            end('superseded');
            if (unavailable !== null) return Promise.resolve({ ok: false, unavailable });
            return new Promise((resolve) => {
                wanted = { id: nextId++, source, resolve, sent: false, timer: null };
                worker.warmUp();
                send();
            });
        },
        stop() {
            end('stopped');
        },
    };
}
