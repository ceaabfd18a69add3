// Writes a compressed copy of one file of the site, to be served in its
// place by a host that serves precompressed files (.gz by the worker
// itself, see fetch_compressed.js).
//
//     node compress.js gzip FILE FILE.gz
//     node compress.js brotli FILE FILE.br
//
// The levels are chosen for the build's time: the .gz copies are what the
// worker fetches, and gzip's default level 6 makes them, all told, within
// 0.3% of level 9's size in half its time; the .br copies serve only
// hosts that pick a precompressed file by the browser's Accept-Encoding,
// and brotli at quality 5 (with a 16 MiB window) makes the compiler's 73 MB
// core 17.6 MB in 3 s, where quality 7 saves 4% for 13 s and 11 takes
// minutes.

import { createReadStream, createWriteStream, renameSync, statSync } from 'node:fs';
import { argv, exit } from 'node:process';
import { pipeline } from 'node:stream/promises';
import { constants, createBrotliCompress, createGzip } from 'node:zlib';

const COMPRESSORS = {
    gzip: () => createGzip({ level: 6 }),
    brotli: (size) => createBrotliCompress({
        params: {
            [constants.BROTLI_PARAM_QUALITY]: 5,
            [constants.BROTLI_PARAM_LGWIN]: 24,
            [constants.BROTLI_PARAM_SIZE_HINT]: size,
        },
    }),
};

const [kind, input, output] = argv.slice(2);
if (!(kind in COMPRESSORS) || input === undefined || output === undefined) {
    console.error('usage: node compress.js gzip|brotli FILE OUT');
    exit(2);
}

// Written beside, then moved into place: a build stopped halfway leaves no
// file that looks finished.
const partial = `${output}.part`;
await pipeline(createReadStream(input), COMPRESSORS[kind](statSync(input).size), createWriteStream(partial));
renameSync(partial, output);
