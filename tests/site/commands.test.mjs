// The commands a compile runs (compile.js's compileCommands) are the
// driver's own: what the site's clang++ says, under -###, it would run for
// the same flags, with the precompiled header and without. Only the
// executable's name is left out where the driver prints it as "" (the
// package drops it too); even the object's temporary name is the same,
// as the linker's messages name it. Then, run either way, the commands
// and the driver make the same module and say the same words.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import {
    HOOKS_OBJECT_NAME,
    compile,
    compileCommands,
    driverArguments,
    traceCommands,
    traceDriverArguments,
} from '../../web/compile/compile.js';
import { compileHooks } from '../../web/compile/compile_debug.js';
import { loadCompiler } from '../../web/workers/compile/load_compiler.js';
import { SITE, folderFiles, lessonSource, siteBase, skipUnlessBuilt } from './site.mjs';

let clang;
let compiler;
before(async () => {
    if (skipUnlessBuilt) return;
    clang = await import(new URL('clang/bundle.js', siteBase(SITE)).href);
    compiler = await loadCompiler({ base: siteBase(), files: folderFiles });
});

// The files a compile is given: the driver looks for main.cpp, and for
// the precompiled header where told to include it.
function filesFor(source, pch) {
    const files = { 'main.cpp': source };
    if (pch) files.pch = { 'array_demo.h': compiler.pch.headerText, 'array_demo.h.pch': compiler.pch.bytes };
    return files;
}

// What the driver prints for `args` under -###, all of it.
async function driverSays(args, files) {
    const parts = [];
    const keep = (bytes) => {
        if (bytes !== null) parts.push(Buffer.from(bytes));
    };
    const [name, ...rest] = args;
    await clang.runLLVM([name, '-###', ...rest], files, { stdout: keep, stderr: keep });
    return Buffer.concat(parts).toString('utf8');
}

// A command line as -### prints it: each argument in double quotes, with
// backslash before a quote, a backslash or a dollar sign in it.
function commandOf(line) {
    assert.match(line, /^( "([^"\\]|\\.)*")+$/, `a command line: ${line}`);
    return Array.from(line.matchAll(/ "((?:[^"\\]|\\.)*)"/g), ([, quoted]) => quoted.replace(/\\(.)/g, '$1'));
}

// The commands the driver would run: the lines after its header that
// begin with a quote.
function commandsIn(output) {
    const lines = output.split('\n');
    assert.match(lines[0], /^clang version /, output);
    return lines.filter((line) => line.startsWith(' "')).map(commandOf);
}

// The one difference the comment at the top names, and nothing else.
const asRun = (command) => (command[0] === '' ? command.slice(1) : command);

// The trace's link is given the object where the plain compile's front
// end leaves it, and the hooks' object; the driver looks for both.
function linkFilesFor() {
    return { tmp: { 'main-517874.o': new Uint8Array(0) }, [HOOKS_OBJECT_NAME]: new Uint8Array(0) };
}

describe("the compile's commands are those the driver makes of its flags", { skip: skipUnlessBuilt }, () => {
    for (const pch of [true, false]) {
        test(`${pch ? 'with' : 'without'} the precompiled header: the front end's, then the linker's`, async () => {
            const output = await driverSays(driverArguments({ pch }), filesFor('int main() {}\n', pch));
            const driver = commandsIn(output);
            assert.equal(driver.length, 2, output);
            assert.deepEqual(driver.map(asRun), compileCommands({ pch }));
        });
        test(`for the trace, ${pch ? 'with' : 'without'} the precompiled header: -g to standard output, then the link with the hooks, to standard output too`, async () => {
            const [compileArgs, linkArgs] = traceDriverArguments({ pch });
            const compiling = commandsIn(await driverSays(compileArgs, filesFor('int main() {}\n', pch)));
            const linking = commandsIn(await driverSays(linkArgs, linkFilesFor()));
            assert.equal(compiling.length, 1);
            assert.equal(linking.length, 1);
            assert.deepEqual([...compiling, ...linking].map(asRun), traceCommands({ pch }));
        });
    }
});

// The driver's run, through the package's runClang: its module (or none),
// whether it failed, and all it printed.
async function throughDriver(source, pch) {
    const parts = [];
    const keep = (bytes) => {
        if (bytes !== null) parts.push(Buffer.from(bytes));
    };
    let failed = false;
    let output = {};
    try {
        output = await clang.runClang(driverArguments({ pch }), filesFor(source, pch), {
            stdout: keep,
            stderr: keep,
            decodeASCII: false,
        });
    } catch (error) {
        if (typeof error?.code !== 'number') throw error;
        failed = true;
    }
    const module = output['main.wasm'];
    return { failed, module: module ? Buffer.from(module) : null, said: Buffer.concat(parts).toString('utf8') };
}

// The driver's two calls for the trace's build: its module (or none),
// whether it failed, and all it printed but the object and the module
// themselves, which each writes to standard output.
async function traceThroughDriver(source, pch, hooks) {
    const parts = [];
    const keep = (bytes) => {
        if (bytes !== null) parts.push(Buffer.from(bytes));
    };
    const objectParts = [];
    const moduleParts = [];
    const [compileArgs, linkArgs] = traceDriverArguments({ pch });
    const options = { stderr: keep, decodeASCII: false };
    try {
        await clang.runClang(compileArgs, filesFor(source, pch), {
            ...options,
            stdout: (bytes) => bytes !== null && objectParts.push(Buffer.from(bytes)),
        });
        const files = {
            tmp: { 'main-517874.o': new Uint8Array(Buffer.concat(objectParts)) },
            [HOOKS_OBJECT_NAME]: hooks,
        };
        await clang.runClang(linkArgs, files, {
            ...options,
            stdout: (bytes) => bytes !== null && moduleParts.push(Buffer.from(bytes)),
        });
        return { failed: false, module: Buffer.concat(moduleParts), said: Buffer.concat(parts).toString('utf8') };
    } catch (error) {
        if (typeof error?.code !== 'number') throw error;
        return { failed: true, module: null, said: Buffer.concat(parts).toString('utf8') };
    }
}

describe('run directly, the commands do what the driver does', { skip: skipUnlessBuilt }, () => {
    const lesson = lessonSource();
    const sources = [
        ['the lesson', lesson],
        ['a warning', lesson.replace('    std::int32_t* ptr', '    int unused = 0;\n    std::int32_t* ptr')],
        ['an error of the front end', lesson.replace('&myArray[0];', '&myArray[0]')],
        [
            "an error of the linker's: a function declared and never defined",
            lesson.replace('int main()\n{\n', 'void missing();\n\nint main()\n{\n    missing();\n'),
        ],
    ];
    for (const [name, source] of sources) {
        for (const pch of [true, false]) {
            test(`${name}, ${pch ? 'with' : 'without'} the precompiled header`, async () => {
                const driver = await throughDriver(source, pch);
                const direct = await compile(compiler.runLLVM, source, pch ? compiler.pch : null);
                assert.equal(direct.usedPch, pch);
                assert.equal(direct.ok, !driver.failed, direct.diagnostics);
                assert.equal(direct.diagnostics, driver.said);
                if (direct.ok) assert.ok(Buffer.from(direct.module).equals(driver.module), 'the same module');
                else assert.equal(driver.module, null);
            });
            test(`${name}, ${pch ? 'with' : 'without'} the precompiled header, for the trace: as the driver's two calls, and as the plain compile says`, async () => {
                const hooks = await compileHooks(compiler.runClang);
                const driver = await traceThroughDriver(source, pch, hooks);
                const plain = await compile(compiler.runLLVM, source, pch ? compiler.pch : null);
                const direct = await compile(compiler.runLLVM, source, pch ? compiler.pch : null, { hooks });
                assert.equal(direct.usedPch, pch);
                assert.equal(direct.ok, !driver.failed, direct.diagnostics);
                assert.equal(direct.diagnostics, driver.said);
                assert.equal(direct.diagnostics, plain.diagnostics);
                if (direct.ok) assert.ok(Buffer.from(direct.module).equals(driver.module), 'the same module');
                else assert.equal(driver.module, null);
            });
        }
    }
});
