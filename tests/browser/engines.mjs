// The three engines learners open the page in, behind one interface:
// Chromium (Blink) and Firefox (Gecko) driven by puppeteer-core
// (engine_puppeteer.mjs), WebKit as WebKitGTK through WebKitWebDriver
// (engine_webkit.mjs, webkit_window.py).
//
//   ENGINES                  ['chromium', 'firefox', 'webkit']
//   chosenEngine()           ARRAY_DEMO_ENGINE (set per CTest case), else 'chromium'
//   whyUnavailable(name)     why the engine cannot run here, or null
//   skipReason(name)         for node:test's { skip }: false, or "browser case skipped: <why>"
//   launchEngine(name)       { name, version, executable, open(url, { width, height }) -> tab,
//                            processes() (the pids it started, whose own it started in turn),
//                            close(), and in WebKit renew(): every window closed and a blank
//                            one made, so that no worker of a page navigated away from runs on }
//   openPage(engine, url, viewport = 1280x900)
//                            a tab once the page has set html[data-state]: 10 s at most where
//                            the engine did not go to the address, 2 minutes where it did
//   serve(root)              a web server on 127.0.0.1 for the files under root, uncached
//                            (loopback_server.mjs): { url(relativePath), requests (every
//                            path asked, in order), answers, close() }
//   audit(tab, options)      axe-core's WCAG 2.1 A and AA rules run in the tab: the violations
//
// A tab: evaluate(fn, ...args) runs fn in the page (serialised: it sees
// none of its closure; args and result JSON-able; a promise is awaited);
// inject(source) runs a script's text; press(key) for ArrowRight,
// ArrowLeft, ArrowDown, ArrowUp, Tab, Enter, Space, Escape, Backspace,
// Delete, Home, End or a character, after any of Control+, Shift+, Alt+
// ('Control+Enter'); type(text) types it key by key, a line end as Enter;
// click(selector), once the page has drawn, made sure it reached the
// element (click_watch.mjs); memory(), the bytes the page's own thread holds in
// JavaScript (its heap, the DOM's and its ArrayBuffers'), in Chromium
// only (null in the others);
// screenshot(file) (PNG, after two animation frames); close(). Its errors
// are the page's console errors and uncaught exceptions; in WebKit they are
// kept in the page and brought in by each of the tab's calls. Its requests
// are the URLs the browser says it asked for, in Chromium only (null in
// the others: check loads with serve() there).
//
// Programs are found on PATH, or named by ARRAY_DEMO_CHROMIUM,
// ARRAY_DEMO_FIREFOX, ARRAY_DEMO_WEBKIT_DRIVER, ARRAY_DEMO_XVFB; the npm
// packages in ARRAY_DEMO_NODE_TOOLS (else build/wasm/module/node-tools).

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { env } from 'node:process';

import { chromium, firefox } from './engine_puppeteer.mjs';
import { toolsDir } from './engine_tools.mjs';
import { webkit } from './engine_webkit.mjs';

export { serve } from './loopback_server.mjs';

export const ENGINES = ['chromium', 'firefox', 'webkit'];
const DRIVERS = { chromium, firefox, webkit };

export function chosenEngine() {
    const name = env.ARRAY_DEMO_ENGINE || 'chromium';
    if (!ENGINES.includes(name)) throw new Error(`ARRAY_DEMO_ENGINE=${name}: not one of ${ENGINES.join(', ')}`);
    return name;
}

export function whyUnavailable(name) {
    if (!ENGINES.includes(name)) return `no engine "${name}": one of ${ENGINES.join(', ')}`;
    return DRIVERS[name].whyUnavailable();
}

// For node:test's skip option: false when the engine can run here, else
// the words CTest's SKIP_REGULAR_EXPRESSION looks for, and the reason.
export function skipReason(name) {
    const reason = whyUnavailable(name);
    return reason === null ? false : `browser case skipped: ${reason}`;
}

export async function launchEngine(name) {
    const reason = whyUnavailable(name);
    if (reason !== null) throw new Error(`${name} cannot run here: ${reason}`);
    return DRIVERS[name].launch();
}

// The page's html[data-state] once it is set, or null after `ms`; and the
// address the tab is at, without its fragment.
const stateWithin = (tab, ms) =>
    tab.evaluate(
        (wait) =>
            new Promise((done) => {
                const until = performance.now() + wait;
                (function check() {
                    const { state: now } = document.documentElement.dataset;
                    if (now !== undefined || performance.now() > until) {
                        done({ state: now ?? null, at: location.origin + location.pathname });
                    } else setTimeout(check, 10);
                })();
            }),
        ms,
    );

// How long a page may take to set its data-state: where the engine did
// not go to the address at all (an address too long for it), the first
// wait says so; where it did, the page is slow, and is waited for longer,
// as a machine's two busy cores make WebKit's first script wait (over
// 10 s, beside the pages a case left). Each wait is one script's, which
// WebDriver holds to 30 s.
const WAIT_MS = 10000;
const SLOW_PAGE_WAITS = 11;

export async function openPage(engine, url, viewport = { width: 1280, height: 900 }) {
    const tab = await engine.open(url, viewport);
    let shown = await stateWithin(tab, WAIT_MS);
    const wanted = new URL(url);
    const went = shown.at === wanted.origin + wanted.pathname;
    let waits = 1;
    for (; shown.state === null && went && waits <= SLOW_PAGE_WAITS; waits += 1) {
        shown = await stateWithin(tab, WAIT_MS);
    }
    if (shown.state !== null) return tab;
    // Closed, so that a page still loading takes no time from the next.
    await tab.close();
    const where = went ? '' : `: the tab is at ${shown.at}`;
    throw new Error(`${url}: the page set no data-state within ${(waits * WAIT_MS) / 1000} s (${engine.name})${where}`);
}

export const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

let axeSource = null;

// Runs axe-core in the tab, brought in by the test, never by the page:
// injected through the driver, whose scripts the page's CSP does not
// govern. options: context (what to audit, axe's form; the document unless
// told) and rules (axe's per-rule options, e.g. to turn one off). Returns
// the violations: { id, impact, help, targets (a selector for each node) }.
export async function audit(tab, { context = null, rules = {} } = {}) {
    if (!(await tab.evaluate(() => typeof window.axe?.run === 'function'))) {
        axeSource ??= readFileSync(join(toolsDir(), 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
        await tab.inject(axeSource);
        if (!(await tab.evaluate(() => typeof window.axe?.run === 'function'))) {
            throw new Error('audit: axe-core was injected but window.axe is not there');
        }
    }
    const options = { runOnly: { type: 'tag', values: WCAG_TAGS }, resultTypes: ['violations'], rules };
    return tab.evaluate(
        async (what, how) => {
            const results = await window.axe.run(what ?? document, how);
            return results.violations.map(({ id, impact, help, nodes }) => ({
                id,
                impact,
                help,
                targets: nodes.map((node) => node.target.join(' ')),
            }));
        },
        context,
        options,
    );
}
