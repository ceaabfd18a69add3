// The site's compile worker in each engine that can run here: the time
// from starting the worker to its 'ready' (the compiler fetched, compiled
// and warmed up), then of compiles of the lesson and of a failing edit of
// it, on a first visit and on a second one in the same browser; and what
// the second visit fetched again. The site is served from loopback as a
// static host serves it (ETag, Cache-Control: max-age=600, nothing
// compressed on the fly), once as built and once without its .gz copies,
// so that the worker fetches the files themselves. A benchmark: it
// measures and prints, and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/site_browsers.mjs
//
// ENGINES names the engines (all three unless told, e.g. ENGINES=firefox);
// COMPILES the compiles of each kind per visit (3 unless told).

import { createHash } from 'node:crypto';
import { createReadStream, existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, resolve, sep } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';

import { ENGINES, launchEngine, openPage, whyUnavailable } from '../tests/browser/engines.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site');
if (!existsSync(join(site, 'worker', 'compile_worker.js'))) {
    console.error(`site_browsers.mjs: no site at ${site}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const compiles = Number(env.COMPILES ?? 3);
const lesson = readFileSync(join(root, 'src', 'main.cpp'), 'utf8');
const broken = lesson.replace('std::int32_t* ptr = &myArray[0];', 'std::int32_t* ptr = &myArray[0]');

// Starts the compile worker, warms it up, and offers window.bench to the
// benchmark: ready() and compile(source), each with its times.
const HARNESS = `<!doctype html><meta charset="utf-8"><title>compile worker</title><script type="module">
const started = performance.now();
const worker = new Worker('workers/compile/compile_worker.js', { type: 'module' });
const answers = new Map();
let last = 0;
const ready = new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => {
        if (data.type === 'ready') resolve({ ms: data.ms, wall: performance.now() - started });
        else if (data.type === 'unavailable') reject(new Error(data.reason));
        else if (data.type === 'compiled') answers.get(data.id)?.(data);
    };
});
worker.postMessage({ type: 'warm-up' });
window.bench = {
    ready: () => ready,
    compile: (source) => new Promise((resolve) => {
        const id = ++last;
        const sent = performance.now();
        answers.set(id, (data) => resolve({ ok: data.ok, ms: data.ms, wall: performance.now() - sent, usedPch: data.usedPch }));
        worker.postMessage({ type: 'compile', id, source });
    }),
};
document.documentElement.dataset.state = 'started';
</script>`;

const TYPES = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.wasm': 'application/wasm',
    '.json': 'application/json',
    '.gz': 'application/gzip',
};

// A static host on loopback, GitHub Pages' way: ETag and a cache lifetime
// of ten minutes. Keeps each request's path, status and bytes sent.
function staticHost(top, { withCopies }) {
    const requests = [];
    const server = createServer((request, response) => {
        const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
        const note = (status, bytes) => requests.push({ path, status, bytes });
        if (path === '/harness.html') {
            response.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' }).end(HARNESS);
            note(200, HARNESS.length);
            return;
        }
        const file = resolve(top, `.${path}`);
        const exists = file.startsWith(top + sep) && statSync(file, { throwIfNoEntry: false })?.isFile();
        if (!exists || (!withCopies && file.endsWith('.gz'))) {
            response.writeHead(404).end();
            note(404, 0);
            return;
        }
        const { size, mtimeMs } = statSync(file);
        const etag = `"${createHash('sha1').update(`${file}:${size}:${mtimeMs}`).digest('hex')}"`;
        const headers = {
            'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
            ETag: etag,
            'Cache-Control': 'max-age=600',
            'Content-Length': size,
        };
        if (request.headers['if-none-match'] === etag) {
            response.writeHead(304, { ETag: etag, 'Cache-Control': 'max-age=600' }).end();
            note(304, 0);
            return;
        }
        response.writeHead(200, headers);
        createReadStream(file).pipe(response);
        note(200, size);
    });
    return new Promise((started) => {
        server.listen(0, '127.0.0.1', () =>
            started({
                url: (path) => `http://127.0.0.1:${server.address().port}/${path}`,
                requests,
                close: () =>
                    new Promise((closed) => {
                        server.close(closed);
                        server.closeAllConnections();
                    }),
            }),
        );
    });
}

const ms = (value) => `${value.toFixed(0)} ms`;
const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
};

async function visit(engine, host) {
    const before = host.requests.length;
    const tab = await openPage(engine, host.url('harness.html'));
    const ready = await tab.evaluate(() => window.bench.ready());
    const times = { lesson: [], broken: [] };
    for (let i = 0; i < compiles; i++) {
        for (const [kind, source] of [
            ['lesson', lesson],
            ['broken', broken],
        ]) {
            times[kind].push(await tab.evaluate((text) => window.bench.compile(text), source));
        }
    }
    await tab.close();
    const fetched = host.requests.slice(before).filter(({ path }) => /^\/(clang|pch)\//.test(path));
    return { ready, times, fetched };
}

function report(label, { ready, times, fetched }) {
    const sent = fetched.filter(({ status }) => status === 200);
    const bytes = sent.reduce((sum, { bytes }) => sum + bytes, 0);
    const again = sent.filter(({ bytes: size }) => size > 1e6).map(({ path }) => path.replace(/^\//, ''));
    console.log(
        `  ${label.padEnd(13)}ready after ${ms(ready.wall)} (worker: ${ms(ready.ms)});` +
            ` lesson ${ms(median(times.lesson.map(({ ms: t }) => t)))}, failing edit ${ms(median(times.broken.map(({ ms: t }) => t)))}` +
            ` (medians of ${compiles}; first lesson compile ${ms(times.lesson[0].ms)})`,
    );
    console.log(
        `  ${''.padEnd(13)}fetched ${(bytes / 1e6).toFixed(1)} MB in ${sent.length} responses` +
            ` (${fetched.filter(({ status }) => status === 304).length} answered 304)` +
            `${again.length > 0 ? `; over 1 MB: ${again.join(', ')}` : ''}`,
    );
}

const chosen = env.ENGINES ? env.ENGINES.split(',') : ENGINES;
for (const name of chosen) {
    const why = whyUnavailable(name);
    if (why !== null) {
        console.log(`${name}: not measured: ${why}`);
        continue;
    }
    for (const withCopies of [true, false]) {
        const host = await staticHost(resolve(site), { withCopies });
        const engine = await launchEngine(name);
        console.log(
            `${engine.version}, the site served ${withCopies ? 'as built (the worker fetches the .gz copies)' : 'without its .gz copies'}:`,
        );
        try {
            report('first visit', await visit(engine, host));
            report('second visit', await visit(engine, host));
        } catch (error) {
            console.log(`  failed: ${error.message}`);
        }
        await engine.close();
        await host.close();
    }
}
