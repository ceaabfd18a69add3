// The page's size and speed: the module's size, raw and gzipped, the
// page's size, and the time from navigation to the drawn picture over
// LOADS loads (20 unless told) in headless Chromium. A benchmark: it
// measures and prints, and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/page.mjs
//
// CHROMIUM names the browser (/usr/bin/chromium unless told).

import { readFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { launchBrowser, openPage } from '../tests/browser/browser.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const build = join(root, 'build', 'wasm');
const files = {
    module: join(build, 'module', 'array_demo.wasm'),
    page: join(build, 'array_demo.html'),
    tools: join(build, 'browser-tools', 'node_modules', 'puppeteer-core'),
};
for (const [what, file] of Object.entries(files)) {
    if (!existsSync(file)) {
        console.error(`page.mjs: no ${what} at ${file}; build it first: cmake --workflow --preset wasm`);
        exit(1);
    }
}

const loads = Number(env.LOADS ?? 20);
const kib = (bytes) => `${bytes} B (${(bytes / 1024).toFixed(1)} KiB)`;
const module = readFileSync(files.module);
console.log(`module:         ${kib(module.length)}, gzipped ${kib(gzipSync(module, { level: 9 }).length)}`);
console.log(`page:           ${kib(readFileSync(files.page).length)}`);

const chromium = env.CHROMIUM ?? '/usr/bin/chromium';
const browser = await launchBrowser(chromium, join(build, 'browser-tools'));
console.log(`browser:        ${await browser.version()} (${chromium})`);
const times = [];
for (let i = 0; i < loads; i++) {
    const { page } = await openPage(browser, `file://${files.page}`);
    // performance.mark's time counts from the start of the navigation.
    times.push(await page.evaluate(() => performance.getEntriesByName('array-demo-drawn')[0].startTime));
    await page.close();
}
await browser.close();

times.sort((a, b) => a - b);
const median = (times[(loads - 1) >> 1] + times[loads >> 1]) / 2;
console.log(`drawn after:    median ${median.toFixed(1)} ms over ${loads} loads `
    + `(fastest ${times[0].toFixed(1)} ms, slowest ${times.at(-1).toFixed(1)} ms)`);
