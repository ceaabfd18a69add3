// The site's page as a learner meets it, served from loopback, in each
// engine that can run here: the time from navigation to "the compiler is
// ready", on a first visit (a new profile) and on a second (the same
// browser, a new tab); then the first Run, and the median of RUNS more (10
// unless told), each from the click on Run to the drawn picture, measured
// in the page. A benchmark: it measures and prints, and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/site_page.mjs
//
// ENGINES names the engines (chromium and firefox unless told).

import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';

import { launchEngine, openPage, serve } from '../tests/browser/engines.mjs';
import { chosenEngines } from './chosen_engines.mjs';
import { readyAfter, runToPicture } from './site_page_runs.mjs';
import { spread } from './stats.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site');
if (!existsSync(join(site, 'index.html'))) {
    console.error(`site_page.mjs: no site at ${site}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const runs = Number(env.RUNS ?? 10);

const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;

const server = await serve(site);
try {
    for (const name of chosenEngines(['chromium', 'firefox'])) {
        const engine = await launchEngine(name);
        console.log(`browser:        ${engine.version}`);
        const cold = await openPage(engine, server.url('index.html'), { width: 1280, height: 900 });
        console.log(`  ready, cold:  ${seconds(await readyAfter(cold))} after navigation`);
        const first = await runToPicture(cold);
        console.log(`  first Run:    ${seconds(first.ms)} to the picture (${first.state})`);
        const times = [];
        for (let i = 0; i < runs; i++) times.push((await runToPicture(cold)).ms);
        const { median, fastest, slowest, count } = spread(times);
        console.log(
            `  Run:          median ${seconds(median)} over ${count} ` +
                `(fastest ${seconds(fastest)}, slowest ${seconds(slowest)})`,
        );
        await cold.close();
        const warm = await openPage(engine, server.url('index.html'), { width: 1280, height: 900 });
        console.log(`  ready, warm:  ${seconds(await readyAfter(warm))} after navigation`);
        await warm.close();
        await engine.close();
    }
} finally {
    await server.close();
}
