// What a compile worker fetched of the compiler, handed to the page to
// hold, and what a worker started after it is handed back, so that a new
// worker (after one was ended: its compile ran past the time limit, or was
// stopped) fetches nothing of the compiler again, whatever the host's
// caching, and compiles none of its modules again.
//
// Held are the compiler's modules as WebAssembly.Module objects, which a
// worker and its page may post to each other (the engine shares their
// compiled code), and the other files' bytes as they came from the server
// (the compiler's C and C++ library, its brotli copy; docs/measured.md
// says how large), and the precompiled header it made. The compiler's bundle
// fetches its modules with the fetch it finds and compiles each with
// WebAssembly.compileStreaming: a module's response carries its URL in a
// header of its own, which the bundle's own wrapping of the response keeps,
// so that the compile can be matched to the file and, where the page holds
// it, answered with the module held.
//
//   const held = createHeldFiles(prefix)   the files under prefix (the site's top)
//   held.take({ files, modules })          what the page holds, before the first fetch
//   held.fetching(fetchRaw)                a fetch that answers the files held and keeps
//                                          the bytes of the others it fetches
//   held.modulesFetch(fetch)               a fetch for the bundle: a module held comes
//                                          from it at once, with no bytes
//   held.compiling(WebAssembly)            compileStreaming matched to the modules
//   held.givenFile(href)                   the bytes held for href (an ArrayBuffer), or
//                                          undefined: for a file a worker makes itself
//   held.keepMade(href, buffer)            such a file, made here, to hand over
//   held.handOver()                        { files, modules, transfer }: what this
//                                          worker fetched and compiled itself

import { streamBytes } from '../../bytes/concat_bytes.js';

const MODULE_HEADER = 'X-Array-Demo-Module';

const hrefOf = (input) => (input instanceof Request ? input.url : String(input));
const isModule = (href) => /\.wasm(\.gz|\.br)?$/.test(new URL(href).pathname);

export function createHeldFiles(prefix) {
    const under = (href) => href.startsWith(prefix);
    const given = { files: new Map(), modules: new Map() };
    const own = { files: new Map(), modules: new Map() };

    return {
        take({ files = {}, modules = {} }) {
            for (const [href, bytes] of Object.entries(files)) given.files.set(href, bytes);
            for (const [href, module] of Object.entries(modules)) given.modules.set(href, module);
        },

        fetching(fetchRaw) {
            return async (input, init) => {
                const href = hrefOf(input);
                if (given.files.has(href)) return new Response(given.files.get(href));
                const response = await fetchRaw(input, init);
                if (!under(href) || isModule(href) || response.status !== 200 || response.body === null) {
                    return response;
                }
                const [mine, kept] = response.body.tee();
                streamBytes(kept).then(
                    (bytes) => own.files.set(href, bytes.buffer),
                    () => {}, // a fetch that failed is not held; its reader says why
                );
                return new Response(mine, response);
            };
        },

        modulesFetch(fetch) {
            return async (input, init) => {
                const href = hrefOf(input);
                if (!under(href) || !isModule(href)) return fetch(input, init);
                const marked = (body, from = { headers: { 'Content-Type': 'application/wasm' } }) => {
                    const headers = new Headers(from.headers);
                    headers.set(MODULE_HEADER, href);
                    return new Response(body, { status: from.status, statusText: from.statusText, headers });
                };
                if (given.modules.has(href)) return marked(new Uint8Array(0));
                const response = await fetch(input, init);
                return response.ok ? marked(response.body, response) : response;
            };
        },

        compiling(webAssembly) {
            const compileStreaming = webAssembly.compileStreaming?.bind(webAssembly);
            if (compileStreaming === undefined) return; // the bundle compiles from bytes: nothing held
            webAssembly.compileStreaming = async (source) => {
                const response = await source;
                const href = response?.headers?.get(MODULE_HEADER) ?? null;
                if (href !== null && given.modules.has(href)) {
                    await response.body?.cancel();
                    return given.modules.get(href);
                }
                const module = await compileStreaming(response);
                if (href !== null) own.modules.set(href, module);
                return module;
            };
        },

        givenFile: (href) => given.files.get(href),

        keepMade(href, buffer) {
            own.files.set(href, buffer);
        },

        handOver() {
            const files = Object.fromEntries(own.files);
            return { files, modules: Object.fromEntries(own.modules), transfer: Object.values(files) };
        },
    };
}
