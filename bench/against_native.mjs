// The site's compiler beside a native one, in one run, in each engine
// (Chromium and Firefox unless told): first a compile and link of the
// lesson alone, in the compile worker (the time compile() tells), ROUNDS
// times (15 unless told); then an edit as a learner makes one, a new value
// in the lesson's array typed into the site's page, from the click on Run
// to the drawn picture, EDITS times (10 unless told). Each is alternated
// with the native compiler (NATIVE, clang++-14 unless told) compiling and
// linking the same source at -O0 without a precompiled header, as
// `clang++ -O0 main.cpp -o main` does, timed from Node around the whole
// process. A benchmark: it measures and prints, and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/against_native.mjs
//
// ARRAY_DEMO_SITE names another built site (e.g. another checkout's).

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';

import { launchEngine, openPage, serve } from '../tests/browser/engines.mjs';
import { compileHarness } from './compile_harness.mjs';
import { chosenEngines } from './chosen_engines.mjs';
import { spread } from './stats.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site');
if (!existsSync(join(site, 'workers', 'compile', 'compile_worker.js'))) {
    console.error(`against_native.mjs: no site at ${site}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const rounds = Number(env.ROUNDS ?? 15);
const edits = Number(env.EDITS ?? 10);
const native = env.NATIVE ?? 'clang++-14';
const lesson = readFileSync(join(root, 'src', 'main.cpp'), 'utf8');
const ARRAY = '{4, 67, 24, 265, 231}';
if (!lesson.includes(ARRAY)) {
    console.error(`against_native.mjs: the lesson no longer holds ${ARRAY}, whose 265 the edits change`);
    exit(1);
}
const withValue = (value) => lesson.replace(ARRAY, `{4, 67, 24, ${value}, 231}`);

// The native compiler on `source`, in a folder of its own: ms.
const scratch = mkdtempSync(join(tmpdir(), 'array-demo-native-'));
function nativeCompile(source) {
    writeFileSync(join(scratch, 'main.cpp'), source);
    const started = performance.now();
    execFileSync(native, ['-O0', 'main.cpp', '-o', 'main'], { cwd: scratch, stdio: 'inherit' });
    return performance.now() - started;
}

const HARNESS = compileHarness('compile worker');

const ms = (value) => `${value.toFixed(0)} ms`;
const described = ({ median, fastest, slowest, count }) =>
    `median ${ms(median)} over ${count} (fastest ${ms(fastest)}, slowest ${ms(slowest)})`;

function report(label, browser, nativeTimes) {
    const [ours, theirs] = [spread(browser), spread(nativeTimes)];
    console.log(`  ${label}`);
    console.log(`    in the browser:  ${described(ours)}`);
    console.log(`    native:          ${described(theirs)}`);
    console.log(`    ratio of medians: ${(ours.median / theirs.median).toFixed(2)}x`);
}

async function compileAlone(engine, server) {
    const tab = await openPage(engine, server.url('harness.html'));
    await tab.evaluate(() => window.bench.ready());
    // A first compile of its own: the engine compiles the compiler's code
    // as it is first used.
    await tab.evaluate((source) => window.bench.compile(source), lesson);
    const browser = [];
    const nativeTimes = [];
    for (let i = 0; i < rounds; i++) {
        nativeTimes.push(nativeCompile(lesson));
        const result = await tab.evaluate((source) => window.bench.compile(source), lesson);
        if (!result.ok || !result.usedPch) throw new Error('the lesson did not compile with the precompiled header');
        browser.push(result.ms);
    }
    await tab.close();
    report('the lesson compiled and linked, alone (compile() in the worker):', browser, nativeTimes);
}

// Waits for the site's page to say its compiler is ready and its first
// run is drawn.
function settled(tab) {
    return tab.evaluate(
        () =>
            new Promise((resolve) => {
                const root = document.documentElement;
                const check = () => {
                    if (root.dataset.compiler === 'unavailable') resolve(root.dataset.compiler);
                    else if (root.dataset.compiler === 'ready' && root.dataset.state === 'drawn') resolve('ready');
                    else setTimeout(check, 5);
                };
                check();
            }),
    );
}

// Finds `from` with the editor's search and types `to` over it, as a
// learner would, reaching the editor by Tab from the button before it.
async function typeOver(tab, from, to) {
    await tab.evaluate(() => document.getElementById('open-starting-point').focus());
    await tab.press('Tab');
    await tab.press('Control+f');
    await tab.type(from);
    await tab.press('Enter');
    await tab.press('Escape');
    await tab.type(to);
}

// From the click on Run to the page's next settled state: { ms, state }.
// A run opens at its first step: that drawing is what is timed.
function runToPicture(tab) {
    return tab.evaluate(
        () =>
            new Promise((resolve) => {
                const root = document.documentElement;
                const start = performance.now();
                const watcher = new MutationObserver(() => {
                    if (['drawn', 'failed', 'not-compiled'].includes(root.dataset.state)) {
                        const ms = performance.now() - start;
                        watcher.disconnect();
                        resolve({ ms, state: root.dataset.state });
                    }
                });
                watcher.observe(root, { attributes: true, attributeFilter: ['data-state'] });
                document.getElementById('run').click();
            }),
    );
}

// Whether the run drawn is the edit's: at its last step, after the time
// is taken, the array holds `value`.
function showsAtLastStep(tab, value) {
    return tab.evaluate(
        (wanted) =>
            new Promise((resolve) => {
                const slider = document.getElementById('step-slider');
                slider.value = slider.max;
                slider.dispatchEvent(new Event('input'));
                requestAnimationFrame(() => resolve(document.body.innerText.includes(`myArray[3] = ${wanted}`)));
            }),
        value,
    );
}

async function editToPicture(engine, server) {
    const tab = await openPage(engine, server.url('index.html'));
    if ((await settled(tab)) !== 'ready') throw new Error('the compiler is unavailable');
    const browser = [];
    const nativeTimes = [];
    let shown = 265;
    for (let i = 0; i < edits; i++) {
        const value = 7001 + i;
        await typeOver(tab, String(shown), String(value));
        shown = value;
        nativeTimes.push(nativeCompile(withValue(value)));
        const run = await runToPicture(tab);
        if (run.state !== 'drawn' || !(await showsAtLastStep(tab, value))) {
            throw new Error(`the edit to ${value} was not drawn: ${run.state}`);
        }
        browser.push(run.ms);
    }
    await tab.close();
    report('an edit (a new value in the array), from Run to its picture:', browser, nativeTimes);
}

console.log(`site: ${resolve(site)}`);
console.log(`native: ${execFileSync(native, ['--version'], { encoding: 'utf8' }).split('\n')[0]} (${native} -O0)`);
const server = await serve(resolve(site), { pages: { '/harness.html': HARNESS } });
try {
    for (const name of chosenEngines(['chromium', 'firefox'])) {
        const engine = await launchEngine(name);
        console.log(`${engine.version}:`);
        try {
            await compileAlone(engine, server);
            await editToPicture(engine, server);
        } catch (error) {
            console.log(`  failed: ${error.message}`);
        }
        await engine.close();
    }
} finally {
    await server.close();
    rmSync(scratch, { recursive: true, force: true });
}
