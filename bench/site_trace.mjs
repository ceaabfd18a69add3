// The site's Run of the lesson, in each engine that can run here, three
// ways taking turns in one run: plain (the compile stripped, the run not
// traced: the site before the trace) and traced (-g to standard output,
// the link with the hooks, the DWARF read and the rewrite in the compile
// worker, the traced run in the run worker, the trace handed to the page
// with the outcome), each from the source sent to the compile worker to
// the run's outcome, in a bare page of the site's own workers
// (web/site/runner.js, the compile worker); and the site's own page, from
// the click on Run to its first step of the trace drawn, which is what a
// learner waits for. The page is in a browser of its own, the engine's
// second, where it is the one tab and so never hidden. Served on
// loopback. A benchmark: it measures and prints, and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/site_trace.mjs
//
// ENGINES names the engines (chromium and firefox unless told, e.g.
// ENGINES=webkit); ROUNDS the runs of each kind (9 unless told), after
// one of each not counted.

import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';

import { launchEngine, openPage, serve } from '../tests/browser/engines.mjs';
import { chosenEngines } from './chosen_engines.mjs';
import { compileHarness } from './compile_harness.mjs';
import { readyAfter, runToPicture, settled } from './site_page_runs.mjs';
import { median } from './stats.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site');
if (!existsSync(join(site, 'workers', 'compile', 'compile_worker.js'))) {
    console.error(`site_trace.mjs: no site at ${site}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const rounds = Number(env.ROUNDS ?? 9);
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
    const { outcome } = runInWorker(compiled.module, { tables: compiled.tables });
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
const medianOf = (times, part) => ms(median(times.map((time) => time[part])));

function report(kind, times) {
    const of = (part) => medianOf(times, part);
    const steps = times[0].steps === null ? '' : `, ${times[0].steps} steps`;
    console.log(
        `  ${kind.padEnd(7)}median ${of('total')} over ${times.length}: compile ${of('compile')}` +
            ` (of which DWARF read and rewrite ${of('prepare')}), run ${of('run')}${steps}`,
    );
}

function reportPage(times) {
    const of = (part) => medianOf(times, part);
    console.log(
        `  page   median ${of('ms')} over ${times.length} from Run to the first step drawn` +
            ` (${of('framed')} to the frame after); it shows "${times[0].status}"`,
    );
}

// The bare page, its compile worker ready.
async function openHarness(engine) {
    const tab = await openPage(engine, host.url('harness.html'));
    await tab.evaluate(() => window.bench.ready());
    return tab;
}

// The site's page, its compiler ready and its opening run shown.
async function openSite(engine) {
    const tab = await openPage(engine, host.url('index.html'));
    if ((await readyAfter(tab)) === null) throw new Error("the site's page says its compiler is unavailable");
    await settled(tab);
    return tab;
}

async function runInHarness(tab, kind) {
    const time = await tab.evaluate((source, trace) => window.bench.run(source, trace), lesson, kind === 'traced');
    if (time.kind !== 'finished') throw new Error(`the ${kind} run ended ${time.kind}`);
    return time;
}

// A Run that drew anything but the trace's first step is not what is
// timed here.
async function runInSite(tab) {
    const time = await runToPicture(tab);
    if (time.state !== 'drawn' || !time.traced || !time.status.startsWith('Step 1 of')) {
        throw new Error(`Run on the page ended ${time.state}, showing "${time.status}", not the trace's first step`);
    }
    return time;
}

async function measure(engine, siteEngine) {
    const tabs = { harness: await openHarness(engine), site: await openSite(siteEngine) };
    const times = { plain: [], traced: [], page: [] };
    // One round of each not counted: the engine compiles the pages' own
    // code as it is first used.
    for (let i = 0; i <= rounds; i++) {
        for (const kind of ['plain', 'traced', 'page']) {
            const time = kind === 'page' ? await runInSite(tabs.site) : await runInHarness(tabs.harness, kind);
            if (i > 0) times[kind].push(time);
        }
    }
    report('plain', times.plain);
    report('traced', times.traced);
    reportPage(times.page);
    await tabs.harness.close();
    await tabs.site.close();
}

const host = await serve(resolve(site), { pages: { '/harness.html': HARNESS } });
try {
    for (const name of chosenEngines(['chromium', 'firefox'])) {
        const engine = await launchEngine(name);
        const siteEngine = await launchEngine(name);
        console.log(
            `${engine.version}, the lesson: plain and traced, to its outcome; ` +
                "page, the site's page to its first step drawn:",
        );
        try {
            await measure(engine, siteEngine);
        } catch (error) {
            console.log(`  failed: ${error.message}`);
            process.exitCode = 1;
        } finally {
            await siteEngine.close();
            await engine.close();
        }
    }
} finally {
    await host.close();
}
