// The site's compile worker in each engine that can run here: the time
// from starting the worker to its 'ready' (the compiler fetched, compiled
// and warmed up), then of compiles of the lesson and of a failing edit of
// it, on a first visit and on a second one in the same browser; and what
// the second visit fetched again. The site is served from loopback as a
// static host serves it (ETag, Cache-Control: max-age=600, nothing
// compressed on the fly), once as built and once without its .br copies,
// so that the worker fetches the files themselves. A benchmark: it
// measures and prints, and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/site_browsers.mjs
//
// ENGINES names the engines (all three unless told, e.g. ENGINES=firefox);
// COMPILES the compiles of each kind per visit (3 unless told).

import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';

import { launchEngine, openPage, serve } from '../tests/browser/engines.mjs';
import { compileHarness } from './compile_harness.mjs';
import { chosenEngines } from './chosen_engines.mjs';
import { median } from './stats.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site');
if (!existsSync(join(site, 'workers', 'compile', 'compile_worker.js'))) {
    console.error(`site_browsers.mjs: no site at ${site}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const compiles = Number(env.COMPILES ?? 3);
const lesson = readFileSync(join(root, 'src', 'main.cpp'), 'utf8');
const broken = lesson.replace('std::int32_t* ptr = &myArray[0];', 'std::int32_t* ptr = &myArray[0]');

const HARNESS = compileHarness('compile worker');

// A static host on loopback, GitHub Pages' way: ETag and a cache lifetime
// of ten minutes; without its .br copies where told. Keeps each answer's
// path, status and bytes sent.
const staticHost = (top, { withCopies }) =>
    serve(top, {
        headers: (file) => (withCopies || !file.endsWith('.br') ? {} : null),
        cache: { maxAge: 600 },
        pages: { '/harness.html': HARNESS },
    });

const ms = (value) => `${value.toFixed(0)} ms`;

async function visit(engine, host) {
    const before = host.answers.length;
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
    const fetched = host.answers.slice(before).filter(({ path }) => /^\/(clang|pch)\//.test(path));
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

for (const name of chosenEngines()) {
    for (const withCopies of [true, false]) {
        const host = await staticHost(resolve(site), { withCopies });
        const engine = await launchEngine(name);
        console.log(
            `${engine.version}, the site served ${withCopies ? 'as built (the worker fetches the .br copies)' : 'without its .br copies'}:`,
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
