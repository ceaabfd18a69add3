// How long the site's compile worker takes to be ready again after the
// page ended one (web/site/compiler_client.js): a compile that does not
// end is asked for, the page ends it (stop(), as Stop, Reset or a newer
// Run do), and the new worker, started from what the page holds of the
// compiler, is timed to its 'ready' and to the end of a compile of the
// lesson; and what the server was asked for again. The site is served
// from loopback uncached (Cache-Control: no-store), so that nothing comes
// from the browser's cache: what is not fetched again, the page held; the
// page is a bare one beside the site's, so that only the benchmark's
// compiler loads. A benchmark: it measures and prints, and asserts
// nothing.
//
//     cmake --workflow --preset wasm && node bench/compile_restart.mjs
//
// ENGINES names the engines (all three unless told, e.g. ENGINES=firefox);
// ROUNDS the restarts per engine (5 unless told).

import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';

import { launchEngine, openPage, serve } from '../tests/browser/engines.mjs';
import { chosenEngines } from './chosen_engines.mjs';
import { spread } from './stats.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site');
if (!existsSync(join(site, 'site', 'compiler_client.js'))) {
    console.error(`compile_restart.mjs: no site at ${site}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const rounds = Number(env.ROUNDS ?? 5);
const lesson = readFileSync(join(root, 'src', 'main.cpp'), 'utf8');
// Keeps Clang at work for minutes: 100 constant expressions of 60,000
// loop steps each.
const endless =
    'constexpr long spin(long n) { long s = 0; for (long i = 0; i < n; ++i) s += i; return s; }\n' +
    '#define A static_assert(spin(60000) > 0, "");\n' +
    '#define B A A A A A A A A A A\n' +
    'B B B B B B B B B B\n' +
    'int main() { return 0; }\n';

const HARNESS =
    '<!doctype html><meta charset="utf-8"><title>compile restart</title>' +
    "<script>document.documentElement.dataset.state = 'started';</script>";

// In the page: the compiler's client, its first load, then `rounds` times
// a compile ended after 1 s and the lesson compiled by the next worker.
async function measure(sources, count) {
    const { startCompiler } = await import(new URL('site/compiler_client.js', document.baseURI).href);
    let restarted = null;
    const compiler = startCompiler({ onRestarted: (ms) => restarted?.(ms) });
    let started = performance.now();
    await compiler.compile('int main() { return 0; }\n');
    const first = performance.now() - started;
    const ready = [];
    const lessons = [];
    for (let i = 0; i < count; i++) {
        compiler.compile(sources.endless);
        await new Promise((wake) => setTimeout(wake, 1000));
        const readyAgain = new Promise((resolve) => (restarted = resolve));
        started = performance.now();
        compiler.stop();
        const compiled = compiler.compile(sources.lesson);
        ready.push(await readyAgain);
        if (!(await compiled).ok) throw new Error('the lesson did not compile after the restart');
        lessons.push(performance.now() - started);
    }
    return { first, ready, lessons };
}

const ms = (value) => `${value.toFixed(0)} ms`;
const described = ({ median, fastest, slowest, count }) =>
    `median ${ms(median)} over ${count} (fastest ${ms(fastest)}, slowest ${ms(slowest)})`;

for (const name of chosenEngines()) {
    const server = await serve(resolve(site), { pages: { '/harness.html': HARNESS } });
    const engine = await launchEngine(name);
    try {
        const tab = await openPage(engine, server.url('harness.html'));
        const { first, ready, lessons } = await tab.evaluate(measure, { endless, lesson }, rounds);
        const big = server.answers.filter(({ bytes }) => bytes > 1e6);
        console.log(`${engine.version}:`);
        console.log(`  first load, to a first compile:  ${ms(first)}`);
        console.log(`  a new worker ready:              ${described(spread(ready))}`);
        console.log(`  and the lesson compiled by it:   ${described(spread(lessons))}`);
        console.log(
            `  answers of over 1 MB:            ${big.length} in all, over the first load and ${rounds} restarts` +
                ` (${big.map(({ path }) => path).join(', ')})`,
        );
    } catch (error) {
        console.log(`  failed: ${error.message}`);
    }
    await engine.close();
    await server.close();
}
