// What the site's tests share: where the built site is, the compiler
// loaded from it as the worker loads it, running a compiled module under
// Node's WASI, and the lesson's expected text.
//
// Set by CTest (else the wasm preset's and the sources'): ARRAY_DEMO_SITE
// (the built site), ARRAY_DEMO_LESSON (src/main.cpp), ARRAY_DEMO_LESSON_TEXT
// (the lesson's expected text, tests/lesson.txt).

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { env } from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { brotliStreams, loadBrotliDecoder } from '../../web/workers/compile/brotli_stream.js';
import { fetchPreferringGzip } from '../../web/workers/compile/fetch_compressed.js';
import { openFileCache } from '../../web/workers/compile/file_cache.js';
import { createSiteFiles } from '../../web/workers/compile/site_files.js';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');

export const SITE = resolve(env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site'));
export const SITE_SOURCES = join(root, 'web', 'site');
const LESSON = env.ARRAY_DEMO_LESSON ?? join(root, 'src', 'main.cpp');
// The lesson's expected text, from ARRAY_DEMO_LESSON_TEXT, else tests/lesson.txt.
export { lessonLines } from '../browser/lesson_expected.mjs';

// For node:test's skip option: false where the site is built, else the
// words CTest's SKIP_REGULAR_EXPRESSION looks for, and the reason.
export const skipUnlessBuilt = existsSync(join(SITE, 'clang', 'bundle.js'))
    ? false
    : `site case skipped: no site at ${SITE} (the wasm preset builds it where Node.js and npm are found)`;

export const lessonSource = () => readFileSync(LESSON, 'utf8');

// The worker's fetchFile, from the folder: the file's own bytes.
export async function readSiteFile(url) {
    return new Response(await readFile(url));
}

// The worker's site files (site_files.js) as a folder gives them, their
// bytes not counted.
export const folderFiles = {
    fetch: readSiteFile,
    listed: async () => [],
    watch: async () => {},
    tidy: async () => {},
};

// A fetch of the folder's files by their file: URLs, as a host without
// headers serves them: 404 where there is none.
export async function folderFetch(url) {
    try {
        return new Response(await readFile(new URL(String(url))));
    } catch {
        return new Response(null, { status: 404, statusText: 'Not Found' });
    }
}

// The worker's site files as on a first visit, from `base` by fetchRaw:
// nothing kept, and brotli unpacked by the site's own decoder (loaded
// from the folder `site`), as in a browser without one of its own.
export function firstVisitFiles(fetchRaw, base, site = SITE) {
    const decoder = (name) => pathToFileURL(join(site, 'brotli', name));
    const unbrotli = brotliStreams(
        () =>
            loadBrotliDecoder(decoder('brotli_dec_wasm.js'), () =>
                fetchPreferringGzip(folderFetch, decoder('brotli_dec_wasm_bg.wasm')),
            ),
        { native: false },
    );
    return createSiteFiles({ base, fetchRaw, cache: openFileCache(undefined), unbrotli });
}

export function siteBase(site = SITE) {
    return pathToFileURL(join(site, '/'));
}

// Runs a module as the page will, and as tests/run_wasi.mjs starts one:
// { status, stdout, stderr }.
export function runModule(module) {
    const dir = mkdtempSync(join(tmpdir(), 'array-demo-site-'));
    const file = join(dir, 'main.wasm');
    writeFileSync(file, new Uint8Array(module));
    return new Promise((resolve) => {
        execFile(
            process.execPath,
            ['--no-warnings', join(root, 'tests', 'run_wasi.mjs'), file],
            { encoding: 'utf8' },
            (error, stdout, stderr) => {
                rmSync(dir, { recursive: true, force: true });
                resolve({ status: error === null ? 0 : error.code, stdout, stderr });
            },
        );
    });
}

// Checks the output line by line against `expected`; an address field
// that ends a line matches any address. The addresses, in order.
export function assertPrints(output, expected) {
    assert.ok(output.endsWith('\n'), `the output should end with a line end: ${JSON.stringify(output)}`);
    const lines = output.slice(0, -1).split('\n');
    assert.equal(lines.length, expected.length, `the output has ${lines.length} lines:\n${output}`);
    const addresses = [];
    expected.forEach((line, i) => {
        const hole = line.indexOf('<address>');
        if (hole < 0) {
            assert.equal(lines[i], line, `line ${i + 1}`);
            return;
        }
        assert.equal(lines[i].slice(0, hole), line.slice(0, hole), `line ${i + 1}`);
        assert.match(lines[i].slice(hole), /^0x[0-9a-f]+$/, `line ${i + 1}'s address`);
        addresses.push(Number(lines[i].slice(hole)));
    });
    return addresses;
}
