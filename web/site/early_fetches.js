// The compiler's two biggest files, asked for by the page as soon as its
// first script runs, on a first visit, and handed to the compile worker
// as they come (workers/compile/fetched_by_page.js). Asked for by the
// worker, they would wait behind the page's own modules for a connection
// (a host of HTTP/1.1 gives a page six), and begin to come about a second
// later (docs/measured.md). Where Cache Storage keeps them from a visit
// before, the page fetches nothing and tells the worker to go on alone.
//
//     fetchForWorker(worker)   tells the worker which, then hands each over
//     EARLY_FILES              which, from the site's top
//
// The messages, page to worker:
//   { type: 'coming', hrefs }                     these the page fetches
//   { type: 'came', href, status, headers, body } one's response: body a stream, or
//                                                 null where streams cannot be posted,
//                                                 then { type: 'chunk', href, bytes }
//                                                 and { type: 'end', href, failed }
//   { type: 'came', href, status: 0 }             the page did not fetch it after all

// The compiler's core and library, by their brotli copies (files.json
// lists them; tests/site/folder.test.mjs holds these names to it).
export const EARLY_FILES = ['clang/llvm.core.wasm.br', 'clang/llvm-resources.tar.br'];
// file_cache.js's: where the compile worker keeps the files once unpacked.
const CACHE_NAME = 'array-demo-files';

const hrefOf = (path) => new URL(`../${path}`, import.meta.url).href;

// Whether Cache Storage keeps a copy of the file that `href` is the brotli
// copy of (under FILE?sha256=..., of any build).
async function kept(href) {
    try {
        const file = href.replace(/\.br$/, '');
        const keys = await (await globalThis.caches.open(CACHE_NAME)).keys();
        return keys.some((request) => request.url.startsWith(`${file}?`));
    } catch {
        return false; // no Cache Storage: the worker would fetch it too
    }
}

function streamsPost() {
    try {
        const stream = new ReadableStream();
        new MessageChannel().port1.postMessage(stream, [stream]);
        return true;
    } catch {
        return false; // WebKit: posted chunk by chunk
    }
}

async function postChunks(worker, href, body) {
    const reader = body.getReader();
    try {
        for (;;) {
            const { value, done } = await reader.read();
            if (done) break;
            worker.postMessage({ type: 'chunk', href, bytes: value }, [value.buffer]);
        }
        worker.postMessage({ type: 'end', href, failed: false });
    } catch {
        worker.postMessage({ type: 'end', href, failed: true });
    }
}

async function handOver(worker, href, whole) {
    if (await kept(href)) {
        worker.postMessage({ type: 'came', href, status: 0 });
        return;
    }
    let response;
    try {
        response = await fetch(href);
    } catch {
        worker.postMessage({ type: 'came', href, status: 0 });
        return;
    }
    const said = { type: 'came', href, status: response.status, headers: [...response.headers] };
    if (whole && response.body !== null) worker.postMessage({ ...said, body: response.body }, [response.body]);
    else {
        worker.postMessage({ ...said, body: null });
        if (response.body === null) worker.postMessage({ type: 'end', href, failed: false });
        else await postChunks(worker, href, response.body);
    }
}

export function fetchForWorker(worker) {
    const hrefs = EARLY_FILES.map(hrefOf);
    worker.postMessage({ type: 'coming', hrefs });
    const whole = streamsPost();
    for (const href of hrefs) handOver(worker, href, whole);
}
