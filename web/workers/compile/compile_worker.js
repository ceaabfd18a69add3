// The site's compile worker: a module Web Worker that compiles the
// learner's main.cpp with the site's Clang. The messages it takes and
// sends are described in compile_service.js; and, of its own, those of
// the compiler's files the page holds (held_files.js):
//
//   page -> worker  { type: 'hold', files, modules }   before anything else: what an
//                                                      earlier worker fetched (and made)
//   worker -> page  { type: 'held', files, modules }   just before 'ready': what this
//                                                      one fetched, made and compiled itself
//
// and, to the first worker, those of the files the page fetches for it
// (site/early_fetches.js, fetched_by_page.js).
//
//     new Worker(new URL('workers/compile/compile_worker.js', siteTop), { type: 'module' })

import { brotliStreams, loadBrotliDecoder } from './brotli_stream.js';
import { createCompileService } from './compile_service.js';
import { fetchPreferringGzip } from './fetch_compressed.js';
import { openFileCache } from './file_cache.js';
import { fetchedAhead } from './fetched_ahead.js';
import { fetchedByPage } from './fetched_by_page.js';
import { createHeldFiles } from './held_files.js';
import { keptPch } from './kept_pch.js';
import { loadCompiler } from './load_compiler.js';
import { createSiteFiles } from './site_files.js';

const base = new URL('../../', import.meta.url);
const held = createHeldFiles(base.href);
const byPage = fetchedByPage(globalThis.fetch.bind(globalThis));
const browserFetch = held.fetching(byPage.fetch);
const decoderAt = (name) => new URL(`brotli/${name}`, base);
const cache = openFileCache(globalThis.caches);
const files = createSiteFiles({
    base,
    fetchRaw: browserFetch,
    cache,
    unbrotli: brotliStreams(() =>
        loadBrotliDecoder(decoderAt('brotli_dec_wasm.js'), () =>
            fetchPreferringGzip(browserFetch, decoderAt('brotli_dec_wasm_bg.wasm')),
        ),
    ),
});
const pch = keptPch({ base, files, held, cache });

// The compiler's bundle fetches its files with the fetch it finds when it
// is first imported: from then on, that is this one, which answers too
// the fetches started ahead of the bundle's.
const ahead = fetchedAhead(held.modulesFetch(files.bundleFetch));
globalThis.fetch = ahead.fetch;
held.compiling(WebAssembly);

// Why this browser, here, cannot load the compiler at all, or null.
function whyNot() {
    if (base.protocol === 'file:') {
        return 'the compiler is loaded from a web server; opened from a file, the browser does not let it be fetched';
    }
    if (typeof WebAssembly !== 'object') return 'this browser does not run WebAssembly';
    return null;
}

async function load(onProgress, onMaking) {
    const reason = whyNot();
    if (reason !== null) throw new Error(reason);
    try {
        return await loadCompiler({ base, files, onProgress, onMaking, fetchAhead: ahead.start, pchFor: pch.get });
    } catch (error) {
        throw new Error(`the compiler could not be loaded: ${error?.message ?? error}`, { cause: error });
    }
}

// What this worker fetched, for the page to hold; a browser that cannot
// post a WebAssembly.Module gets the files alone.
function handOverHeld() {
    const { files, modules, transfer } = held.handOver();
    try {
        self.postMessage({ type: 'held', files, modules }, transfer);
    } catch {
        self.postMessage({ type: 'held', files, modules: {} }, transfer);
    }
}

const service = createCompileService({
    load,
    post(message, transfer) {
        if (message.type === 'ready') {
            handOverHeld();
            // What Cache Storage keeps of older builds.
            pch.key.then((key) => files.tidy([key])).catch(() => {});
        }
        self.postMessage(message, transfer);
    },
});
self.addEventListener('message', (event) => {
    if (byPage.receive(event.data)) return;
    if (event.data?.type === 'hold') held.take(event.data);
    else service.receive(event.data);
});
