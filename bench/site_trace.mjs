// The site's Run, from the source sent to the compile worker to the run's
// outcome in the page, in each engine that can run here: plain (the
// compile stripped, the run not traced: the site before the trace) and
// traced (-g to standard output, the link with the hooks, the DWARF read
// and the rewrite in the compile worker, the traced run in the run worker,
// the trace handed to the page with the outcome: what the first step
// drawn needs), the two taking turns in one run, each on the lesson. The
// workers are the site's own (web/site/runner.js, the compile worker),
// served on loopback. A benchmark: it measures and prints, and asserts
// nothing.
//
//     cmake --workflow --preset wasm && node bench/site_trace.mjs
//
// ENGINES names the engines (chromium and firefox unless told, e.g.
// ENGINES=webkit); ROUNDS the runs of each kind (9 unless told).

import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';

import { launchEngine, openPage, serve } from '../tests/browser/engines.mjs';
import { compileHarness } from './compile_harness.mjs';
import { median } from './stats.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site');
if (!existsSync(join(site, 'workers', 'compile', 'compile_worker.js'))) {
    console.error(`site_trace.mjs: no site at ${site}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const rounds = Number(env.ROUNDS ?? 9);
const engines = (env.ENGINES ?? 'chromium,firefox').split(',').filter(Boolean);
const lesson = readFileSync(join(root, 'src', 'main.cpp'), 'utf8');

// The compile worker's page, with window.bench.run(source, trace):
// compile, then run in the site's run workers; the times of each part.
const HARNESS = compileHarness(
    'run to the trace',
    `import { runInWorker } from './site/runner.js';
window.bench.run = async (source, trace) => {
    const sent = performance.now();
    const compiled = await window.bench.compiled(source, trace);
    if (!compiled.ok) throw new Error(compiled.diagnostics);
    const compiledAt = performance.now();
    const { outcome } = runInWorker(compiled.module, { trace: compiled.trace });
    const result = await outcome;
    const done = performance.now();
    return {
        total: done - sent,
        compile: compiledAt - sent,
        prepare: compiled.traceMs ?? 0,
        run: done - compiledAt,
        kind: result.kind,
        steps: result.trace?.steps.count ?? null,
    };
};`,
);

const ms = (value) => `${value.toFixed(0)} ms`;

function report(kind, times) {
    const of = (part) => ms(median(times.map((time) => time[part])));
    const steps = times[0].steps === null ? '' : `, ${times[0].steps} steps`;
    console.log(
        `  ${kind.padEnd(7)}median ${of('total')} over ${times.length}: compile ${of('compile')}` +
            ` (of which DWARF read and rewrite ${of('prepare')}), run ${of('run')}${steps}`,
    );
}

const host = await serve(resolve(site), { pages: { '/harness.html': HARNESS } });
for (const name of engines) {
    const engine = await launchEngine(name);
    console.log(`${engine.version}, the lesson, Run to its outcome (traced: with the trace in the page):`);
    try {
        const tab = await openPage(engine, host.url('harness.html'));
        await tab.evaluate(() => window.bench.ready());
        const times = { plain: [], traced: [] };
        // One round of each not counted: the engine compiles the page's
        // own code as it is first used.
        for (let i = 0; i <= rounds; i++) {
            for (const kind of ['plain', 'traced']) {
                const time = await tab.evaluate(
                    (source, trace) => window.bench.run(source, trace),
                    lesson,
                    kind === 'traced',
                );
                if (time.kind !== 'finished') throw new Error(`the ${kind} run ended ${time.kind}`);
                if (i > 0) times[kind].push(time);
            }
        }
        report('plain', times.plain);
        report('traced', times.traced);
        await tab.close();
    } catch (error) {
        console.log(`  failed: ${error.message}`);
    }
    await engine.close();
}
await host.close();
