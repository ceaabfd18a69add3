// The page's size and speed: the lesson's module, raw and gzipped, the
// page's size, and in each engine that can run here (Chromium, Firefox,
// WebKit) the time from navigation to the drawn picture over LOADS loads
// (20 unless told), and the time from choosing an experiment to its drawn
// picture, over SWITCHES rounds of every experiment (5 unless told). A
// benchmark: it measures and prints, and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/page.mjs
//
// ENGINES names the engines to measure (all three unless told, e.g.
// ENGINES=chromium,webkit); tests/browser/engines.mjs says how each is found.
// ARRAY_DEMO_PAGE names the built page (else the wasm preset's), whose
// module lies beside it in module/; ARRAY_DEMO_NODE_TOOLS where npm put
// puppeteer-core (else the wasm preset's).

import { readFileSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { toolsDir } from '../tests/browser/engine_tools.mjs';
import { launchEngine, openPage } from '../tests/browser/engines.mjs';
import { chosenEngines } from './chosen_engines.mjs';
import { spread } from './stats.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const page = resolve(env.ARRAY_DEMO_PAGE ?? join(root, 'build', 'wasm', 'array_demo.html'));
const files = {
    module: join(dirname(page), 'module', 'array_demo.wasm'),
    page,
    tools: join(toolsDir(), 'node_modules', 'puppeteer-core'),
};
for (const [what, file] of Object.entries(files)) {
    if (!existsSync(file)) {
        console.error(`page.mjs: no ${what} at ${file}; build it first: cmake --workflow --preset wasm`);
        exit(1);
    }
}

const loads = Number(env.LOADS ?? 20);
const switches = Number(env.SWITCHES ?? 5);
const kib = (bytes) => `${bytes} B (${(bytes / 1024).toFixed(1)} KiB)`;
const module = readFileSync(files.module);
console.log(`module:         ${kib(module.length)}, gzipped ${kib(gzipSync(module, { level: 9 }).length)}`);
console.log(`page:           ${kib(readFileSync(files.page).length)}`);

function summary(times) {
    const { median, fastest, slowest, count } = spread(times);
    return (
        `median ${median.toFixed(1)} ms over ${count} ` +
        `(fastest ${fastest.toFixed(1)} ms, slowest ${slowest.toFixed(1)} ms)`
    );
}

// performance.mark's time counts from the start of the navigation.
async function timesToDrawn(engine) {
    const times = [];
    for (let i = 0; i < loads; i++) {
        const tab = await openPage(engine, `file://${files.page}`);
        times.push(await tab.evaluate(() => performance.getEntriesByName('array-demo-drawn')[0].startTime));
        await tab.close();
    }
    return times;
}

// From the click on a program's button to the page saying it is drawn
// (or, for one the compiler refused, shown): measured inside the page.
async function timesToSwitch(engine) {
    const tab = await openPage(engine, `file://${files.page}`);
    const names = await tab.evaluate(() =>
        [...document.querySelectorAll('#program-choice input')].map((input) => input.value),
    );
    const times = [];
    for (let round = 0; round < switches; round++) {
        for (const name of [...names.slice(1), names[0]]) {
            times.push(
                await tab.evaluate(
                    (chosen) =>
                        new Promise((resolve) => {
                            const root = document.documentElement;
                            const start = performance.now();
                            const watcher = new MutationObserver(() => {
                                if (root.dataset.program === chosen && root.dataset.state) {
                                    watcher.disconnect();
                                    resolve(performance.now() - start);
                                }
                            });
                            watcher.observe(root, { attributes: true });
                            document.getElementById(`program-${chosen}`).click();
                        }),
                    name,
                ),
            );
        }
    }
    await tab.close();
    return times;
}

for (const name of chosenEngines()) {
    const engine = await launchEngine(name);
    console.log(`browser:        ${engine.version} (${engine.executable})`);
    console.log(`  drawn after:  ${summary(await timesToDrawn(engine))} loads`);
    console.log(`  switch:       ${summary(await timesToSwitch(engine))} choices of a program`);
    await engine.close();
}
