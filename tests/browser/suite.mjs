// The harness of every browser test file: the engine ARRAY_DEMO_ENGINE
// names (engines.mjs), launched once before the file's tests and closed
// after them, with a web server on loopback where the file asks for one;
// the test helper, which skips every case with "browser case skipped:
// <why>" where the engine cannot run here (tests/wasm.cmake's
// SKIP_REGULAR_EXPRESSION looks for those words); where the pages are; and
// the accessibility audit's assertion.
//
// CTest runs a test file's cases one after another in one process, so in
// one engine (tests/wasm.cmake). What a case leaves behind must not reach
// the next: each tab a case opened is closed at its end (and WebKit's
// windows made anew, engine_webkit.mjs's renew()), and with
// { serverPerCase: true } each case has a server of its own, on a port of
// its own, so an origin of its own, whose storage no other case has
// touched.
//
//   const suite = browserSuite({ serveRoot, pages, timeout, serverPerCase });
//   suite.test(name, body)        node:test's test, skipped where the engine cannot run
//   suite.engine                  once the suite's `before` has run
//   suite.server                  the file's server, or the case's own with serverPerCase
//   suite.open(url, viewport)     openPage in the suite's engine
//   suite.engine.open(url, viewport)   the engine's own open, without openPage's wait
//
// Set by CTest: ARRAY_DEMO_ENGINE, ARRAY_DEMO_PAGE (the one-file page),
// ARRAY_DEMO_FIXTURES (the fixtures' pages), ARRAY_DEMO_SITE (the site's
// folder), ARRAY_DEMO_NODE_TOOLS (puppeteer-core and axe-core),
// ARRAY_DEMO_LESSON_TEXT (the native suite's expected text).

import assert from 'node:assert/strict';
import { after, afterEach, before, beforeEach, test } from 'node:test';

import { audit, chosenEngine, launchEngine, openPage, serve, skipReason } from './engines.mjs';
import { PROGRAMS } from './programs.mjs';

export const ENGINE = chosenEngine();
// false, or "browser case skipped: <why>".
export const SKIP = skipReason(ENGINE);

export const PAGE = process.env.ARRAY_DEMO_PAGE;
export const FIXTURES = process.env.ARRAY_DEMO_FIXTURES;
export const SITE = process.env.ARRAY_DEMO_SITE;

// `pages`: serve()'s pages, served beside the files under serveRoot.
export function browserSuite({ serveRoot = null, pages = {}, timeout = undefined, serverPerCase = false } = {}) {
    const opened = new Set(); // the tabs the running case has open
    const suite = {
        engine: null,
        server: null,
        test: (name, body) => test(name, { skip: SKIP, timeout }, body),
        open: (url, viewport) => openPage(suite.engine, url, viewport),
    };
    const startServer = async () => {
        if (serveRoot !== null) suite.server = await serve(serveRoot, { pages });
    };
    const stopServer = async () => {
        await suite.server?.close();
        suite.server = null;
    };
    before(async () => {
        if (SKIP) return;
        suite.engine = keepingTabs(await launchEngine(ENGINE), opened);
        if (!serverPerCase) await startServer();
    });
    beforeEach(async () => {
        if (!SKIP && serverPerCase) await startServer();
    });
    afterEach(async () => {
        await closeAll(opened);
        await suite.engine?.renew?.();
        if (serverPerCase) await stopServer();
    });
    after(async () => {
        await suite.engine?.close();
        await stopServer();
    });
    return suite;
}

// The engine, its tabs noted in `opened` as they open and let go of as
// they close.
function keepingTabs(engine, opened) {
    return {
        ...engine,
        open: async (url, viewport) => {
            const tab = await engine.open(url, viewport);
            const close = tab.close.bind(tab);
            opened.add(tab);
            tab.close = () => {
                opened.delete(tab);
                return close();
            };
            return tab;
        },
    };
}

// Every tab a case left open, closed; one that no longer answers (its
// page lost, say) fails no case that has ended.
async function closeAll(opened) {
    for (const tab of [...opened]) {
        try {
            await tab.close();
        } catch {
            // The next case opens tabs of its own.
        }
        opened.delete(tab);
    }
}

export const fileUrl = (file, fragment = '') => `file://${file}${fragment}`;

// Where a program of programs.mjs opens: in the one-file page by its
// fragment, at `step` if given, or its fixture's page.
export function programUrl(name, { step = null } = {}) {
    const { fragment, fixture } = PROGRAMS[name];
    if (fixture !== undefined) return fileUrl(`${FIXTURES}/${fixture}`);
    if (fragment === undefined) throw new Error(`${name} opens in the site only`);
    const parts = [fragment.replace(/^#/, ''), step === null ? '' : `step=${step}`].filter((part) => part !== '');
    return fileUrl(PAGE, parts.length === 0 ? '' : `#${parts.join('&')}`);
}

// axe-core's violations, in words.
export function describeViolations(violations) {
    return violations
        .map(({ id, impact, help, targets }) => `${id} (${impact}): ${help}: ${targets.join(', ')}`)
        .join('; ');
}

// axe-core's WCAG 2.1 A and AA rules find nothing in the tab, and running
// them logs no error.
export async function assertAccessible(tab, where) {
    const violations = await audit(tab);
    assert.deepEqual(violations, [], `${where}: ${describeViolations(violations)}`);
    assert.deepEqual(tab.errors, [], `${where}: the audit logs no error`);
}
