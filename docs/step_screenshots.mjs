// Screenshots of the trace's stepping, to look at as a learner would see
// it: in each engine, at a desktop's width and a phone's, a few steps of
// the lesson on the one-file page (its first, one in the first loop, the
// line that sets ptr and the step after it, its last), and on the site the
// lesson's first step and a step inside a call, twice(myArray, 5), opened
// by a #code=...&step=N link. A tool for looking, not a test: it checks
// only that each page drew its step.
//
//     cmake --workflow --preset wasm && node docs/step_screenshots.mjs [folder]
//
// The folder (else /tmp/step-shots) gets, for each view, a shot of the
// source at its marked line and one or more of the memory's picture, named
// <engine>-<width>-<view>-<part>.png. ARRAY_DEMO_ENGINES picks engines
// ("chromium,webkit"; else all three that can run here); ARRAY_DEMO_PAGE,
// ARRAY_DEMO_SITE and ARRAY_DEMO_NODE_TOOLS are as docs/screenshot.mjs and
// the browser cases read them.

import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { argv, env, exit } from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { deflateRawSync } from 'node:zlib';

import { ENGINES, launchEngine, openPage, serve, whyUnavailable } from '../tests/browser/engines.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const page = resolve(env.ARRAY_DEMO_PAGE ?? join(root, 'build', 'wasm', 'array_demo.html'));
const site = resolve(env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site'));
const out = resolve(argv[2] ?? '/tmp/step-shots');
if (env.ARRAY_DEMO_NODE_TOOLS) env.ARRAY_DEMO_NODE_TOOLS = resolve(env.ARRAY_DEMO_NODE_TOOLS);

// WebKit's window lives on a 1920x1200 screen: a view fits within it.
const VIEWPORTS = [
    { width: 1280, height: 1000 },
    { width: 360, height: 780 },
];
// The most shots of one region, a viewport's height apart.
const MAX_PARTS = 4;

// A call into a function of the program's own, with the caller's array
// changing under it.
const TWICE = readFileSync(new URL('../tests/trace/twice.cpp', import.meta.url), 'utf8');
const codeFragment = (source) => `#code=${deflateRawSync(Buffer.from(source, 'utf8')).toString('base64url')}`;

const SITE_DONE = ['drawn', 'failed', 'not-compiled', 'unavailable'];
const pause = (ms) => new Promise((done) => setTimeout(done, ms));

// Until the site has loaded its compiler and finished its first run.
async function siteSettled(tab, ms = 240000) {
    const until = Date.now() + ms;
    for (;;) {
        const { compiler, runs, state } = await tab.evaluate(() => ({ ...document.documentElement.dataset }));
        if (compiler !== 'loading' && Number(runs ?? 0) > 0 && SITE_DONE.includes(state)) return state;
        if (Date.now() > until) throw new Error(`the site did not finish its run within ${ms / 1000} s`);
        await pause(200);
    }
}

// Every step of the run in its text form, with the source's marked line:
// moved to by the slider, as a learner would.
function everyStep(tab) {
    return tab.evaluate(() => {
        const slider = document.getElementById('step-slider');
        const marked = () => {
            const line =
                document.querySelector('#program-source .source-line.current') ??
                document.getElementById('editor')?.shadowRoot?.querySelector('.cm-step-line');
            return line ? line.textContent.trim() : null;
        };
        const steps = [];
        for (let at = 0; at <= Number(slider.max); at++) {
            slider.value = String(at);
            slider.dispatchEvent(new Event('input', { bubbles: true }));
            const text = [...document.querySelectorAll('#step-text li')].map((item) => item.textContent);
            steps.push({ step: at + 1, line: marked(), text: text.join('\n') });
        }
        return steps;
    });
}

// The lesson's steps to look at, found in its text form.
function lessonViews(steps) {
    const first = (test, what) => {
        const found = steps.find(test);
        if (!found) throw new Error(`the lesson's run has no step ${what}`);
        return found.step;
    };
    const ptrLine = first((s) => /std::int32_t\* ptr =/.test(s.line ?? ''), 'at the line that sets ptr');
    return [
        { name: 'step1', step: 1 },
        {
            name: 'loop-k2',
            step: first(
                (s) => /^k \(int\) = 2$/m.test(s.text) && /std::cout/.test(s.line ?? ''),
                'printing with k = 2',
            ),
        },
        { name: 'ptr-line', step: ptrLine },
        { name: 'ptr-set', step: ptrLine + 1 },
        { name: 'last', step: steps.length },
    ];
}

// The step inside twice where two elements are doubled and i is 2.
function twiceStep(steps) {
    const found = steps.find((s) => /^In twice/m.test(s.text) && /^i \(int\) = 2$/m.test(s.text));
    if (!found) throw new Error('the run of twice has no step inside twice with i = 2');
    return found.step;
}

// Shots of the source at its marked line, then of the picture of memory,
// top to bottom, a viewport apart.
async function shoot(tab, viewport, prefix) {
    const files = [];
    const take = async (part) => {
        const file = join(out, `${prefix}-${part}.png`);
        await tab.screenshot(file);
        files.push(file);
    };
    await tab.evaluate(() => {
        const line =
            document.querySelector('#program-source .source-line.current') ??
            document.getElementById('editor')?.shadowRoot?.querySelector('.cm-step-line');
        line?.scrollIntoView({ block: 'center' });
    });
    await take('source');
    // From the step's controls down to the output's heading.
    const height = await tab.evaluate(() => {
        document.getElementById('controls').scrollIntoView({ block: 'start' });
        return document.querySelector('.output-heading').getBoundingClientRect().top;
    });
    const parts = Math.min(MAX_PARTS, Math.max(1, Math.ceil(height / viewport.height)));
    for (let part = 1; part <= parts; part++) {
        if (part > 1) await tab.evaluate((by) => window.scrollBy(0, by), viewport.height - 40);
        await take(`picture${part}`);
    }
    return files;
}

async function checkedTab(tab, what) {
    const { state } = await tab.evaluate(() => ({ ...document.documentElement.dataset }));
    if (state !== 'drawn') throw new Error(`${what}: the page's state is "${state}", not "drawn"`);
    if (tab.errors.length > 0) throw new Error(`${what}: the page logged errors:\n${tab.errors.join('\n')}`);
}

async function onePageShots(engine, viewport, views) {
    const files = [];
    for (const view of views) {
        const tab = await openPage(engine, `${pathToFileURL(page).href}#step=${view.step}`, viewport);
        try {
            await checkedTab(tab, `the page at step ${view.step}`);
            files.push(...(await shoot(tab, viewport, `${engine.name}-${viewport.width}-page-${view.name}`)));
        } finally {
            await tab.close();
        }
    }
    return files;
}

async function siteShots(engine, viewport, server, views) {
    const files = [];
    for (const view of views) {
        const tab = await openPage(engine, server.url('index.html') + view.fragment, viewport);
        try {
            await siteSettled(tab);
            await checkedTab(tab, `the site at ${view.name}`);
            files.push(...(await shoot(tab, viewport, `${engine.name}-${viewport.width}-site-${view.name}`)));
        } finally {
            await tab.close();
        }
    }
    return files;
}

// The steps to open, read once from the first engine's runs.
async function findSteps(engine, server) {
    const lessonTab = await openPage(engine, `${pathToFileURL(page).href}#step=1`, VIEWPORTS[0]);
    const lesson = lessonViews(await everyStep(lessonTab));
    await lessonTab.close();
    const twiceTab = await openPage(engine, server.url('index.html') + codeFragment(TWICE), VIEWPORTS[0]);
    await siteSettled(twiceTab);
    await checkedTab(twiceTab, 'the site running twice');
    const inTwice = twiceStep(await everyStep(twiceTab));
    await twiceTab.close();
    return { lesson, inTwice };
}

for (const [what, path] of [
    ['page', page],
    ['site', site],
]) {
    if (!existsSync(path)) {
        console.error(`step_screenshots.mjs: no ${what} at ${path}; build it first: cmake --workflow --preset wasm`);
        exit(1);
    }
}
const chosen = env.ARRAY_DEMO_ENGINES ? env.ARRAY_DEMO_ENGINES.split(',') : ENGINES;
const engines = chosen.filter((name) => {
    const why = whyUnavailable(name);
    if (why !== null) console.error(`step_screenshots.mjs: ${name} left out: ${why}`);
    return why === null;
});
if (engines.length === 0) {
    console.error('step_screenshots.mjs: no engine can run here');
    exit(1);
}
mkdirSync(out, { recursive: true });

const server = await serve(site);
let failed = false;
try {
    let steps = null;
    for (const name of engines) {
        const engine = await launchEngine(name);
        try {
            steps ??= await findSteps(engine, server);
            const siteViews = [
                { name: 'lesson-step1', fragment: '#step=1' },
                { name: `twice-step${steps.inTwice}`, fragment: `${codeFragment(TWICE)}&step=${steps.inTwice}` },
            ];
            for (const viewport of VIEWPORTS) {
                const files = [
                    ...(await onePageShots(engine, viewport, steps.lesson)),
                    ...(await siteShots(engine, viewport, server, siteViews)),
                ];
                console.log(`${engine.name} ${engine.version}, ${viewport.width}x${viewport.height}:`);
                for (const file of files) console.log(`  ${file}`);
            }
        } catch (error) {
            failed = true;
            console.error(`step_screenshots.mjs: ${name}: ${error.message}`);
        } finally {
            await engine.close();
        }
    }
    if (steps !== null) {
        const lesson = steps.lesson.map(({ name, step }) => `${name} ${step}`).join(', ');
        console.log(`steps: the lesson's ${lesson}; inside twice ${steps.inTwice}`);
    }
} finally {
    await server.close();
}
exit(failed ? 1 : 0);
