// What the trace's tests share: the site's compiler, loaded from the built
// site; a program built both ways, plain (compile.js's flags, stripped) and
// for the trace (compile_debug.js), and run with the project's own WASI
// (run_module.js); the lesson's module as the toolchain's Clang 14 builds
// it with DWARF and the hooks, and plain.
//
// Set by CTest (else the wasm preset's and the sources'): ARRAY_DEMO_SITE,
// ARRAY_DEMO_LESSON, ARRAY_DEMO_FIXTURES (the built fixtures, which hold
// lesson_debug.wasm).

import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { env } from 'node:process';
import { fileURLToPath } from 'node:url';
import { TextDecoder } from 'node:util';

import { COMPILE_FLAGS, LINK_FLAGS } from '../../web/compile/compile.js';
import { compileForTrace } from '../../web/compile/compile_debug.js';
import { readProgram } from '../../web/dwarf/program.js';
import { runModule } from '../../web/run/run_module.js';
import { OUTPUT_LIMIT } from '../../web/run/limits.js';
import { prepareTrace } from '../../web/trace/prepare.js';
import { runTraced } from '../../web/trace/run.js';
import { loadCompiler } from '../../web/workers/compile/load_compiler.js';
import { folderFiles, siteBase, skipUnlessBuilt } from '../site/site.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const LESSON_PATH = env.ARRAY_DEMO_LESSON ?? join(root, 'src', 'main.cpp');
export const FIXTURE_SOURCES = join(root, 'tests', 'browser', 'fixtures');
const BUILT_FIXTURES = resolve(
    env.ARRAY_DEMO_FIXTURES ?? join(root, 'build', 'wasm', 'module', 'tests', 'browser', 'fixtures'),
);
// Clang 14's lesson: with DWARF and the trace's hooks, and plain.
export const CLANG14_LESSON = join(BUILT_FIXTURES, 'lesson_debug.wasm');
export const CLANG14_PLAIN_LESSON = join(BUILT_FIXTURES, 'lesson_plain.wasm');

export { skipUnlessBuilt };
export const skipUnlessClang14 = existsSync(CLANG14_LESSON)
    ? false
    : `trace case skipped: no ${CLANG14_LESSON} (the wasm preset's module build makes it)`;

export const lesson = () => readFileSync(LESSON_PATH, 'utf8');
// A call into a function of the program's own, with the caller's array
// changing under it.
export const twice = () => readFileSync(join(root, 'tests', 'trace', 'twice.cpp'), 'utf8');
// A pointer that walks the array, changing each element through itself.
export const walk = () => readFileSync(join(root, 'tests', 'trace', 'walk.cpp'), 'utf8');

let compiler = null;
export async function siteCompiler() {
    compiler ??= loadCompiler({ base: siteBase(), files: folderFiles });
    return compiler;
}

const decoder = new TextDecoder();

// The plain build, with compile.js's own flags, where the program may be
// more than one file (a fixture that includes the lesson).
async function compilePlain(runClang, source, { files = {}, defines = [], sourceName = 'main.cpp' }) {
    const errors = [];
    const output = await runClang(
        ['clang++', ...COMPILE_FLAGS, ...defines.map((d) => `-D${d}`), sourceName, ...LINK_FLAGS, '-o', 'main.wasm'],
        { ...files, [sourceName]: source },
        { stdout: () => {}, stderr: (chunk) => chunk && errors.push(decoder.decode(chunk)), decodeASCII: false },
    ).catch((error) => {
        throw new Error(`the plain build failed: ${errors.join('')}${error}`);
    });
    return output['main.wasm'];
}

// What a run shows: what the program printed and how it ended.
// The variables of `source`'s main, by name, as the DWARF reader reads
// them from the site's Clang's build of it for the trace.
export async function mainVariables(source) {
    const { runClang } = await siteCompiler();
    const built = await compileForTrace(runClang, source);
    if (!built.ok) throw new Error(built.diagnostics);
    const main = readProgram(built.module, { source }).functions.find((fn) => fn.name === 'main');
    return Object.fromEntries(main.variables.map((v) => [v.name, v]));
}

export function outcome(run) {
    return {
        stdout: run.stdout,
        stderr: run.stderr,
        exitCode: run.exitCode,
        trap: run.trap,
        stackOverflow: run.stackOverflow !== null && run.stackOverflow !== undefined,
    };
}

// Builds `source` both ways and runs each: { plain, traced, trace,
// prepared }. options: files, defines, sourceName (the name the source is
// compiled under), traced (the file whose lines are traced), limits and
// onFull (runTraced's).
export async function buildAndRunBoth(source, options = {}) {
    const { runClang } = await siteCompiler();
    const plainModule = await compilePlain(runClang, source, options);
    const built = await compileForTrace(runClang, source, options);
    if (!built.ok) throw new Error(`the build for the trace failed at its ${built.stage}:\n${built.diagnostics}`);
    const prepared = prepareTrace(built.module, { sourceName: options.traced ?? 'main.cpp', source });
    const plain = await runModule(plainModule, () => {}, { outputLimit: OUTPUT_LIMIT });
    const { run, trace } = await runTraced(prepared, {
        outputLimit: OUTPUT_LIMIT,
        limits: options.limits,
        onFull: options.onFull,
    });
    return { plain, traced: run, trace, prepared, debugModule: built.module };
}

// The value of a 4-byte signed integer variable, or of each element of an
// array of them.
export function int32s(variable) {
    const view = new DataView(variable.bytes.buffer, variable.bytes.byteOffset, variable.bytes.byteLength);
    return Array.from({ length: variable.bytes.length / 4 }, (_, i) => view.getInt32(4 * i, true));
}
