// Takes docs/page.png, the README's picture of the one-file page, from the
// page as built today: "One past the end" at step 30 of its run (the loop's
// test after its sixth round, k = 6, the newest line of the output the one
// about ptr + 5; ptr's arrow to myArray[0]; the loop's line marked, and the
// changed line of the source), in Chromium, 1280 px wide.
//
//     cmake --workflow --preset wasm && node docs/screenshot.mjs
//
// ARRAY_DEMO_PAGE names the page (else build/wasm/array_demo.html) and
// ARRAY_DEMO_NODE_TOOLS the npm install that holds puppeteer-core (else
// build/wasm/module/node-tools); tests/browser/engines.mjs says how
// Chromium is found. The first argument, if any, is where to write the PNG.

import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { argv, env, exit } from 'node:process';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { launchEngine, openPage, whyUnavailable } from '../tests/browser/engines.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const page = resolve(env.ARRAY_DEMO_PAGE ?? join(root, 'build', 'wasm', 'array_demo.html'));
const out = resolve(argv[2] ?? join(root, 'docs', 'page.png'));
const view = '#try=one-past-the-end&step=30';
const viewport = { width: 1280, height: 1180 };
// The engines take the install's folder as a path from anywhere.
if (env.ARRAY_DEMO_NODE_TOOLS) env.ARRAY_DEMO_NODE_TOOLS = resolve(env.ARRAY_DEMO_NODE_TOOLS);

if (!existsSync(page)) {
    console.error(`screenshot.mjs: no page at ${page}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const why = whyUnavailable('chromium');
if (why !== null) {
    console.error(`screenshot.mjs: Chromium cannot run here: ${why}`);
    exit(1);
}

const engine = await launchEngine('chromium');
try {
    const tab = await openPage(engine, `${pathToFileURL(page).href}${view}`, viewport);
    const state = await tab.evaluate(() => document.documentElement.dataset.state);
    if (state !== 'drawn') throw new Error(`the page's state is "${state}", not "drawn"`);
    if (tab.errors.length > 0) throw new Error(`the page logged errors:\n${tab.errors.join('\n')}`);
    await tab.screenshot(out);
    console.log(`${out}: ${engine.name} ${engine.version}, ${viewport.width}x${viewport.height}, ${view}`);
} finally {
    await engine.close();
}
