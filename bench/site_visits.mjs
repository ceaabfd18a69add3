// What the site's page sends a learner, served from loopback as a static
// host serves it (ETag, Cache-Control: max-age=600, nothing compressed on
// the fly), in each engine that can run here: the bytes a first visit (a
// new profile) is sent, until nothing more comes, and a second visit (a
// new tab, the same browser), with its 304s; then, in Chromium with a new
// profile, the time from navigation to "the compiler is ready" over a link
// of each of RATES Mbit/s (20 unless told) with 40 ms of latency, the
// page and its workers throttled over the DevTools protocol. A
// benchmark: it measures and prints, and asserts nothing.
//
//     cmake --workflow --preset wasm && node bench/site_visits.mjs
//
// ENGINES names the engines of the visits (chromium and firefox unless
// told; ENGINES=none, none of them); ARRAY_DEMO_SITE another built site
// (the one before a change, say). HOST_GZIP=1 serves the site as most
// hosts do (GitHub Pages among them): its text files (.html, .js, .css,
// .json, .svg) gzipped as they are sent.

import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { env, exit } from 'node:process';
import { fileURLToPath } from 'node:url';

import { launchEngine, openPage, serve, whyUnavailable } from '../tests/browser/engines.mjs';
import { chosenEngines } from './chosen_engines.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const site = env.ARRAY_DEMO_SITE ?? join(root, 'build', 'wasm', 'site');
if (!existsSync(join(site, 'index.html'))) {
    console.error(`site_visits.mjs: no site at ${site}; build it first: cmake --workflow --preset wasm`);
    exit(1);
}
const rates = (env.RATES ?? '20').split(',').map(Number);
const TEXT = /\.(html|js|css|json|svg)$/;
const gzip = env.HOST_GZIP === '1' ? (file) => TEXT.test(file) : () => false;
const LATENCY_MS = 40;
// A visit is over once nothing has been sent for this long after "ready":
// the precompiled header may come after it.
const QUIET_MS = 3000;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const mb = (bytes) => `${(bytes / 1e6).toFixed(2)} MB`;

// The time since navigation at which the page said its compiler is ready,
// or null where it said it cannot run.
function readyAfter(tab) {
    return tab.evaluate(
        () =>
            new Promise((resolve) => {
                const check = () => {
                    const { compiler } = document.documentElement.dataset;
                    if (compiler === 'ready') resolve(performance.now());
                    else if (compiler === 'unavailable') resolve(null);
                    else setTimeout(check, 5);
                };
                check();
            }),
    );
}

async function untilQuiet(host) {
    let count = -1;
    while (count !== host.answers.length) {
        count = host.answers.length;
        await pause(QUIET_MS);
    }
}

// What the server sent from its `from`th answer on.
function sentSince(host, from) {
    const answers = host.answers.slice(from);
    const full = answers.filter(({ status }) => status === 200);
    const big = full.filter(({ bytes }) => bytes > 1e6).map(({ path, bytes }) => `${path.slice(1)} ${mb(bytes)}`);
    return (
        `${mb(full.reduce((sum, { bytes }) => sum + bytes, 0))} in ${full.length} responses, ` +
        `${answers.filter(({ status }) => status === 304).length} answered 304` +
        `${big.length > 0 ? `; over 1 MB: ${big.join(', ')}` : ''}`
    );
}

async function visits(name) {
    const host = await serve(site, { cache: { maxAge: 600 }, gzip });
    const engine = await launchEngine(name);
    try {
        console.log(`${engine.version}:`);
        for (const visit of ['first visit', 'second visit']) {
            const from = host.answers.length;
            const tab = await openPage(engine, host.url('index.html'));
            const ready = await readyAfter(tab);
            await untilQuiet(host);
            console.log(
                `  ${visit.padEnd(13)} ready after ${ready === null ? 'never' : `${(ready / 1000).toFixed(2)} s`}; sent ${sentSince(host, from)}`,
            );
            await tab.close();
        }
    } finally {
        await engine.close();
        await host.close();
    }
}

async function throttled(bitsPerSecond) {
    const host = await serve(site, { cache: { maxAge: 600 }, gzip });
    const engine = await launchEngine('chromium');
    try {
        const tab = await openPage(engine, host.url('index.html'), {
            width: 1280,
            height: 900,
            network: { bitsPerSecond, latencyMs: LATENCY_MS },
        });
        const ready = await readyAfter(tab);
        const sent = sentSince(host, 0);
        console.log(
            `  ${bitsPerSecond / 1e6} Mbit/s: ready after ${ready === null ? 'never' : `${(ready / 1000).toFixed(2)} s`}` +
                ` (sent by then: ${sent})`,
        );
        await tab.close();
    } finally {
        await engine.close();
        await host.close();
    }
}

console.log(`site: ${site}`);
if (env.ENGINES !== 'none') for (const name of chosenEngines(['chromium', 'firefox'])) await visits(name);
const why = whyUnavailable('chromium');
if (why === null) {
    console.log(`Chromium, a new profile, throttled (${LATENCY_MS} ms latency):`);
    for (const rate of rates) await throttled(rate * 1e6);
} else console.log(`throttled: not measured: ${why}`);
