// Runs a module in a fresh worker (run_worker.js) and stops it when its
// time is up: ending the worker is the one way to stop a WebAssembly
// program that never returns. Whatever happened to one run, the next one
// starts in a worker of its own.

import { TIME_LIMIT_MS } from '../common/run_limits.js';
import { stoppedRun } from '../common/run_result.js';

// Runs `module` (an ArrayBuffer, handed over to the worker) and calls
// `onOutput(stdout)` with what it printed so far, now and then. Returns
// `{ outcome, stop }`: `outcome` is a promise of
//   { kind: 'finished', run, memory }   the run, for read_run.js
//   { kind: 'stopped', run }            the time ran out: run.stoppedAfter says when
//   { kind: 'refused', reason }         the module was not run
//   { kind: 'failed', message }         the worker could not run it
// and `stop()` ends the run at once, its outcome then never coming.
export function runInWorker(module, { onOutput = () => {} } = {}) {
    let worker;
    let timer = null;
    let settle;
    const outcome = new Promise((resolve) => {
        settle = resolve;
    });
    let ended = false;
    const end = (result) => {
        ended = true;
        clearTimeout(timer);
        worker?.terminate();
        settle(result);
        settle = () => {};
    };

    // What the program printed, as the worker posts it, shown at most once
    // a frame.
    let printed = '';
    let showing = false;
    const show = () => {
        showing = false;
        if (!ended) onOutput(printed);
    };
    try {
        worker = new Worker(new URL('../workers/run/run_worker.js', import.meta.url), { type: 'module' });
    } catch (error) {
        end({ kind: 'failed', message: `the browser would not start a worker to run it in (${error.message})` });
        return { outcome, stop: () => {} };
    }
    worker.addEventListener('message', ({ data }) => {
        if (data.type === 'output') {
            printed += data.text;
            if (!showing) requestAnimationFrame(show);
            showing = true;
        } else if (data.type === 'finished') {
            end({ kind: 'finished', run: data.run, memory: data.memory });
        } else if (data.type === 'refused') {
            end({ kind: 'refused', reason: data.reason });
        } else if (data.type === 'failed') {
            end({ kind: 'failed', message: data.message });
        }
    });
    worker.addEventListener('error', (event) => {
        event.preventDefault();
        end({ kind: 'failed', message: `its worker failed${event.message ? `: ${event.message}` : ''}` });
    });
    timer = setTimeout(() => {
        end({ kind: 'stopped', run: stoppedRun(printed, TIME_LIMIT_MS) });
    }, TIME_LIMIT_MS);
    worker.postMessage({ module }, [module]);
    return {
        outcome,
        stop() {
            settle = () => {};
            end(null);
        },
    };
}
