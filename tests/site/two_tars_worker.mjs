// A thread that compiles and links each source it is sent twice, with the
// site's compile (web/compile/compile.js, no precompiled header): by the
// compiler package as installed, its whole llvm-resources.tar beside it,
// and by the site's copy, beside its trimmed tar. workerData.bundles: the
// two bundle.js paths, whole first.
//
//   test -> thread  { id, source }
//   thread -> test  { id, whole, trimmed }   each { ok, crashed, diagnostics, module, reads }
//
// module is the linked program's bytes, or null; reads, the files the
// compile's preprocessor opens, as Clang's -M lists them (or null where it
// fails): a header found in another folder of the search path in place of
// one left out can compile to the same module, but is read from elsewhere.

import { pathToFileURL } from 'node:url';
import { parentPort, workerData } from 'node:worker_threads';

import { COMPILE_FLAGS, SOURCE_NAME, compile } from '../../web/compile/compile.js';

async function load(bundle) {
    const clang = await import(pathToFileURL(bundle).href);
    await clang.runClang(null, {}, { fetchProgress: () => {} });
    return clang;
}

async function reads(runClang, source) {
    let text = '';
    const decoder = new TextDecoder();
    const stdout = (bytes) => {
        if (bytes !== null) text += decoder.decode(bytes, { stream: true });
    };
    try {
        await runClang(
            ['clang++', ...COMPILE_FLAGS, '-M', SOURCE_NAME],
            { [SOURCE_NAME]: source },
            {
                stdout,
                stderr: () => {},
            },
        );
    } catch {
        return null;
    }
    return text;
}

async function outcome(clang, source) {
    const { ok, crashed = false, diagnostics, module } = await compile(clang.runLLVM, source, null);
    return {
        ok,
        crashed,
        diagnostics,
        module: module === undefined ? null : new Uint8Array(module),
        reads: await reads(clang.runClang, source),
    };
}

const [whole, trimmed] = await Promise.all(workerData.bundles.map(load));
// One source at a time, in the order sent.
let done = Promise.resolve();
parentPort.on('message', ({ id, source }) => {
    done = done.then(async () => {
        const results = { whole: await outcome(whole, source), trimmed: await outcome(trimmed, source) };
        parentPort.postMessage({ id, ...results });
    });
});
