// Writes a compressed copy of one file of the site, which the compile
// worker fetches in its place (fetch_compressed.js).
//
//     node compress.js brotli FILE FILE.br [QUALITY]   11 unless told
//     node compress.js gzip FILE FILE.gz
//
// Brotli, with a 16 MiB window, makes the copies of the compiler's files
// and the precompiled header: at quality 11 it makes the compiler's core
// much smaller than gzip's best does, and takes minutes of one thread for
// it (docs/measured.md, "Fetching the compiler"). Gzip (its default level
// 6) is for the brotli decoder's own WebAssembly, which the browser must
// unpack without it.

import { createReadStream, createWriteStream, statSync } from 'node:fs';
import { basename } from 'node:path';
import { argv, exit } from 'node:process';
import { pipeline } from 'node:stream/promises';
import { constants, createBrotliCompress, createGzip } from 'node:zlib';

import { partOf, putInPlace } from './write_whole.js';

const COMPRESSORS = {
    gzip: () => createGzip({ level: 6 }),
    brotli: (size, quality) => createBrotliCompress({
        params: {
            [constants.BROTLI_PARAM_QUALITY]: quality,
            [constants.BROTLI_PARAM_LGWIN]: 24,
            [constants.BROTLI_PARAM_SIZE_HINT]: size,
        },
    }),
};

const [kind, input, output, qualityArgument = '11'] = argv.slice(2);
const quality = Number(qualityArgument);
if (!(kind in COMPRESSORS) || input === undefined || output === undefined || !(quality >= 0 && quality <= 11)) {
    console.error('usage: node compress.js gzip|brotli FILE OUT [QUALITY]');
    exit(2);
}

// The build says nothing else while the compiler's core is compressed
// (the longest step of a build on two cores): every PROGRESS_MS, how far
// it has come, as the share of the file the compressor has taken in.
const PROGRESS_MS = 15000;
const size = statSync(input).size;
const name = basename(input);
const started = Date.now();
const reading = createReadStream(input);
const progress = setInterval(() => {
    const seconds = Math.round((Date.now() - started) / 1000);
    const share = Math.floor((100 * reading.bytesRead) / size);
    console.log(`compress.js: ${name} (${kind}): ${share}% of ${(size / 1e6).toFixed(1)} MB taken in, ${seconds} s`);
}, PROGRESS_MS);

// Written beside, then moved into place (write_whole.js).
const partial = partOf(output);
try {
    await pipeline(reading, COMPRESSORS[kind](size, quality), createWriteStream(partial));
} finally {
    clearInterval(progress);
}
putInPlace(output);
