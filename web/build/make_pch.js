// Precompiles the lesson's headers for the site, with the site's own Clang
// and exactly the flags the compile worker uses (compile.js), and those
// that shape only the precompiled header, and writes the header, its
// precompiled form and pch.json, which says what they were made from:
// flags, which a compile must match to use it, and pchFlags.
//
//     node make_pch.js --clang site/clang/bundle.js --out site/pch

import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { exit } from 'node:process';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import {
    COMPILE_FLAGS,
    PCH_DIR,
    PCH_FLAGS,
    PCH_HEADER_NAME,
    PCH_NAME,
    byteCollector,
    pchArguments,
    pchHeaderText,
} from '../compile/compile.js';
import { writeWhole } from './write_whole.js';

const { values } = parseArgs({ options: { clang: { type: 'string' }, out: { type: 'string' } } });
if (!values.clang || !values.out) {
    console.error('usage: node make_pch.js --clang site/clang/bundle.js --out site/pch');
    exit(2);
}

const clang = await import(pathToFileURL(resolve(values.clang)).href);

// Fetched first, quietly: else the package tells its progress on the console.
await clang.runClang(null, {}, { fetchProgress: () => {} });

const headerText = pchHeaderText();
const stdout = byteCollector();
const stderr = byteCollector();
try {
    await clang.runClang(pchArguments(), { [PCH_DIR]: { [PCH_HEADER_NAME]: headerText } },
        { stdout: stdout.write, stderr: stderr.write });
} catch (error) {
    console.error(`make_pch: Clang could not precompile the header: ${error.message ?? error}`);
    process.stderr.write(stderr.bytes());
    exit(1);
}
const pch = stdout.bytes();

mkdirSync(values.out, { recursive: true });
writeWhole(join(values.out, PCH_HEADER_NAME), headerText);
writeWhole(join(values.out, PCH_NAME), pch);
writeWhole(join(values.out, 'pch.json'), `${JSON.stringify({
    compiler: clang.version,
    flags: COMPILE_FLAGS,
    pchFlags: PCH_FLAGS,
    header: PCH_HEADER_NAME,
    pch: PCH_NAME,
    pchBytes: pch.length,
}, null, 2)}\n`);
