// What the compile worker does with the page's messages, apart from the
// worker itself, so that Node's tests can drive it.
//
// page -> worker
//   { type: 'warm-up' }            load the compiler now, ahead of the first compile
//   { type: 'compile', id, source, trace }
//                                  trace false: the plain compile, stripped and not
//                                  traced (bench/ compares the two); else for the trace
// worker -> page
//   { type: 'progress', loaded, total }       bytes of the compiler's files sent so
//                                             far, of all that will be (compressed,
//                                             as sent)
//   { type: 'progress', making: true }        the compiler has come, and is making
//                                             the precompiled header
//   { type: 'ready', ms, warmUpMs }           loaded, and a first tiny program compiled:
//                                             ms since the load began, warmUpMs of them
//                                             that compile's
//   { type: 'unavailable', reason }           the compiler cannot be loaded; sent once, and
//                                             again with the id for each compile asked for
//   { type: 'compiled', id, ok: true, module, tables, traceProblem, diagnostics,
//     diagnosticsCut, usedPch, ms, traceMs }
//                                             module: an ArrayBuffer, transferred: the
//                                             program built for the trace (with -g, and the
//                                             hooks), rewritten to call them; tables: its
//                                             tables (places, functions, globals,
//                                             heapChecked, writesSeen), for the run worker's
//                                             recorder; or, where its debug
//                                             information could not be read, the module
//                                             as linked, tables null and traceProblem why
//   { type: 'compiled', id, ok: false, diagnostics, diagnosticsCut, errorLines, crashed,
//     stackOverflow, usedPch, ms }
//                                             diagnostics: what the page shows of Clang's
//                                             messages, diagnosticsCut: how they were cut
//                                             (compile.js)
//
// The first message of either kind starts the load. Compiles run one at a
// time, in the order asked, each after 'ready'. A compile cannot be
// stopped from inside: the page ends the worker (compiler_client.js).
//
// Every compile is the trace's (compile.js with the hooks' object), and
// the module is read and rewritten for the trace here (prepareTrace),
// not in the run worker: this worker lives from one compile to the next,
// so the engine has the reader and the rewriter compiled already, where a
// run worker is new for each run; the run worker gets the same module and
// tables whether the site compiled the program or the page was built with
// it; and the module it is handed has no debug sections left to copy.

import { compile, pchHeaderText } from '../../compile/compile.js';
import { compileHooks } from '../../compile/compile_debug.js';

// The trace's reader and rewriter, and the modules they import, are nine
// imports deep: imported beside the compiler's fetches, not before them,
// as the worker asks for nothing until its static imports have all come
// (each a round trip on a slow link).
const tracePreparation = import('../../trace/prepare.js');
tracePreparation.catch(() => {}); // said where it is awaited

// Reads the precompiled header and compiles a little of everything the
// learner's program will: Chromium compiles the compiler's own code as it
// is first used, so the first compile of all is the slowest.
const WARM_UP_SOURCE = `${pchHeaderText()}int main() { std::cout << "warm" << std::endl; return EXIT_SUCCESS; }\n`;

// Progress is told at every percent, not at every chunk of every file.
function percentSteps(post) {
    let last = -1;
    return (loaded, total) => {
        const percent = total > 0 ? Math.floor((100 * loaded) / total) : 0;
        if (percent === last && loaded !== total) return;
        last = percent;
        post({ type: 'progress', loaded, total });
    };
}

function reasonOf(error) {
    return error?.message ? String(error.message) : String(error);
}

// load(onProgress, onMaking) -> { runLLVM, pch } (see load_compiler.js);
// post(message, transfer) sends to the page.
export function createCompileService({ load, post }) {
    let loading = null;
    let queue = Promise.resolve();
    // The library's functions as rewritten for the compile before, most of
    // which the next one links again as they were (made with the first).
    let cache = null;

    async function warmUp(compiler) {
        compiler.hooks = await compileHooks(compiler.runClang);
        const options = { hooks: compiler.hooks };
        let result = await compile(compiler.runLLVM, WARM_UP_SOURCE, compiler.pch, options);
        if (!result.ok && result.usedPch) {
            console.warn(`The precompiled header failed a first compile and is not used:\n${result.diagnostics}`);
            compiler.pch = null;
            result = await compile(compiler.runLLVM, WARM_UP_SOURCE, null, options);
        }
        if (!result.ok) throw new Error(`the compiler failed on a first tiny program:\n${result.diagnostics}`);
        await prepared(result.module, WARM_UP_SOURCE);
    }

    // The module rewritten for the trace, and the tables its recorder
    // needs; or, where its debug information cannot be read, the module
    // as it is (it runs, calling no hook) and why.
    async function prepared(module, source) {
        const { createLibraryCache, prepareTrace } = await tracePreparation;
        cache ??= createLibraryCache();
        const started = performance.now();
        try {
            const traced = prepareTrace(new Uint8Array(module), { source, cache });
            // The variables the reader left out go with the tables, each
            // function's in its own, to be said under its frames.
            const { places, functions, globals, globalsRefused, memory, heapChecked, writesSeen } = traced;
            const tables = { places, functions, globals, globalsRefused, memory, heapChecked, writesSeen };
            const rewritten = traced.module;
            return { module: rewritten.buffer, tables, traceProblem: null, traceMs: performance.now() - started };
        } catch (error) {
            return { module, tables: null, traceProblem: reasonOf(error), traceMs: performance.now() - started };
        }
    }

    function start() {
        if (loading === null) {
            const started = performance.now();
            loading = (async () => {
                const compiler = await load(percentSteps(post), () => post({ type: 'progress', making: true }));
                const warming = performance.now();
                await warmUp(compiler);
                const now = performance.now();
                post({ type: 'ready', ms: now - started, warmUpMs: now - warming });
                return compiler;
            })();
            loading.catch((error) => post({ type: 'unavailable', reason: reasonOf(error) }));
        }
        return loading;
    }

    async function compileOne({ id, source, trace = true }) {
        let compiler;
        try {
            compiler = await start();
        } catch (error) {
            post({ type: 'unavailable', id, reason: reasonOf(error) });
            return;
        }
        const text = String(source ?? '');
        const hooks = trace === false ? null : compiler.hooks;
        const { ok, module, ...rest } = await compile(compiler.runLLVM, text, compiler.pch, { hooks });
        if (!ok) {
            post({ type: 'compiled', id, ok, ...rest });
            return;
        }
        if (hooks === null) {
            post({ type: 'compiled', id, ok, module, tables: null, traceProblem: null, ...rest }, [module]);
            return;
        }
        const traced = await prepared(module, text);
        post({ type: 'compiled', id, ok, ...rest, ...traced }, [traced.module]);
    }

    return {
        receive(message) {
            if (message?.type === 'warm-up') start().catch(() => {});
            else if (message?.type === 'compile') {
                queue = queue.then(() => compileOne(message)).catch((error) => console.error(error));
            }
        },
        // Settles once every compile asked for so far has been answered.
        idle: () => queue,
    };
}
