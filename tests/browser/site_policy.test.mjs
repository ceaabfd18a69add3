// Claims about what the site asks of the browser and of its host, checked
// in a real browser: it loads nothing from elsewhere and asks only for its
// own files; it passes an accessibility audit; and it works under the
// Content-Security-Policy HOSTING.md tells a host to send.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { serve } from './engines.mjs';
import {
    answered,
    compilerReady,
    focusEditor,
    nextOutcome,
    openSite,
    pictureOf,
    replaceInEditor,
    siteTest,
    suite,
    valuesAndBytes,
} from './site_toolkit.mjs';
import { SITE, assertAccessible } from './suite.mjs';

// Every request arrives at the server on loopback; in Chromium the browser
// also says what it asked for, from the page and its workers.
siteTest('Site loads nothing from elsewhere, asks only for its own files, and logs no error', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    const { runs } = await nextOutcome(tab, 0);
    await tab.click('#run');
    const shown = await nextOutcome(tab, runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');

    const { server } = suite;
    const origin = new URL(server.url('index.html')).origin;
    const loaded = await answered(
        tab.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name)),
        'reading what the page loaded',
    );
    assert.deepEqual(
        loaded.filter((url) => new URL(url).origin !== origin),
        [],
        'the page loaded nothing from elsewhere',
    );
    if (tab.requests !== null) {
        assert.deepEqual(
            tab.requests.filter((url) => new URL(url).origin !== origin),
            [],
            'the browser asked nothing of elsewhere',
        );
    }
    const missing = server.requests.filter((path) => {
        try {
            readFileSync(join(SITE, decodeURIComponent(new URL(path, origin).pathname)));
            return false;
        } catch {
            return true;
        }
    });
    assert.deepEqual(missing, [], 'every path asked for is a file of the site');
    assert.ok(server.requests.includes('/clang/llvm.core.wasm.br'), 'the compiler came from the site');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// axe-core's WCAG 2.1 A and AA rules, as the page opens (the lesson drawn)
// and after a compile that failed, at a desktop's width and a phone's.
siteTest('Site passes an accessibility audit', async (t) => {
    for (const viewport of [
        { width: 1280, height: 900 },
        { width: 360, height: 740 },
    ]) {
        const tab = await openSite('', viewport);
        let shown = await nextOutcome(tab, 0);
        await assertAccessible(tab, `at ${viewport.width} px as it opens`);
        // The editor, as a screen reader is told of it: its description
        // stands in its own shadow root, where the reference finds it.
        const editor = await answered(
            tab.evaluate(() => {
                const root = document.getElementById('editor').shadowRoot;
                const content = root.querySelector('.cm-content');
                return {
                    role: content.getAttribute('role'),
                    multiline: content.getAttribute('aria-multiline'),
                    label: content.getAttribute('aria-label'),
                    description: root.getElementById(content.getAttribute('aria-describedby'))?.textContent ?? null,
                };
            }),
            'reading the editor',
        );
        assert.deepEqual(editor, {
            role: 'textbox',
            multiline: 'true',
            label: 'main.cpp, the program to compile and run',
            description:
                'Ctrl+Enter runs it too. In the editor, Tab indents: to move on from it, press Escape, then Tab.',
        });
        if (!(await compilerReady(t, tab))) return;

        await focusEditor(tab);
        await replaceInEditor(tab, '[0];', '[0]');
        await tab.click('#run');
        shown = await nextOutcome(tab, shown.runs);
        assert.equal(shown.state, 'not-compiled');
        await assertAccessible(tab, `at ${viewport.width} px after a failed compile`);
        await tab.close();
    }
});

// HOSTING.md's policy, as the header it tells a host to send.
const HOSTS_POLICY = readFileSync(join(SITE, 'README.md'), 'utf8').match(/^Content-Security-Policy: (.+)$/m)[1];

siteTest('Site works under the policy HOSTING.md gives as a header, on every file, its workers too', async (t) => {
    const server = await serve(SITE, { headers: () => ({ 'Content-Security-Policy': HOSTS_POLICY }) });
    try {
        const tab = await suite.open(server.url('index.html'));
        if (!(await compilerReady(t, tab))) return;
        let shown = await nextOutcome(tab, 0);
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        await tab.click('#run');
        shown = await nextOutcome(tab, shown.runs);
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        assert.match(shown.runState, /compiled here/);
        assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
        assert.deepEqual(tab.errors, [], 'no error on the console: the policy refused nothing the site does');
        assert.ok(server.requests.includes('/clang/llvm.core.wasm.br'), 'the compiler came under the policy');
        await tab.close();
    } finally {
        await server.close();
    }
});
