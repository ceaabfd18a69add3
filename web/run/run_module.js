// Runs a WASI command module once, from its _start to its exit.

import { programStack } from './program_stack.js';
import { newRun } from './run_result.js';
import { createWasi, ProgramExit } from './wasi.js';

// A module that needs a function the page does not have would fail at some
// later call, or not at all; it is refused before it starts.
function checkImports(module, wasi, extraImports) {
    const missing = WebAssembly.Module.imports(module)
        .filter(
            ({ module: from, name }) => !wasi.provides(from, name) && !Object.hasOwn(extraImports[from] ?? {}, name),
        )
        .map(({ module: from, name }) => `${from}.${name}`);
    if (missing.length > 0) {
        throw new Error(`the module needs ${missing.join(', ')}, which this page does not provide`);
    }
}

// Thrown from inside a write that took the output, or the files, past
// their limit: it unwinds the program to _start, as proc_exit does.
class OutputLimitReached extends Error {}

// Thrown from inside the program (a traced module's hook, web/trace/run.js)
// once it has run for `ms` of its own, or its run, with the recording of
// its trace, for `recording.allMs` (then `recording.ms` of it the
// recorder's): it unwinds the program to _start, so that a program whose
// worker the engine cannot end while it is inside WebAssembly ends itself.
export class RanOutOfTime extends Error {
    constructor(ms, recording = null) {
        super(`the program ran for ${ms} ms`);
        this.ms = ms;
        this.recording = recording;
    }
}

// Thrown from inside the program (a traced module's hook) where it did
// what the library would let pass silently, or what WebAssembly lets pass
// (a write through a null pointer, to address 0, which is memory here): it
// unwinds the program to _start, and the run says why it was stopped.
export class ProgramFault extends Error {}

// The same, from the allocator's hook (web/trace/heap_recorder.js), where
// the program is about to release memory in a way that would corrupt the
// allocator's heap without a word; the run's `heapFault` says it was this.
export class StoppedAtFault extends ProgramFault {}

// The engine's own stack ran out: V8 and JavaScriptCore throw a RangeError
// ("Maximum call stack size exceeded"), SpiderMonkey an InternalError ("too
// much recursion"). Thrown while _start runs, it is the program's: a
// WebAssembly frame takes the engine's stack as a JavaScript one does, and
// the page's own code that a write calls goes only a few calls deep, and
// spreads no array into a call (which V8 words the same way).
function isStackOverflow(error) {
    if (!(error instanceof Error)) return false;
    if (error instanceof RangeError) return /call stack/i.test(error.message);
    return error.name === 'InternalError' && /recursion/i.test(error.message);
}

// Returns the run as run_result.js describes it.
//
// `onOutput(stdout, memory)` is called after each write to standard output,
// with all of it so far, while the program is still inside that write: its
// memory then holds main's own variables.
//
// `onErrors(stderr)` is called after each write to standard error, with
// all of it so far.
//
// `outputLimit`: the bytes the program may write, standard output and
// standard error together. The write that goes past it is cut there, and
// the program is stopped; `outputCut` then holds the limit. (The cut is
// counted in characters within that last write: exact for ASCII text.)
//
// `fileLimit`: the bytes the program may write to its files (run_folder.js),
// all writes together. The write that would go past it is not made, and the
// program is stopped; `filesCut` then holds the limit.
//
// `onStart()` is called once the module is compiled and instantiated, just
// before its _start: from here on the program runs.
//
// `extraImports`: functions the module imports beside WASI's, by module
// and name (a traced module's hooks); `onMemory(memory, exports)` hears the
// module's memory, and its exports, before it starts; `onHostCall(name, args, result)`
// hears each WASI call as it returns (the trace's recorder, which must
// know what the host wrote). `wasi`: the standard input and clock of
// wasi.js's createWasi.
export async function runModule(
    bytes,
    onOutput,
    {
        outputLimit = Infinity,
        fileLimit = Infinity,
        onErrors = () => {},
        onStart = () => {},
        extraImports = {},
        onMemory = () => {},
        onHostCall = null,
        wasi: given = {},
    } = {},
) {
    const result = newRun();
    let memory = null;
    let written = 0;
    let filed = 0;
    const onFileWrite = (length) => {
        if (filed + length > fileLimit) {
            result.filesCut = fileLimit;
            throw new OutputLimitReached();
        }
        filed += length;
    };
    const wasi = createWasi(
        (fd, text, length) => {
            written += length;
            const over = Math.max(0, written - outputLimit);
            const kept = over > 0 ? text.slice(0, Math.max(0, text.length - over)) : text;
            if (fd === 1) {
                result.stdout += kept;
                onOutput(result.stdout, memory);
            } else {
                result.stderr += kept;
                onErrors(result.stderr);
            }
            if (over > 0) {
                result.outputCut = outputLimit;
                throw new OutputLimitReached();
            }
        },
        { ...given, onFileWrite },
    );

    const module = await WebAssembly.compile(bytes);
    checkImports(module, wasi, extraImports);
    const host = onHostCall === null ? wasi.imports : heard(wasi.imports, onHostCall);
    const instance = await WebAssembly.instantiate(module, { ...extraImports, ...host });
    memory = instance.exports.memory;
    wasi.useMemory(memory);
    onMemory(memory, instance.exports);
    const stack = programStack(instance);

    onStart();
    try {
        instance.exports._start();
        result.exitCode = 0;
    } catch (error) {
        judgeEnd(result, error, stack);
    }
    Object.assign(result, wasi.folder());
    return result;
}

// The WASI imports, each telling `onHostCall` of itself as it returns.
function heard(imports, onHostCall) {
    const calls = {};
    for (const [name, call] of Object.entries(imports.wasi_snapshot_preview1)) {
        calls[name] = (...args) => {
            const result = call(...args);
            onHostCall(name, args, result);
            return result;
        };
    }
    return { ...imports, wasi_snapshot_preview1: calls };
}

// How the run ended, from what _start threw. A trap with the program's
// stack pointer past its stack's bounds is the stack's overflow.
function judgeEnd(result, error, stack) {
    if (error instanceof ProgramExit) {
        result.exitCode = error.code;
    } else if (error instanceof RanOutOfTime) {
        result.stoppedAfter = error.ms;
        result.recording = error.recording;
    } else if (error instanceof ProgramFault) {
        result.fault = error.message;
        result.heapFault = error instanceof StoppedAtFault;
    } else if (error instanceof OutputLimitReached) {
        // Stopped: neither an exit nor a trap.
    } else if (error instanceof WebAssembly.RuntimeError) {
        result.trap = error.message;
        if (stack?.overflowed()) result.stackRanOut = stack.bytes;
    } else if (isStackOverflow(error)) {
        result.stackOverflow = error.message;
    } else {
        throw error;
    }
}
