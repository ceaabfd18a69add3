// Loads the site's compiler and its precompiled header.
//
// The site's layout, from its top (`base`): clang/ holds the compiler's
// package as it came (bundle.js, which finds its .wasm and .tar files
// beside itself), pch/ the precompiled header, its header and pch.json.
//
// files: the site's files (site_files.js), through which the bundle's own
// fetches go too: files.fetch(url) -> a Response of the file's bytes, or a
// rejection saying what failed. The worker fetches; Node's tests read the
// folder.
//
// The precompiled header is fetched beside the compiler, before "ready":
// the warm-up compile without it takes 2 to 3 s longer in Chromium than
// the header takes to come at 20 Mbit/s (docs/measured.md).

import { COMPILE_FLAGS, PCH_DIR } from '../../compile/compile.js';
import { openingIncludes } from '../../compile/includes.js';

// A precompiled header is of use only if it was made with this compile's
// flags by this compiler; any other, Clang refuses with an error that
// would be no fault of the learner's.
function pchMismatch(manifest, version) {
    if (manifest.compiler !== version) return `it was made by Clang package ${manifest.compiler}, not ${version}`;
    if (JSON.stringify(manifest.flags) !== JSON.stringify(COMPILE_FLAGS)) {
        return `it was made with the flags ${manifest.flags.join(' ')}, not ${COMPILE_FLAGS.join(' ')}`;
    }
    return null;
}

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

async function fetchPch(files, at, manifest) {
    const [headerText, buffer] = await Promise.all([
        files.fetch(at(`${PCH_DIR}/${manifest.header}`)).then((response) => response.text()),
        files.fetch(at(`${PCH_DIR}/${manifest.pch}`)).then((response) => response.arrayBuffer()),
    ]);
    const bytes = new Uint8Array(buffer);
    if (bytes.length !== manifest.pchBytes) {
        throw new Error(`${manifest.pch} has ${bytes.length} bytes, not the ${manifest.pchBytes} that pch.json says`);
    }
    return { headerText, headers: openingIncludes(headerText), bytes };
}

// Resolves to { runLLVM, runClang, version, pch }: runLLVM runs the
// compile's own commands (compile.js), runClang the driver, for a build
// whose commands are not yet written out (compile_debug.js); pch is
// { headerText, headers, bytes }, or null where the site's precompiled
// header does not fit (then warned of on the console, and every compile
// parses the headers itself). onProgress(sent, total): bytes of the
// compiler's files and the precompiled header sent so far, of all that
// will be. fetchAhead(hrefs) starts the fetches of the compiler's files
// that its bundle will make (fetched_ahead.js).
//
// Every file is asked for as soon as its name is known, all of them side
// by side: the compiler's files once files.json has come, beside the
// bundle and pch.json, and the precompiled header once the bundle has
// said which compiler it is.
export async function loadCompiler({ base, files, onProgress = () => {}, fetchAhead = () => {} }) {
    const at = (path) => new URL(path, base);
    const bundle = at('clang/bundle.js').href;
    const compilerFiles = (await files.listed(at('clang/'))).filter((href) => href !== bundle);
    fetchAhead(compilerFiles);
    const [manifest, clang] = await Promise.all([
        files.fetch(at(`${PCH_DIR}/pch.json`)).then((response) => response.json()),
        importBundle(files, bundle),
    ]);

    const mismatch = pchMismatch(manifest, clang.version);
    if (mismatch !== null) console.warn(`The site's precompiled header is not used: ${mismatch}`);
    const pchFiles = mismatch === null ? await files.listed(at(`${PCH_DIR}/`)) : [];
    // Nothing to send (all of it kept from an earlier visit): no bar.
    await files.watch([...compilerFiles, ...pchFiles], (sent, total) => {
        if (total > 0) onProgress(sent, total);
    });

    // The package would tell its progress on the console: it is counted
    // as it is sent, by `files`.
    const [, pch] = await Promise.all([
        clang.runClang(null, {}, { fetchProgress: () => {} }),
        mismatch === null ? fetchPch(files, at, manifest) : null,
    ]);
    return { runLLVM: clang.runLLVM, runClang: clang.runClang, version: clang.version, pch };
}
