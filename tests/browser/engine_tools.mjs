// What the engines share: finding a program, where npm installed the
// test's packages (puppeteer-core, axe-core), and reading a key chord.

import { accessSync, constants, statSync } from 'node:fs';
import { delimiter, dirname, join } from 'node:path';
import { env } from 'node:process';
import { fileURLToPath } from 'node:url';

// The folder whose node_modules the build's npm ci filled:
// ARRAY_DEMO_NODE_TOOLS, set by CTest; else the wasm preset's own.
export function toolsDir() {
    return (
        env.ARRAY_DEMO_NODE_TOOLS ??
        join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'build', 'wasm', 'module', 'node-tools')
    );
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

// 'Control+Enter' and the like, in an engine's own names for its keys
// (`keys`) and modifiers (`modifiers`): the modifiers held, then the key, a
// named one or a single character.
export function readChord(chord, keys, modifiers) {
    const parts = chord.split('+');
    const key = parts.pop();
    const unknown = parts.filter((part) => !(part in modifiers));
    if (unknown.length > 0 || !(key in keys || [...key].length === 1)) {
        throw new Error(
            `press: no key "${chord}"; one of ${Object.keys(keys).join(', ')} or a character, ` +
                `after any of ${Object.keys(modifiers).join('+, ')}+`,
        );
    }
    return { held: parts.map((part) => modifiers[part]), key: keys[key] ?? key };
}
