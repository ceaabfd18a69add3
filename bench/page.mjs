// The page's size and speed: the lesson's module, raw and gzipped, the
// page's size and what its modules take of it, and in each engine that
// can run here (Chromium, Firefox, WebKit) the time from navigation to the
// drawn picture over LOADS loads (20 unless told), and the time from
// choosing an experiment to its drawn picture, over SWITCHES rounds of
// every experiment (5 unless told). A benchmark: it measures and prints,
// and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/page.mjs
//
// ENGINES names the engines to measure (all three unless told, e.g.
// ENGINES=chromium,webkit); tests/browser/engines.mjs says how each is found.
// ARRAY_DEMO_PAGE names the built page (else the wasm preset's), whose
// module lies beside it in module/; ARRAY_DEMO_NODE_TOOLS where npm put
// puppeteer-core (else the wasm preset's). ARRAY_DEMO_PAGE_BESIDE names
// another build of the page to measure in the same run, the two taking
// turns load by load and round by round, so that a busy machine slows
// both alike: e.g. ARRAY_DEMO_PAGE_BESIDE=../main/build/wasm/array_demo.html.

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
const beside = env.ARRAY_DEMO_PAGE_BESIDE ? resolve(env.ARRAY_DEMO_PAGE_BESIDE) : null;
const files = {
    module: join(dirname(page), 'module', 'array_demo.wasm'),
    page,
    ...(beside === null ? {} : { 'page beside': beside }),
    tools: join(toolsDir(), 'node_modules', 'puppeteer-core'),
};
for (const [what, file] of Object.entries(files)) {
    if (!existsSync(file)) {
        console.error(`page.mjs: no ${what} at ${file}; build it first: cmake --workflow --preset wasm`);
        exit(1);
    }
}
const pages = beside === null ? [page] : [page, beside];

const loads = Number(env.LOADS ?? 20);
const switches = Number(env.SWITCHES ?? 5);
const kib = (bytes) => `${bytes} B (${(bytes / 1024).toFixed(1)} KiB)`;
const module = readFileSync(files.module);
console.log(`module:         ${kib(module.length)}, gzipped ${kib(gzipSync(module, { level: 9 }).length)}`);
// The page's size, what its table of modules takes, and each module in it:
// packed as web/pack/packed_modules.js reads it (an older page's entries
// are the gzipped module's base64 alone).
function describe(file) {
    const html = readFileSync(file, 'utf8');
    console.log(`page:           ${kib(Buffer.byteLength(html))} ${file}`);
    const table = JSON.parse(html.match(/<script id="program-modules" type="application\/json">(.*?)<\/script>/s)[1]);
    console.log(`  modules:      ${kib(JSON.stringify(table).length)} of it, in base64`);
    for (const [name, entry] of Object.entries(table)) {
        const { packed = 'gzip', data = entry } = entry;
        const bytes = Buffer.from(data, 'base64').length;
        console.log(`    ${name.padEnd(18)}${packed.padEnd(6)} ${kib(bytes)}, ${kib(data.length)} in base64`);
    }
}
pages.forEach(describe);

function summary(times) {
    const { median, fastest, slowest, count } = spread(times);
    return (
        `median ${median.toFixed(1)} ms over ${count} ` +
        `(fastest ${fastest.toFixed(1)} ms, slowest ${slowest.toFixed(1)} ms)`
    );
}

// performance.mark's time counts from the start of the navigation. Each
// page's times, the pages taking turns.
async function timesToDrawn(engine) {
    const times = new Map(pages.map((file) => [file, []]));
    for (let i = 0; i < loads; i++) {
        for (const file of pages) {
            const tab = await openPage(engine, `file://${file}`);
            times
                .get(file)
                .push(await tab.evaluate(() => performance.getEntriesByName('array-demo-drawn')[0].startTime));
            await tab.close();
        }
    }
    return times;
}

// From the click on a program's button to the page saying it is drawn
// (or, for one the compiler refused, shown): measured inside the page.
// One round: every program once, from a tab of `file` opened for it.
async function switchRound(engine, file) {
    const tab = await openPage(engine, `file://${file}`);
    const names = await tab.evaluate(() =>
        [...document.querySelectorAll('#program-choice input')].map((input) => input.value),
    );
    const times = [];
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
    await tab.close();
    return times;
}

// Each page's times, the pages taking turns round by round.
async function timesToSwitch(engine) {
    const times = new Map(pages.map((file) => [file, []]));
    for (let round = 0; round < switches; round++) {
        for (const file of pages) times.get(file).push(...(await switchRound(engine, file)));
    }
    return times;
}

const label = (file) => (file === page ? 'page' : 'beside');

for (const name of chosenEngines()) {
    const engine = await launchEngine(name);
    console.log(`browser:        ${engine.version} (${engine.executable})`);
    const drawn = await timesToDrawn(engine);
    const switched = await timesToSwitch(engine);
    for (const file of pages) {
        const which = pages.length > 1 ? `${label(file)} `.padEnd(8) : '';
        console.log(`  drawn after:  ${which}${summary(drawn.get(file))} loads`);
        console.log(`  switch:       ${which}${summary(switched.get(file))} choices of a program`);
    }
    await engine.close();
}
