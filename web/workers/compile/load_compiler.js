// Loads the site's compiler and its precompiled header, reporting the bytes
// as they arrive.
//
// The site's layout, from its top (`base`): clang/ holds the compiler's
// package as it came (bundle.js, which finds its .wasm and .tar files
// beside itself), pch/ the precompiled header, its header and pch.json.
//
// fetchFile(url, { compressed }) -> a Response of the file's bytes, or a
// rejection saying what failed; `compressed` where a .gz copy lies beside
// the file. The worker fetches; Node's tests read the folder.

import { COMPILE_FLAGS, PCH_DIR } from '../../common/compile.js';
import { openingIncludes } from '../../common/includes.js';

// The whole of a response of `size` bytes, counted as it comes.
async function readCounted(response, size, onBytes) {
    const bytes = new Uint8Array(size);
    let length = 0;
    const reader = response.body.getReader();
    for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        if (length + value.length > size)
            throw new Error(`${response.url || 'a file'} is longer than its ${size} bytes`);
        bytes.set(value, length);
        length += value.length;
        onBytes(value.length);
    }
    if (length !== size) throw new Error(`${response.url || 'a file'} ended after ${length} of its ${size} bytes`);
    return bytes;
}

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

// Resolves to { runLLVM, runClang, version, pch }: runLLVM runs the
// compile's own commands (compile.js), runClang the driver, for a build
// whose commands are not yet written out (compile_debug.js); pch is
// { headerText, headers, bytes }, or null where the site's precompiled header does not fit (then
// warned of on the console, and every compile parses the headers itself).
// onProgress(loaded, total): bytes of the compiler's files and the
// precompiled header so far, of all.
export async function loadCompiler({ base, fetchFile, onProgress = () => {} }) {
    const at = (path) => new URL(path, base);
    const manifest = await (await fetchFile(at(`${PCH_DIR}/pch.json`), { compressed: false })).json();
    const clang = await import(at('clang/bundle.js').href);

    const mismatch = pchMismatch(manifest, clang.version);
    if (mismatch !== null) console.warn(`The site's precompiled header is not used: ${mismatch}`);
    const pchBytes = mismatch === null ? manifest.pchBytes : 0;

    let compilerBytes = { done: 0, total: 0 };
    let pchDone = 0;
    // Told from the package's first word on, when the total is known.
    const report = () => {
        if (compilerBytes.total > 0) onProgress(compilerBytes.done + pchDone, compilerBytes.total + pchBytes);
    };
    const compilerLoaded = clang.runClang(
        null,
        {},
        {
            fetchProgress: ({ doneLength, totalLength }) => {
                compilerBytes = { done: doneLength, total: totalLength };
                report();
            },
        },
    );
    const pchLoaded =
        mismatch !== null
            ? null
            : (async () => {
                  const headerText = await (
                      await fetchFile(at(`${PCH_DIR}/${manifest.header}`), { compressed: true })
                  ).text();
                  const response = await fetchFile(at(`${PCH_DIR}/${manifest.pch}`), { compressed: true });
                  const bytes = await readCounted(response, pchBytes, (count) => {
                      pchDone += count;
                      report();
                  });
                  return { headerText, headers: openingIncludes(headerText), bytes };
              })();
    const [, pch] = await Promise.all([compilerLoaded, pchLoaded]);
    return { runLLVM: clang.runLLVM, runClang: clang.runClang, version: clang.version, pch };
}
