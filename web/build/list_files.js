// Writes the site's files.json: for each big file the compile worker
// fetches by its brotli copy, its size and first bytes, the copy's, and a
// hash of the file. The worker needs them before the bytes arrive: the
// sizes for its progress bar (what is sent is the copy, whose size no
// header tells reliably once a host compresses on the fly), the first
// bytes to tell whether the host sent the copy or already unpacked it
// (brotli has no magic number), and the hash to keep the file in the
// browser's Cache Storage under a name that a new build does not reuse.
//
//     node list_files.js --site SITE --out SITE/files.json SITE/clang/llvm.core.wasm ...
//
// Each FILE must have FILE.br beside it.

import { createHash } from 'node:crypto';
import { createReadStream, openSync, readSync, closeSync, statSync } from 'node:fs';
import { relative, resolve, sep } from 'node:path';
import { exit } from 'node:process';
import { parseArgs } from 'node:util';

import { writeWhole } from './write_whole.js';

// Enough to tell a brotli stream from the file it unpacks to.
const HEAD_BYTES = 16;

const { values, positionals } = parseArgs({
    options: { site: { type: 'string' }, out: { type: 'string' } },
    allowPositionals: true,
});
if (!values.site || !values.out || positionals.length === 0) {
    console.error('usage: node list_files.js --site SITE --out SITE/files.json FILE...');
    exit(2);
}

function headOf(file) {
    const bytes = Buffer.alloc(HEAD_BYTES);
    const fd = openSync(file, 'r');
    try {
        return bytes.subarray(0, readSync(fd, bytes, 0, HEAD_BYTES, 0)).toString('hex');
    } finally {
        closeSync(fd);
    }
}

async function sha256Of(file) {
    const hash = createHash('sha256');
    for await (const chunk of createReadStream(file)) hash.update(chunk);
    return hash.digest('hex');
}

async function entryFor(file) {
    const copy = `${file}.br`;
    const entry = {
        size: statSync(file).size,
        head: headOf(file),
        sha256: await sha256Of(file),
        br: { size: statSync(copy).size, head: headOf(copy) },
    };
    // The worker tells the two apart by these bytes alone.
    if (entry.head.startsWith(entry.br.head) || entry.br.head.startsWith(entry.head)) {
        throw new Error(`${file} and its brotli copy begin alike: the worker could not tell which it was sent`);
    }
    return entry;
}

const site = resolve(values.site);
const files = {};
try {
    for (const file of positionals.map((path) => resolve(path)).sort()) {
        if (!file.startsWith(site + sep)) throw new Error(`${file} is not in the site ${site}`);
        files[relative(site, file).split(sep).join('/')] = await entryFor(file);
    }
} catch (error) {
    console.error(`list_files: ${error.message}`);
    exit(1);
}

writeWhole(values.out, `${JSON.stringify({ files }, null, 2)}\n`);
