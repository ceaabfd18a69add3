// Loads the site's compiler, and makes its precompiled header.
//
// The site's layout, from its top (`base`): clang/ holds the compiler's
// package as it came (bundle.js, which finds its .wasm and .tar files
// beside itself).
//
// files: the site's files (site_files.js), through which the bundle's own
// fetches go too: files.fetch(url) -> a Response of the file's bytes, or a
// rejection saying what failed. The worker fetches; Node's tests read the
// folder.
//
// The precompiled header is made here, by the compiler, rather than
// fetched: made, it costs a first visit under two seconds of the
// compiler's time, where fetched, even as brotli, it was a quarter of all
// the site sends; a worker keeps the one it made (kept_pch.js).

import { makePch } from '../../compile/compile.js';

// The bundle is fetched as the other files are, by its brotli copy (a
// thirteenth of its size), and imported from its text. It finds its files
// beside itself by `import.meta.url`, which a module made from its text
// does not have: each is given back the bundle's own address. (A bundle
// that used import.meta otherwise is imported from its place, as it is.)
async function importBundle(files, href) {
    const text = await (await files.fetch(new URL(href))).text();
    const source = text.replaceAll('import.meta.url', JSON.stringify(href));
    if (source.includes('import.meta')) return import(href);
    const url = moduleUrl(source);
    try {
        return await import(url);
    } finally {
        if (url.startsWith('blob:')) URL.revokeObjectURL(url);
    }
}

// Browsers import it from a blob: URL, which the site's policy lets
// scripts come from; Node takes no blob: module, only data:.
function moduleUrl(source) {
    if (globalThis.process?.versions?.node) return `data:text/javascript;charset=utf-8,${encodeURIComponent(source)}`;
    return URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
}

// Resolves to { runLLVM, runClang, version, pch }: runLLVM runs the
// compile's own commands (compile.js), runClang the driver, for a build
// whose commands are not yet written out (compile_debug.js); pch is
// { headerText, headers, bytes }, or null where the header could not be
// precompiled (then warned of on the console, and every compile parses
// the headers itself). onProgress(sent, total): bytes of the compiler's
// files sent so far, of all that will be. fetchAhead(hrefs) starts the
// fetches of the compiler's files that its bundle will make
// (fetched_ahead.js). pchFor(make): the precompiled header, make()'s
// (makePch) unless one is kept (kept_pch.js); onMaking() is told as the
// compiler begins to make it.
//
// Every file is asked for as soon as its name is known, all of them side
// by side: the compiler's files once files.json has come, beside the
// bundle.
export async function loadCompiler({
    base,
    files,
    onProgress = () => {},
    fetchAhead = () => {},
    pchFor = (make) => make(),
    onMaking = () => {},
}) {
    const at = (path) => new URL(path, base);
    const bundle = at('clang/bundle.js').href;
    const compilerFiles = (await files.listed(at('clang/'))).filter((href) => href !== bundle);
    fetchAhead(compilerFiles);
    const clang = await importBundle(files, bundle);
    // Nothing to send (all of it kept from an earlier visit): no bar.
    await files.watch(compilerFiles, (sent, total) => {
        if (total > 0) onProgress(sent, total);
    });
    // The package would tell its progress on the console: it is counted
    // as it is sent, by `files`.
    await clang.runClang(null, {}, { fetchProgress: () => {} });
    const pch = await pchFor(() => {
        onMaking();
        return makePch(clang.runClang);
    }).catch((error) => {
        console.warn(
            `The lesson's headers are not precompiled, and every compile parses them: ${error?.message ?? error}`,
        );
        return null;
    });
    return { runLLVM: clang.runLLVM, runClang: clang.runClang, version: clang.version, pch };
}
