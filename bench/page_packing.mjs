// What the one-file page's six modules would take packed each way: each
// gzipped alone (the page before the patches), all six as one gzip stream,
// as one brotli stream (which the page cannot unpack: neither Chromium's
// nor WebKit's DecompressionStream reads brotli), and the lesson gzipped
// with each experiment as a module patch against it (the page now), the
// patches gzipped alone or as one stream. Sizes only; it asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/page_packing.mjs
//
// ARRAY_DEMO_MODULES names the module's build (else the wasm preset's).

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

import { makePatch } from '../web/pack/make_patch.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const built = resolve(env.ARRAY_DEMO_MODULES ?? join(root, 'build', 'wasm', 'module'));
if (!existsSync(join(built, 'array_demo.wasm'))) {
    console.error(`page_packing.mjs: no module in ${built}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}

const lesson = readFileSync(join(built, 'array_demo.wasm'));
const experiments = readdirSync(join(built, 'experiments'))
    .sort()
    .map((name) => join(built, 'experiments', name, `${name}.wasm`))
    .filter((file) => existsSync(file))
    .map((file) => readFileSync(file));

const gzip = (bytes) => gzipSync(bytes, { level: 9 }).length;
const brotli = (bytes) =>
    brotliCompressSync(bytes, {
        params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 24 },
    }).length;
const sum = (sizes) => sizes.reduce((total, size) => total + size, 0);
const inBase64 = (size) => 4 * Math.ceil(size / 3);
const say = (what, size) => console.log(`${what.padEnd(54)}${String(size).padStart(7)} B, ${inBase64(size)} in base64`);

const all = [lesson, ...experiments];
const patches = experiments.map((module) => makePatch(lesson, module));
console.log(`${all.length} modules, ${sum(all.map((module) => module.length))} B raw`);
say('each gzipped alone', sum(all.map(gzip)));
say('all in one gzip stream', gzip(Buffer.concat(all)));
say('all in one brotli stream (quality 11, 16 MiB window)', brotli(Buffer.concat(all)));
say('the lesson gzipped, each patch gzipped alone', gzip(lesson) + sum(patches.map(gzip)));
say('the lesson gzipped, the patches as one gzip stream', gzip(lesson) + gzip(Buffer.concat(patches)));
console.log(`the patches gzipped alone: ${patches.map(gzip).join(', ')} B`);
