// Writes the site's licenses/ folder: the licence texts of what the site
// hands out, the compiler (LLVM: Clang, LLD, libc++, libc++abi,
// compiler-rt) and the C library it links into every program (wasi-libc),
// as Debian's packages of them carry the texts.
//
//     node make_licenses.js --apache /usr/share/common-licenses/Apache-2.0
//         --cc0 /usr/share/common-licenses/CC0-1.0
//         --llvm-copyright /usr/share/doc/llvm-14/copyright
//         --wasi-libc-copyright /usr/share/doc/wasi-libc/copyright
//         --notes LICENSES.md --out site/licenses

import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { exit } from 'node:process';
import { parseArgs } from 'node:util';

const NAMES = ['apache', 'cc0', 'llvm-copyright', 'wasi-libc-copyright', 'notes', 'out'];
const { values } = parseArgs({ options: Object.fromEntries(NAMES.map((name) => [name, { type: 'string' }])) });
const missing = NAMES.filter((name) => values[name] === undefined);
if (missing.length > 0) {
    console.error(`make_licenses: missing ${missing.map((name) => `--${name}`).join(', ')}`);
    exit(2);
}

const EXCEPTIONS_TITLE = '---- LLVM Exceptions to the Apache 2.0 License ----';

// The LLVM Exceptions as Debian's copyright file words them: a stanza's
// continuation lines, each indented by one space, "." for an empty line.
function llvmExceptions(copyright) {
    const lines = copyright.split('\n');
    const start = lines.findIndex((line) => line.trim() === EXCEPTIONS_TITLE);
    if (start < 0) throw new Error(`${values['llvm-copyright']} holds no "${EXCEPTIONS_TITLE}"`);
    const stanza = [];
    for (const line of lines.slice(start)) {
        if (!line.startsWith(' ')) break;
        stanza.push(line.trim() === '.' ? '' : line.slice(1));
    }
    return `${stanza.join('\n')}\n`;
}

// Laid out as LLVM's own LICENSE.TXT begins: the Apache License, then the
// exceptions to it.
function llvmLicence(apache, exceptions) {
    const rule = '='.repeat(78);
    return `${rule}\nThe LLVM Project is under the Apache License v2.0 with LLVM Exceptions:\n${rule}\n${apache}\n\n${exceptions}`;
}

const read = (name) => readFileSync(values[name], 'utf8');
const out = values.out;
mkdirSync(out, { recursive: true });
writeFileSync(join(out, 'LLVM.txt'), llvmLicence(read('apache'), llvmExceptions(read('llvm-copyright'))));
copyFileSync(values['llvm-copyright'], join(out, 'LLVM-debian-copyright.txt'));
copyFileSync(values['wasi-libc-copyright'], join(out, 'wasi-libc-debian-copyright.txt'));
copyFileSync(values.apache, join(out, 'Apache-2.0.txt'));
copyFileSync(values.cc0, join(out, 'CC0-1.0.txt'));
copyFileSync(values.notes, join(out, 'README.md'));
