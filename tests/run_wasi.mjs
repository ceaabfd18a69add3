// Starts a WASI command module under Node's own WASI, as a native program
// would start: the same arguments, environment and standard streams, and
// the module's exit status as this process's own.
//
//     node --no-warnings run_wasi.mjs program.wasm [argument...]

import { readFile } from 'node:fs/promises';
import { argv, env, exit } from 'node:process';
import { WASI } from 'node:wasi';

const [modulePath, ...programArguments] = argv.slice(2);
if (modulePath === undefined) {
    console.error('usage: node --no-warnings run_wasi.mjs program.wasm [argument...]');
    exit(2);
}

let module;
try {
    module = await WebAssembly.compile(await readFile(modulePath));
} catch (error) {
    console.error(`run_wasi: cannot load ${modulePath}: ${error.message}`);
    exit(2);
}

const wasi = new WASI({
    version: 'preview1',
    args: [modulePath, ...programArguments],
    env,
    returnOnExit: true,
});
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
// A trap throws here, and Node reports it with a non-zero status.
exit(wasi.start(instance));
