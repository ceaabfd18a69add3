// The compiler as the page sees it: loading (its files coming, said by
// loading_view.js), ready, or unavailable; and, once ready, whether a
// compile was ended and a new compiler is starting. html[data-compiler]
// says which: 'loading', 'ready' or 'unavailable'.

import { startCompiler } from './compiler_client.js';
import { showFetching, showReady, showUnavailable } from './loading_view.js';

const byId = (id) => document.getElementById(id);

// The compiler's status. `onUnavailable()` hears that there is none, as
// the loading view says why.
export function createCompilerStatus({ onUnavailable }) {
    let state = 'loading';
    let restarting = false; // a compile was ended, and a new compiler is starting
    let compiler = null;
    const loadingView = {
        loading: byId('compiler-loading'),
        bar: byId('compiler-progress'),
        fetched: byId('compiler-fetched'),
        state: byId('compiler-state'),
    };

    function compilerIs(now) {
        state = now;
        document.documentElement.dataset.compiler = now;
    }

    // What a compile asked for waits for, in words.
    function waitWords() {
        if (state !== 'ready') return 'Waiting for the compiler to load, then compiling…';
        if (restarting) return 'Starting the compiler afresh, as the last compile was ended, then compiling…';
        return 'Compiling…';
    }

    function start() {
        compilerIs('loading');
        compiler = startCompiler({
            onProgress: (progress) => showFetching(loadingView, progress),
            onReady(ms) {
                compilerIs('ready');
                showReady(loadingView, ms);
            },
            onRestarting() {
                restarting = true;
            },
            onRestarted() {
                restarting = false;
                if (document.documentElement.dataset.state === 'compiling') byId('run-state').textContent = waitWords();
            },
            onUnavailable(reason) {
                compilerIs('unavailable');
                onUnavailable();
                showUnavailable(loadingView, reason);
            },
        });
    }

    return {
        // 'loading', 'ready' or 'unavailable'.
        get state() {
            return state;
        },
        // Starts the compiler (compiler_client.js), loading in the background.
        start,
        waitWords,
        compile: (source) => compiler.compile(source),
        stop: () => compiler.stop(),
        warmUp: () => compiler.warmUp(),
    };
}
