// What the engines share: finding a program, and where npm installed the
// test's packages (puppeteer-core, axe-core).

import { accessSync, constants, statSync } from 'node:fs';
import { delimiter, dirname, join } from 'node:path';
import { env } from 'node:process';
import { fileURLToPath } from 'node:url';

// ARRAY_DEMO_BROWSER_TOOLS, set by CTest; else the wasm preset's own.
export function toolsDir() {
    return env.ARRAY_DEMO_BROWSER_TOOLS
        ?? join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'build', 'wasm', 'browser-tools');
}

function isProgram(file) {
    try {
        accessSync(file, constants.X_OK);
        return statSync(file).isFile();
    } catch {
        return false;
    }
}

// The program the environment variable names, else the first of `names`
// on PATH: { path } or { error } saying why there is none.
export function findProgram(names, variable) {
    const named = env[variable];
    if (named !== undefined && named !== '') {
        return isProgram(named) ? { path: named } : { error: `${variable}=${named} is not a program` };
    }
    for (const name of names) {
        for (const folder of (env.PATH ?? '').split(delimiter)) {
            if (folder !== '' && isProgram(join(folder, name))) return { path: join(folder, name) };
        }
    }
    return { error: `no ${names.join(' or ')} on PATH` };
}
