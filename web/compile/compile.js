// Compiles a learner's main.cpp to a WebAssembly module with the site's
// Clang (Clang and LLD built as WebAssembly), in the browser's worker as
// in Node: the compiler's runLLVM is handed in.
//
// The flags, the precompiled header's name and its headers are here once,
// for the compiles and for makePch, which precompiles the header with the
// same compiler before them (the worker, once the compiler has come):
// Clang refuses a precompiled header made with other flags (optimisation,
// exceptions, -std) or from another header text.
//
// The flags are the driver's (clang++'s), as a learner would type them;
// a compile runs the two commands the driver makes of them, the front end
// (cc1) and the linker (wasm-ld), written out below, rather than ask the
// driver for them each time (tests/site/commands.test.mjs holds them to
// what the driver says).
//
// A compile for the trace (docs/trace.md) is the same program with its
// debug information: the front end with -g -gdwarf-4, its object written
// to standard output, then the link with the trace's hooks' object and
// without --strip-all, the program's own variables in the object marked
// kept (web/wasm/own_data.js), where the linker would drop those unused;
// its module is written to standard output too. The compiler package's
// file tree copies a file on every write, and the program writes a file
// in pieces of 4 KiB: a -g object written there makes the compile several
// times slower, and the linked module, some 700 KB, cost the link a third
// of its time; standard output does not.

import { concatBytes } from '../bytes/concat_bytes.js';
import { DIAGNOSTICS_KEPT, DIAGNOSTICS_SHOWN_BYTES, DIAGNOSTICS_SHOWN_LINES } from './limits.js';
import { DiagnosticsPastLimit, diagnosticsSink, errorLines, shownDiagnostics } from './diagnostics.js';
import { includesAll, openingIncludes } from './includes.js';
import { keepOwnData } from '../wasm/own_data.js';

export const SOURCE_NAME = 'main.cpp';
const MODULE_NAME = 'main.wasm';

// -O0 compiles fastest, and the compiler's C++ library has no exception
// runtime: with exceptions on, or at -O1 and above, programs that use the
// library fail to link. With -fno-exceptions, throw and try are compile
// errors (the site says under them that this build has no exceptions), and
// a library function that would throw aborts the program, saying on
// standard error what it threw (web/run/abort_words.js reads it). Nor do
// WebAssembly's own exceptions help: with -fwasm-exceptions a throw leaves
// __cxa_throw, __cxa_begin_catch and the personality undefined at the link,
// as the library's libc++abi.a was built without them.
export const COMPILE_FLAGS = [
    '--target=wasm32-wasip1',
    '-std=c++17',
    '-O0',
    '-fno-exceptions',
    '-Wall',
    '-Wextra',
    '-fno-color-diagnostics',
];

// The program may grow its memory to 64 MiB and no further, and has a
// stack of 1 MiB placed below its data, so that a stack that overflows
// runs out of memory's bottom and traps instead of overwriting the data.
// The stack's pointer and bounds are exported, so that the runner can tell
// that trap for the stack's overflow (web/run/program_stack.js).
export const LINK_FLAGS = [
    '-Wl,--max-memory=67108864',
    '-Wl,-z,stack-size=1048576',
    '-Wl,--stack-first',
    '-Wl,--export=__stack_pointer,--export=__stack_low,--export=__stack_high',
    '-Wl,--strip-all',
];

// The trace reads the module's DWARF 4, which --strip-all would drop.
export const DEBUG_FLAGS = ['-g', '-gdwarf-4'];
export const TRACE_LINK_FLAGS = LINK_FLAGS.filter((flag) => flag !== '-Wl,--strip-all');
// The trace's hooks' object (web/trace/hooks.js), as the link is given it.
export const HOOKS_OBJECT_NAME = 'array_demo_trace.o';

// Made with these too, which change only what the precompiled header
// holds, not how it may be used: the templates the headers use themselves
// (iostream's streams, chiefly) are instantiated once, in the header,
// rather than in every compile that includes it.
export const PCH_FLAGS = ['-fpch-instantiate-templates'];

// What the precompiled header holds: the lesson's own includes.
export const PCH_HEADERS = ['cstdint', 'cstdlib', 'iostream'];
// Where the header and its precompiled form lie in the compiler's file
// tree: the same place at build time as in the browser, as Clang finds the
// header again by the path it was precompiled from, and checks its size.
export const PCH_DIR = 'pch';
export const PCH_HEADER_NAME = 'array_demo.h';
export const PCH_NAME = 'array_demo.h.pch';

export function pchHeaderText(headers = PCH_HEADERS) {
    return headers.map((header) => `#include <${header}>\n`).join('');
}

// The arguments that precompile the header; it comes out on standard
// output, much faster than into the compiler's file tree.
export function pchArguments() {
    return ['clang++', ...COMPILE_FLAGS, ...PCH_FLAGS, '-x', 'c++-header', `${PCH_DIR}/${PCH_HEADER_NAME}`, '-o', '-'];
}

// The lesson's headers precompiled by this compiler: { headerText,
// headers, bytes }, what compile() takes as `pch`. Made where the site's
// compiler runs rather than fetched: its 13 MB are a quarter of a first
// visit's download even as brotli, and take Clang under two seconds to
// make (docs/measured.md). runClang: the compiler's driver.
export async function makePch(runClang) {
    const stdout = byteCollector();
    const stderr = byteCollector();
    try {
        await runClang(
            pchArguments(),
            { [PCH_DIR]: { [PCH_HEADER_NAME]: pchHeaderText() } },
            {
                stdout: stdout.write,
                stderr: stderr.write,
            },
        );
    } catch (error) {
        const said = new TextDecoder().decode(stderr.bytes()).trim();
        throw new Error(`Clang could not precompile the header: ${error?.message ?? error}${said ? `\n${said}` : ''}`, {
            cause: error,
        });
    }
    return pchOf(stdout.bytes());
}

// What compile() takes as `pch`: the header's precompiled `bytes`, made
// by makePch now or earlier, with the header's text and its includes.
export function pchOf(bytes) {
    const headerText = pchHeaderText();
    return { headerText, headers: openingIncludes(headerText), bytes };
}

// The driver's arguments for a compile and link of main.cpp: what
// compileCommands stands for.
export function driverArguments({ pch }) {
    const includePch = pch ? ['-include-pch', `${PCH_DIR}/${PCH_NAME}`] : [];
    return ['clang++', ...COMPILE_FLAGS, ...includePch, SOURCE_NAME, ...LINK_FLAGS, '-o', MODULE_NAME];
}

// The driver's arguments for the trace's build of main.cpp, in two calls:
// the compile, its object to standard output, then the link of that
// object, by the name the plain compile's linker gives it, with the hooks'
// object, the module to standard output. What traceCommands stands for.
// (The linker names the module in its name section by its output's name:
// `-` here, in a section the trace's rewrite drops.)
export function traceDriverArguments({ pch }) {
    const includePch = pch ? ['-include-pch', `${PCH_DIR}/${PCH_NAME}`] : [];
    return [
        ['clang++', ...COMPILE_FLAGS, ...DEBUG_FLAGS, ...includePch, '-c', SOURCE_NAME, '-o', '-'],
        ['clang++', ...COMPILE_FLAGS, OBJECT_NAME, HOOKS_OBJECT_NAME, ...TRACE_LINK_FLAGS, '-o', '-'],
    ];
}

// Where the front end leaves the object for the linker, in the files
// that pass from one command to the next: the temporary file the driver
// would name, as the package's random numbers (seeded alike in every run)
// name it. The linker's messages name the object ("undefined symbol"),
// and so read as they would from the driver.
const OBJECT_NAME = '/tmp/main-517874.o';

// Arguments written as one line, where none holds a space.
const words = (line) => line.trim().split(/\s+/);

// What the driver makes of COMPILE_FLAGS for the front end, in its order:
// the target and -O0, and what it always adds for them;
// where the driver names the module (not with -c), the prefix of any
// file it would write beside it; with -g, the debug information's kind;
const CC1_TRIPLE = words('-triple wasm32-unknown-wasip1 -O0 -emit-obj');
const CC1_DUMP_DIR = ['-dumpdir', `${MODULE_NAME}-`];
const CC1_CODE = words(`
    -disable-free -clear-ast-before-backend -main-file-name ${SOURCE_NAME}
    -mrelocation-model static -mframe-pointer=none -ffp-contract=on -fno-rounding-math
    -mconstructor-aliases -target-cpu generic -fvisibility=hidden
`);
const CC1_DEBUG = words('-debug-info-kind=constructor -dwarf-version=4');
const CC1_DIRECTORIES = words(`
    -debugger-tuning=gdb -fdebug-compilation-dir=/ -fcoverage-compilation-dir=/ -resource-dir /usr
`);
// where the C++ and C libraries' headers lie in the package's files;
const CC1_HEADERS = words(`
    -isysroot /usr
    -internal-isystem /usr/include/wasm32-wasip1/c++/v1 -internal-isystem /usr/include/c++/v1
    -internal-isystem /usr/include -internal-isystem /usr/include/wasm32-wasip1
    -internal-isystem /usr/include
`);
// and the warnings, the language and the driver's defaults for it.
// -fno-exceptions and -fno-color-diagnostics are the front end's own
// defaults: the driver passes neither on.
const CC1_LANGUAGE = words(`
    -Wall -Wextra -std=c++17 -fdeprecated-macro -ferror-limit 19 -fgnuc-version=4.2.1
    -fskip-odr-check-in-gmf
`);
// What the driver gives the linker around the object: the program's
// start-up code, and the libraries.
const LD_START = words(`
    -m wasm32 -L/usr/lib/wasm32-unknown-wasip1 -L/usr/lib/wasm32-wasip1
    /usr/lib/wasm32-wasip1/crt1-command.o
`);
const LD_LIBRARIES = words('-lc++ -lc++abi -lc /usr/lib/wasm32-unknown-wasip1/libclang_rt.builtins.a');

// Link flags as the linker takes them: each -Wl, comma-separated list of
// its own arguments.
const linkerFlags = (flags) => flags.flatMap((flag) => flag.slice('-Wl,'.length).split(','));

// The front end's command: main.cpp, with the precompiled header or not,
// to the object, or with debug information to standard output;
function frontEndCommand({ pch, debug = false }) {
    const includePch = pch ? ['-include-pch', `${PCH_DIR}/${PCH_NAME}`] : [];
    const target = debug
        ? [...CC1_TRIPLE, ...CC1_CODE, ...CC1_DEBUG, ...CC1_DIRECTORIES]
        : [...CC1_TRIPLE, ...CC1_DUMP_DIR, ...CC1_CODE, ...CC1_DIRECTORIES];
    const input = ['-o', debug ? '-' : OBJECT_NAME, '-x', 'c++', SOURCE_NAME];
    return ['clang++', '-cc1', ...target, ...includePch, ...CC1_HEADERS, ...CC1_LANGUAGE, ...input];
}

// and the linker's: the object, with the libraries (and for the trace, the
// hooks' object), to main.wasm, or for the trace to standard output.
function linkCommand({ trace = false } = {}) {
    const objects = trace ? [OBJECT_NAME, HOOKS_OBJECT_NAME] : [OBJECT_NAME];
    const flags = linkerFlags(trace ? TRACE_LINK_FLAGS : LINK_FLAGS);
    return ['wasm-ld', ...LD_START, ...objects, ...flags, ...LD_LIBRARIES, '-o', trace ? '-' : MODULE_NAME];
}

// The commands, for runLLVM, that the driver would run for
// driverArguments({ pch }), in its order.
export function compileCommands({ pch }) {
    return [frontEndCommand({ pch }), linkCommand()];
}

// Those it would run for each of traceDriverArguments({ pch }).
export function traceCommands({ pch }) {
    return [frontEndCommand({ pch, debug: true }), linkCommand({ trace: true })];
}

// Bytes the compiler writes in pieces, to its standard output or error,
// each copied as it comes (the writer may reuse its buffer), text as
// UTF-8, and null (the stream's end) passed over; joined at the end.
export function byteCollector() {
    const parts = [];
    return {
        write(chunk) {
            if (typeof chunk === 'string') parts.push(new TextEncoder().encode(chunk));
            else if (chunk instanceof Uint8Array) parts.push(new Uint8Array(chunk));
        },
        bytes: () => concatBytes(parts),
    };
}

// A file at `path` (absolute, as OBJECT_NAME) in the files runLLVM takes.
function fileAt(path, bytes) {
    const names = path.split('/').filter((name) => name !== '');
    return names.reduceRight((inner, name) => ({ [name]: inner }), bytes);
}

// The object the front end left in `tree`, at OBJECT_NAME.
function objectIn(tree) {
    return OBJECT_NAME.split('/')
        .filter((name) => name !== '')
        .reduce((folder, name) => folder?.[name], tree);
}

// The plain build: the object passes from the front end to the linker in
// the files the front end left, its own variables marked kept, as the
// trace's build marks them, so that the two builds give every variable
// the same address. A command that fails (an Exit, with its status) or
// crashes ends the compile there, as in the driver.
async function runPlainCommands(runLLVM, { pch }, files, options) {
    const [frontEnd, link] = compileCommands({ pch });
    const tree = await runLLVM(frontEnd, files, options);
    const object = objectIn(tree);
    if (!(object instanceof Uint8Array)) return runLLVM(link, tree, options);
    return runLLVM(link, { ...tree, ...fileAt(OBJECT_NAME, keepOwnData(object).object) }, options);
}

// The trace's build: the object from the front end's standard output is
// handed to the linker where the plain compile's front end would have
// left it, so that the linker's messages name it alike, its own variables
// marked kept (own_data.js), so that the trace reads even those the
// program never uses; the module, from the linker's standard output, is
// given back as the file the plain compile's linker writes.
async function runTraceCommands(runLLVM, { pch, hooks }, files, options) {
    const [frontEnd, link] = traceCommands({ pch });
    const object = byteCollector();
    await runLLVM(frontEnd, files, { ...options, stdout: object.write });
    const { object: kept } = keepOwnData(object.bytes());
    const module = byteCollector();
    const linked = { ...fileAt(OBJECT_NAME, kept), [HOOKS_OBJECT_NAME]: hooks };
    await runLLVM(link, linked, { ...options, stdout: module.write });
    return { [MODULE_NAME]: module.bytes() };
}

// A module of its own ArrayBuffer, so that it can be transferred whole.
function ownBuffer(bytes) {
    if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) return bytes.buffer;
    return bytes.slice().buffer;
}

// pch: { headerText, headers, bytes } or null. The precompiled header is
// used only where the source includes all of its headers itself; else it
// would compile a program that is missing an include.
//
// hooks: the trace's hooks' object (compile_debug.js's compileHooks), or
// null. With it, the module is built for the trace: with its DWARF, linked
// with the hooks. Its diagnostics are the plain compile's, word for word.
//
// runLLVM's files must have been fetched already (load_compiler.js).
// The result: { ok: true, module (ArrayBuffer), diagnostics, diagnosticsCut,
// usedPch, ms } or { ok: false, diagnostics, diagnosticsCut, errorLines,
// crashed, stackOverflow, usedPch, ms }.
//
// diagnostics is what the page shows of Clang's messages
// (limits.js: its first 200 lines, at most 64 KiB), and errorLines
// the lines of main.cpp that part names; diagnosticsCut is null where that
// is all of them, else shownDiagnostics's account of the cut. A compile
// that prints past the worker's bound (1 MiB) is stopped there: it fails,
// with diagnosticsCut.stopped. A crash of the compiler itself (a trap, or
// its stack running out: stackOverflow) is a failure with crashed: true;
// the next compile starts afresh.
export async function compile(runLLVM, source, pch = null, { hooks = null } = {}) {
    const started = performance.now();
    const usedPch = pch !== null && includesAll(source, pch.headers);
    const files = { [SOURCE_NAME]: source };
    if (usedPch) files[PCH_DIR] = { [PCH_HEADER_NAME]: pch.headerText, [PCH_NAME]: pch.bytes };
    const stderr = diagnosticsSink(DIAGNOSTICS_KEPT);
    const options = { stdout: () => {}, stderr: stderr.write, decodeASCII: false };
    let output = null;
    let crash = null;
    try {
        output =
            hooks === null
                ? await runPlainCommands(runLLVM, { pch: usedPch }, files, options)
                : await runTraceCommands(runLLVM, { pch: usedPch, hooks }, files, options);
    } catch (error) {
        // Clang's exit with a non-zero status comes as an Exit, whose code
        // says so; the bound on its messages, as DiagnosticsPastLimit;
        // anything else is the compiler failing.
        if (typeof error?.code !== 'number' && !(error instanceof DiagnosticsPastLimit)) crash = error;
    }
    const ms = performance.now() - started;
    const module = stderr.full() ? undefined : output?.[MODULE_NAME];
    const { text, cut: diagnosticsCut } = shownDiagnostics(stderr.bytes(), {
        lines: DIAGNOSTICS_SHOWN_LINES,
        limit: DIAGNOSTICS_SHOWN_BYTES,
        stopped: stderr.full(),
    });
    const diagnostics = crash === null ? text : withCrash(text, crash);
    if (module instanceof Uint8Array) {
        return { ok: true, module: ownBuffer(module), diagnostics, diagnosticsCut, usedPch, ms };
    }
    return {
        ok: false,
        diagnostics,
        diagnosticsCut,
        errorLines: errorLines(text, SOURCE_NAME),
        crashed: crash !== null,
        stackOverflow: crash !== null && isStackOverflow(crash),
        usedPch,
        ms,
    };
}

// The compiler's own stack running out, as each engine words it: a
// RangeError "Maximum call stack size exceeded" (Chromium, WebKit), an
// InternalError "too much recursion" (Firefox).
function isStackOverflow(error) {
    return /maximum call stack size exceeded|too much recursion/i.test(String(error?.message ?? error));
}

// What Clang said before it crashed, then a line that says it did.
function withCrash(diagnostics, error) {
    const separator = diagnostics === '' || diagnostics.endsWith('\n') ? '' : '\n';
    return `${diagnostics}${separator}the compiler crashed: ${error}\n`;
}
