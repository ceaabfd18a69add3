// Compiles a learner's main.cpp for the trace, with the site's Clang: with
// debug information (-g -gdwarf-4), the object written to standard output,
// then linked, in a second call, with the trace's hooks (web/trace/hooks.js)
// and without --strip-all, which would drop the debug sections the trace
// reads; the program's own variables marked kept in the object
// (web/wasm/own_data.js), which the linker would drop where unused. The
// compiler package's file tree copies a file on every write: a -g object
// written there in many pieces makes the compile several times slower,
// and standard output does not.
//
// Beside compile.js's compile(), whose flags it shares: the same program,
// the same memory and the same addresses, with its DWARF.

import {
    byteCollector,
    COMPILE_FLAGS,
    DEBUG_FLAGS,
    HOOKS_OBJECT_NAME,
    PCH_DIR,
    PCH_HEADER_NAME,
    PCH_NAME,
    SOURCE_NAME,
    TRACE_LINK_FLAGS,
} from './compile.js';
import { HOOKS_SOURCE, HOOKS_SOURCE_NAME } from '../trace/hooks.js';
import { includesAll } from './includes.js';
import { keepOwnData } from '../wasm/own_data.js';

export { DEBUG_FLAGS, TRACE_LINK_FLAGS };
const OBJECT_NAME = 'main.o';
const MODULE_NAME = 'main.wasm';

// Runs Clang; resolves to { ok, stdout (bytes), stderr (text), files }.
async function run(runClang, args, files) {
    const stdout = byteCollector();
    const stderr = byteCollector();
    let output = null;
    let failure = null;
    try {
        output = await runClang(args, files, { stdout: stdout.write, stderr: stderr.write, decodeASCII: false });
    } catch (error) {
        failure = error;
    }
    const text = new TextDecoder().decode(stderr.bytes());
    return { ok: failure === null, failure, stdout: stdout.bytes(), stderr: text, files: output };
}

// The hooks' object: compiled once for each runClang, then kept.
const hookObjects = new WeakMap();
export function compileHooks(runClang) {
    if (!hookObjects.has(runClang)) {
        const made = run(runClang, ['clang', '--target=wasm32-wasip1', '-O0', '-c', HOOKS_SOURCE_NAME, '-o', '-'], {
            [HOOKS_SOURCE_NAME]: HOOKS_SOURCE,
        }).then((result) => {
            if (!result.ok) throw new Error(`the trace's hooks did not compile: ${result.stderr}${result.failure}`);
            return result.stdout;
        });
        made.catch(() => hookObjects.delete(runClang));
        hookObjects.set(runClang, made);
    }
    return hookObjects.get(runClang);
}

// compileForTrace(runClang, source, { pch, files }) ->
//   { ok: true, module (Uint8Array, with DWARF and the hooks' imports),
//     diagnostics, ms: { compile, link } }
//   or { ok: false, diagnostics, stage: 'compile' | 'link' }.
// `files` adds to the compiler's tree (a fixture's other sources); `pch`
// is compile.js's, used on the same terms; `defines` become -D flags;
// `sourceName` is the name the source is compiled under.
export async function compileForTrace(
    runClang,
    source,
    { pch = null, files = {}, defines = [], sourceName = SOURCE_NAME } = {},
) {
    const usedPch = pch !== null && includesAll(source, pch.headers);
    const tree = { ...files, [sourceName]: source };
    if (usedPch) tree[PCH_DIR] = { [PCH_HEADER_NAME]: pch.headerText, [PCH_NAME]: pch.bytes };
    const pchFlags = usedPch ? ['-include-pch', `${PCH_DIR}/${PCH_NAME}`] : [];
    const defineFlags = defines.map((define) => `-D${define}`);
    const hooks = compileHooks(runClang);
    const started = performance.now();
    const compiled = await run(
        runClang,
        ['clang++', ...COMPILE_FLAGS, ...DEBUG_FLAGS, ...pchFlags, ...defineFlags, '-c', sourceName, '-o', '-'],
        tree,
    );
    const compileMs = performance.now() - started;
    if (!compiled.ok) return { ok: false, stage: 'compile', diagnostics: compiled.stderr };
    const linkStarted = performance.now();
    const linked = await run(
        runClang,
        ['clang++', '--target=wasm32-wasip1', OBJECT_NAME, HOOKS_OBJECT_NAME, ...TRACE_LINK_FLAGS, '-o', MODULE_NAME],
        { [OBJECT_NAME]: keepOwnData(compiled.stdout).object, [HOOKS_OBJECT_NAME]: await hooks },
    );
    const module = linked.files?.[MODULE_NAME];
    if (!linked.ok || !(module instanceof Uint8Array)) return { ok: false, stage: 'link', diagnostics: linked.stderr };
    return {
        ok: true,
        module,
        diagnostics: compiled.stderr + linked.stderr,
        usedPch,
        ms: { compile: compileMs, link: performance.now() - linkStarted },
    };
}
