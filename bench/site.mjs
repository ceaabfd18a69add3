// The site's size and the compiler's speed in Node: every file of the
// built site, raw and as its .gz and .br copies, with the totals; then the
// time to load the compiler and to compile the lesson (and a failing edit
// of it) with the precompiled header and without, over ROUNDS rounds (10
// unless told). A benchmark: it measures and prints, and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/site.mjs

import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { dirname, join, relative } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { compile } from '../web/compile/compile.js';
import { loadCompiler } from '../web/workers/compile/load_compiler.js';
import { spread } from './stats.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site');
if (!existsSync(join(site, 'clang', 'bundle.js'))) {
    console.error(`site.mjs: no site at ${site}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const rounds = Number(env.ROUNDS ?? 10);

function filesUnder(dir) {
    return readdirSync(dir, { withFileTypes: true, recursive: true })
        .filter((entry) => entry.isFile())
        .map((entry) => relative(dir, join(entry.parentPath ?? entry.path, entry.name)))
        .sort();
}

const size = (path) => statSync(join(site, path)).size;
const mb = (bytes) => `${(bytes / 1e6).toFixed(1)} MB`.padStart(9);

function sizes() {
    const all = filesUnder(site);
    const originals = all.filter((path) => !/\.(gz|br)$/.test(path));
    const copy = (path, suffix) => (all.includes(`${path}${suffix}`) ? size(`${path}${suffix}`) : null);
    console.log(`${'file'.padEnd(32)}${'raw'.padStart(14)}${'gzip'.padStart(14)}${'brotli'.padStart(14)}`);
    const totals = { raw: 0, gz: 0, br: 0, copies: 0 };
    for (const path of originals) {
        const [raw, gz, br] = [size(path), copy(path, '.gz'), copy(path, '.br')];
        totals.raw += raw;
        // A file without copies is sent as it is, whichever way is counted.
        totals.gz += gz ?? raw;
        totals.br += br ?? raw;
        totals.copies += (gz ?? 0) + (br ?? 0);
        if (gz !== null || raw > 100000) {
            console.log(
                `${path.padEnd(32)}${String(raw).padStart(14)}${String(gz ?? '-').padStart(14)}${String(br ?? '-').padStart(14)}`,
            );
        }
    }
    const small = originals.filter((path) => copy(path, '.gz') === null && size(path) <= 100000).length;
    console.log(`(and ${small} smaller files without copies)`);
    console.log(
        `${'total'.padEnd(32)}${mb(totals.raw).padStart(14)}${mb(totals.gz).padStart(14)}${mb(totals.br).padStart(14)}`,
    );
    console.log(
        `the folder, copies and all: ${mb(totals.raw + totals.copies).trim()} in ${all.length} files;` +
            ` largest file ${mb(Math.max(...all.map(size))).trim()}`,
    );
}

function summary(times) {
    const { median, fastest, slowest, count } = spread(times);
    return `median ${median.toFixed(0)} ms (fastest ${fastest.toFixed(0)}, slowest ${slowest.toFixed(0)}) over ${count}`;
}

async function speed() {
    let started = performance.now();
    const compiler = await loadCompiler({
        base: pathToFileURL(join(site, '/')),
        files: {
            fetch: async (url) => new Response(await readFile(url)),
            listed: async () => [],
            watch: async () => {},
        },
    });
    console.log(
        `\nload (read and compile the compiler's modules, read the header): ${(performance.now() - started).toFixed(0)} ms`,
    );
    const lesson = readFileSync(join(root, 'src', 'main.cpp'), 'utf8');
    const broken = lesson.replace('std::int32_t* ptr = &myArray[0];', 'std::int32_t* ptr = &myArray[0]');
    started = performance.now();
    await compile(compiler.runLLVM, lesson, compiler.pch);
    console.log(`first compile (with the precompiled header): ${(performance.now() - started).toFixed(0)} ms`);
    const programs = [
        ['the lesson, with the precompiled header', lesson, compiler.pch],
        ['the lesson, without it', lesson, null],
        ['a missing semicolon, with it', broken, compiler.pch],
        ['a missing semicolon, without it', broken, null],
    ];
    const times = new Map(programs.map(([name]) => [name, []]));
    for (let round = 0; round < rounds; round++) {
        for (const [name, source, pch] of programs) {
            const result = await compile(compiler.runLLVM, source, pch);
            times.get(name).push(result.ms);
        }
    }
    for (const [name] of programs) console.log(`${name.padEnd(42)}${summary(times.get(name))}`);
}

console.log(`site: ${site}`);
sizes();
await speed();
