// Claims about the edit the browser keeps for the learner
// (web/site/kept_edit.js), checked in a real browser: kept across a
// reload and a tab closed at once, as it is typed; a reset undone; kept
// when a link opens over it; and said when the browser cannot keep it.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import {
    LESSON,
    VARIANT,
    afterCompilerLoad,
    answered,
    codeFragment,
    compilerReady,
    edited,
    focusEditor,
    nextOutcome,
    openSite,
    pause,
    replaceInEditor,
    siteTest,
    waitFor,
} from './site_toolkit.mjs';
import { assertAccessible } from './suite.mjs';

// What the browser keeps of the learner's edit (web/site/kept_edit.js).
// Each case starts from a clean storage: the file's engine starts with a
// new profile (puppeteer's, in a temporary folder) or an ephemeral one
// (webkit_window.py), and each case is served on a port of its own, an
// origin no other case has stored anything for (site_toolkit.mjs); each
// case checks that nothing is kept as it opens. Within a case, every tab
// and every reload shares the storage, in all three engines: WebKit's
// ephemeral storage lasts as long as its session, across reloads too.

const KEPT_EDIT = edited('{4, 67, 24, 265, 231}', '{4, 67, 24, 266, 231}');

// What the page says of the kept edit, and what the editor holds.
const readKept = (tab) =>
    answered(
        tab.evaluate(async () => {
            const byId = (id) => document.getElementById(id);
            const { dataset } = document.documentElement;
            // The whole text: CodeMirror draws only the lines in view.
            const { editorSource } = await import(new URL('site/editor.js', document.baseURI).href);
            return {
                kept: dataset.kept ?? null,
                writes: Number(dataset.keptWrites ?? 0),
                said: byId('kept-state').textContent,
                action: byId('kept-action').hidden ? null : byId('kept-action').textContent,
                problem: byId('kept-problem').textContent,
                source: editorSource(byId('editor')),
                notice: byId('notice').textContent,
                hash: window.location.hash,
                // Reset stands beside what is said: in the buttons just above.
                resetBeside: byId('kept').previousElementSibling.contains(byId('reset')),
            };
        }),
        'reading what is kept',
    );

// Once the write after the `writes`th has been made (or has failed).
async function keptWritten(tab, writes, ms = 20000) {
    await waitFor(
        tab,
        'the edit to be written',
        (count) => {
            const { kept, keptWrites } = document.documentElement.dataset;
            return kept !== 'pending' && (Number(keptWrites) > count || ['full', 'refused'].includes(kept));
        },
        writes,
        ms,
    );
    return readKept(tab);
}

// What the page says of the kept edit, and the edit its storage holds,
// read at once, with no wait for a write.
const storedNow = (tab) =>
    answered(
        tab.evaluate(() => ({
            kept: document.documentElement.dataset.kept ?? null,
            stored: JSON.parse(localStorage.getItem('array-demo/edit') ?? 'null')?.source ?? null,
        })),
        'reading the storage',
    );

// Until the editor holds `source`.
async function holding(tab, source, what, ms = 20000) {
    const until = Date.now() + ms;
    for (;;) {
        const { source: held } = await readKept(tab);
        if (held === source) return;
        if (Date.now() > until) assert.equal(held, source, `${what}: not within ${ms / 1000} s`);
        await pause(100);
    }
}

// The page loaded again in the same tab, as the browser's Reload does,
// until the new document (another timeOrigin) has set html[data-state].
async function reload(tab) {
    const before = await answered(
        tab.evaluate(() => performance.timeOrigin),
        'reading the page',
    );
    await answered(
        tab.evaluate(() => {
            setTimeout(() => window.location.reload(), 0);
        }),
        'reloading',
    );
    const until = Date.now() + 30000;
    for (;;) {
        try {
            const now = await tab.evaluate(() =>
                document.documentElement.dataset.state === undefined ? null : performance.timeOrigin,
            );
            if (now !== null && now !== before) return;
        } catch {
            // The page went while it was asked.
        }
        if (Date.now() > until) assert.fail('the page did not load again within 30 s');
        await pause(100);
    }
}

const OWN_EDIT = 'Your own edit, kept in this browser as you type. Reset to the lesson brings back the lesson.';

siteTest('Site keeps an edit across a reload and a tab closed at once, written as it is typed', async () => {
    const tab = await openSite();
    await nextOutcome(tab, 0);
    let kept = await readKept(tab);
    assert.deepEqual([kept.kept, kept.said, kept.action], ['none', '', null], 'nothing is kept as the case opens');

    // Written as it is typed, before the page is left.
    await focusEditor(tab);
    await replaceInEditor(tab, '265', '266');
    kept = await keptWritten(tab, kept.writes);
    assert.equal(kept.kept, 'kept');
    assert.equal(kept.said, OWN_EDIT);
    assert.ok(kept.resetBeside, 'Reset stands beside it');
    await reload(tab);
    await holding(tab, KEPT_EDIT, 'the edit back in the editor');
    kept = await readKept(tab);
    assert.equal(kept.said, 'Your own edit, as this browser kept it. Reset to the lesson brings back the lesson.');
    assert.equal(kept.action, null);
    assert.equal(kept.notice, '', "the lesson's notice is not said of it");

    // Written at each change, nothing left to wait for the page's going:
    // in the storage as soon as the keys are typed, so that a reload at
    // once brings it back, and so does a tab closed at once (Firefox lost
    // an edit typed half a second before its tab closed, when writes waited).
    await focusEditor(tab);
    await replaceInEditor(tab, '231}', '232}');
    const expected = KEPT_EDIT.replace('231}', '232}');
    assert.deepEqual(await storedNow(tab), { kept: 'kept', stored: expected }, 'written as soon as it is typed');
    await reload(tab);
    await holding(tab, expected, 'the edit written as it was typed, back in the editor after a reload at once');

    await focusEditor(tab);
    await replaceInEditor(tab, '232}', '233}');
    await tab.close();
    const again = await openSite();
    await holding(again, expected.replace('232}', '233}'), 'the edit typed as its tab was closed, in a new tab');
    assert.deepEqual(again.errors, [], 'no error on the console');
});

siteTest('Site undoes a reset, by Ctrl+Z in the editor or by Undo reset, and keeps the edit it reset', async () => {
    const tab = await openSite();
    await nextOutcome(tab, 0);
    let kept = await readKept(tab);
    assert.equal(kept.kept, 'none', 'nothing is kept as the case opens');
    await focusEditor(tab);
    await replaceInEditor(tab, '265', '266');
    kept = await keptWritten(tab, kept.writes);

    const RESET = 'The lesson is back, and your edit is kept in this browser: Ctrl+Z in the editor brings it back, or';
    await tab.click('#reset');
    await holding(tab, LESSON, 'the lesson to be in the editor');
    kept = await readKept(tab);
    assert.deepEqual([kept.said, kept.action], [RESET, 'Undo reset']);

    // Ctrl+Z takes the reset back, as one edit.
    await focusEditor(tab);
    await tab.press('Control+z');
    await holding(tab, KEPT_EDIT, 'Ctrl+Z to bring the edit back');
    kept = await keptWritten(tab, kept.writes);
    assert.deepEqual([kept.said, kept.action], [OWN_EDIT, null]);

    // So does Undo reset.
    await tab.click('#reset');
    await holding(tab, LESSON, 'the lesson to be in the editor');
    await tab.click('#kept-action');
    await holding(tab, KEPT_EDIT, 'Undo reset to bring the edit back');
    kept = await readKept(tab);
    assert.deepEqual([kept.said, kept.action], [OWN_EDIT, null]);

    // A reset edit is kept across a reload too, and offered back.
    await tab.click('#reset');
    await holding(tab, LESSON, 'the lesson to be in the editor');
    await reload(tab);
    kept = await readKept(tab);
    await holding(tab, LESSON, 'the lesson, as it was when the page was left');
    kept = await readKept(tab);
    assert.deepEqual([kept.said, kept.action], ['Your own edit is kept in this browser:', 'Bring it back']);
    await tab.click('#kept-action');
    await holding(tab, KEPT_EDIT, 'Bring it back to bring the edit back');
    await reload(tab);
    await holding(tab, KEPT_EDIT, 'the edit brought back, kept');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

siteTest('Site keeps an edit when a link opens over it, says so, and brings it back', async () => {
    const tab = await openSite();
    await nextOutcome(tab, 0);
    let kept = await readKept(tab);
    assert.equal(kept.kept, 'none', 'nothing is kept as the case opens');
    await focusEditor(tab);
    await replaceInEditor(tab, '265', '266');
    await keptWritten(tab, kept.writes);

    // A teacher's link, opened in a tab of its own.
    const fragment = codeFragment(VARIANT);
    const linked = await openSite(fragment);
    await holding(linked, VARIANT, "the link's program to be in the editor");
    kept = await readKept(linked);
    assert.equal(kept.notice, 'The program this link carries. Reset brings back the lesson.');
    assert.deepEqual([kept.said, kept.action], ['Your own edit is kept in this browser:', 'Bring it back']);
    // Once its run is drawn: while a compile is going, the empty output's
    // label is one axe-core reports, whatever is kept. The run waits for
    // this tab's own compiler to load.
    await afterCompilerLoad(linked);
    await nextOutcome(linked, 0);
    await assertAccessible(linked, 'with a kept edit offered back');
    // Still kept, as the tab is loaded again with the link.
    await reload(linked);
    await holding(linked, VARIANT, "the link's program to be in the editor again");
    kept = await readKept(linked);
    assert.deepEqual([kept.said, kept.action], ['Your own edit is kept in this browser:', 'Bring it back']);

    await linked.click('#kept-action');
    await holding(linked, KEPT_EDIT, 'Bring it back to bring the edit back');
    kept = await readKept(linked);
    assert.equal(kept.hash, '', "the link's program is taken out of the address");
    assert.deepEqual([kept.said, kept.action], [OWN_EDIT, null]);
    await reload(linked);
    await holding(linked, KEPT_EDIT, 'the edit brought back, kept');
    assert.deepEqual([...tab.errors, ...linked.errors], [], 'no error on the console');
});

siteTest('Site says when the browser cannot keep an edit, and editing still works', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    let { runs } = await nextOutcome(tab, 0);
    let kept = await readKept(tab);
    assert.equal(kept.kept, 'none', 'nothing is kept as the case opens');

    // The storage full: filled here, a key at a time, to the last byte.
    const filled = await answered(
        tab.evaluate(() => {
            let keys = 0;
            for (let size = 1 << 20; size >= 1;) {
                try {
                    localStorage.setItem(`filler-${keys}`, 'x'.repeat(size));
                    keys += 1;
                } catch {
                    size = Math.floor(size / 2);
                }
            }
            return keys;
        }),
        'filling the storage',
    );
    assert.ok(filled > 0, 'the storage took something before it was full');
    await focusEditor(tab);
    await replaceInEditor(tab, '265', '266');
    kept = await keptWritten(tab, kept.writes);
    assert.equal(kept.kept, 'full');
    assert.equal(
        kept.problem,
        'This browser did not let the page keep your edit: its storage for this site is full. Editing and ' +
            'running still work, but a reload would lose what you typed since.',
    );
    assert.equal(kept.said, 'Your own edit. Reset to the lesson brings back the lesson.');
    await tab.press('Control+Enter');
    let shown = await nextOutcome(tab, runs);
    runs = shown.runs;
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.ok(shown.output.includes('\nmyArray[3] = 266\n'), 'the edit ran');

    // Room again: the next write is made, and the problem is no longer said.
    await answered(
        tab.evaluate((keys) => {
            for (let key = 0; key < keys; key += 1) localStorage.removeItem(`filler-${key}`);
        }, filled),
        'emptying the storage',
    );
    await focusEditor(tab);
    await replaceInEditor(tab, '266', '267');
    kept = await keptWritten(tab, kept.writes);
    assert.deepEqual([kept.kept, kept.problem, kept.said], ['kept', '', OWN_EDIT]);

    // The storage refused, as in private browsing or with site data blocked.
    await answered(
        tab.evaluate(() => {
            Storage.prototype.setItem = () => {
                throw new DOMException('The operation is insecure.', 'SecurityError');
            };
        }),
        'refusing the storage',
    );
    await focusEditor(tab);
    await replaceInEditor(tab, '267', '268');
    kept = await keptWritten(tab, kept.writes);
    assert.equal(kept.kept, 'refused');
    assert.equal(
        kept.problem,
        'This browser does not let the page keep your edit (private browsing, or site data blocked). Editing ' +
            'and running still work, but a reload would lose what you typed.',
    );
    // Reset is still undone, from what the page holds.
    await tab.click('#reset');
    shown = await nextOutcome(tab, runs);
    runs = shown.runs;
    await holding(tab, LESSON, 'the lesson to be in the editor');
    kept = await readKept(tab);
    assert.equal(
        kept.said,
        'The lesson is back, and your edit is kept on this page while it stays open: Ctrl+Z in the editor ' +
            'brings it back, or',
    );
    await tab.click('#kept-action');
    const edit = KEPT_EDIT.replace('266', '268');
    await holding(tab, edit, 'Undo reset to bring the edit back');
    shown = await nextOutcome(tab, runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.ok(shown.output.includes('\nmyArray[3] = 268\n'), 'the edit brought back ran');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});
