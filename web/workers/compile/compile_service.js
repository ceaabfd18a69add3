// What the compile worker does with the page's messages, apart from the
// worker itself, so that Node's tests can drive it.
//
// page -> worker
//   { type: 'warm-up' }            load the compiler now, ahead of the first compile
//   { type: 'compile', id, source }
// worker -> page
//   { type: 'progress', loaded, total }       bytes of the compiler's files (and the
//                                             precompiled header) sent so far, of all
//                                             that will be (compressed, as sent)
//   { type: 'ready', ms, warmUpMs }           loaded, and a first tiny program compiled:
//                                             ms since the load began, warmUpMs of them
//                                             that compile's
//   { type: 'unavailable', reason }           the compiler cannot be loaded; sent once, and
//                                             again with the id for each compile asked for
//   { type: 'compiled', id, ok: true, module, diagnostics, diagnosticsCut, usedPch, ms }
//                                             module: an ArrayBuffer, transferred
//   { type: 'compiled', id, ok: false, diagnostics, diagnosticsCut, errorLines, crashed,
//     stackOverflow, usedPch, ms }
//                                             diagnostics: what the page shows of Clang's
//                                             messages, diagnosticsCut: how they were cut
//                                             (compile.js)
//
// The first message of either kind starts the load. Compiles run one at a
// time, in the order asked, each after 'ready'. A compile cannot be
// stopped from inside: the page ends the worker (compiler_client.js).

import { compile, pchHeaderText } from '../../common/compile.js';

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

// load(onProgress) -> { runLLVM, pch } (see load_compiler.js);
// post(message, transfer) sends to the page.
export function createCompileService({ load, post }) {
    let loading = null;
    let queue = Promise.resolve();

    async function warmUp(compiler) {
        let result = await compile(compiler.runLLVM, WARM_UP_SOURCE, compiler.pch);
        if (!result.ok && result.usedPch) {
            console.warn(`The precompiled header failed a first compile and is not used:\n${result.diagnostics}`);
            compiler.pch = null;
            result = await compile(compiler.runLLVM, WARM_UP_SOURCE, null);
        }
        if (!result.ok) throw new Error(`the compiler failed on a first tiny program:\n${result.diagnostics}`);
    }

    function start() {
        if (loading === null) {
            const started = performance.now();
            loading = (async () => {
                const compiler = await load(percentSteps(post));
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

    async function compileOne({ id, source }) {
        let compiler;
        try {
            compiler = await start();
        } catch (error) {
            post({ type: 'unavailable', id, reason: reasonOf(error) });
            return;
        }
        const { ok, module, ...rest } = await compile(compiler.runLLVM, String(source ?? ''), compiler.pch);
        if (ok) post({ type: 'compiled', id, ok, module, ...rest }, [module]);
        else post({ type: 'compiled', id, ok, ...rest });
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
