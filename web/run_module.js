// Runs a WASI command module once, from its _start to its exit.

import { createWasi, ProgramExit } from './wasi.js';

// A module that needs a function the page does not have would fail at some
// later call, or not at all; it is refused before it starts.
function checkImports(module, wasi) {
    const missing = WebAssembly.Module.imports(module)
        .filter(({ module: from, name }) => !wasi.provides(from, name))
        .map(({ module: from, name }) => `${from}.${name}`);
    if (missing.length > 0) {
        throw new Error(`the module needs ${missing.join(', ')}, which this page does not provide`);
    }
}

// `onOutput(stdout, memory)` is called after each write to standard output,
// with all of it so far, while the program is still inside that write: its
// memory then holds main's own variables.
export async function runModule(bytes, onOutput) {
    const result = { stdout: '', stderr: '', exitCode: null, trap: null };
    let memory = null;
    const wasi = createWasi((fd, text) => {
        if (fd === 1) {
            result.stdout += text;
            onOutput(result.stdout, memory);
        } else {
            result.stderr += text;
        }
    });

    const module = await WebAssembly.compile(bytes);
    checkImports(module, wasi);
    const instance = await WebAssembly.instantiate(module, wasi.imports);
    memory = instance.exports.memory;
    wasi.useMemory(memory);

    try {
        instance.exports._start();
        result.exitCode = 0;
    } catch (error) {
        if (error instanceof ProgramExit) {
            result.exitCode = error.code;
        } else if (error instanceof WebAssembly.RuntimeError) {
            result.trap = error.message;
        } else {
            throw error;
        }
    }
    return result;
}
