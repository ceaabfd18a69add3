// Claims about the program's input on the site, in a real browser against
// the site served on loopback: the Input box's text is what the program
// reads; a link carries it (`&in=`, `&eof`); a program that reads past it
// waits, and the page says where and asks for a line, which runs the
// program again to the step where it waited and on; End the input gives it
// end of file there; each step says what the one before read; the box
// is kept across a reload; and the page passes the accessibility audit
// as it asks and as it shows what was read. The runs of the programs are
// tests/trace/input.test.mjs's in Node; here, what the page does with them.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';
import { deflateRawSync } from 'node:zlib';

import {
    codeFragment,
    compilerReady,
    nextOutcome,
    openSite,
    pause,
    readSiteHere,
    siteTest,
    waitFor,
} from './site_toolkit.mjs';
import { assertAccessible } from './suite.mjs';
import { HELLO, SCANF, SUM, TWICE } from '../trace/input_programs.mjs';

// A link to `source` given `text` as its input, ended there where `ended`.
const linkWith = (source, text, ended = false) =>
    `${codeFragment(source)}${text === '' ? '' : `&in=${deflateRawSync(Buffer.from(text, 'utf8')).toString('base64url')}`}${ended ? '&eof' : ''}`;

// What the page shows of the input: the box, whether it ends, what the
// step shown read, the input as read by then, and where the program waits.
const readInput = (tab) =>
    tab.evaluate(() => {
        const byId = (id) => document.getElementById(id);
        return {
            text: byId('input').value,
            ended: byId('input-ends').checked,
            read: byId('input-read-words').textContent,
            marked: byId('input-marks').querySelector('mark')?.textContent ?? null,
            wanted: byId('input-wanted').hidden ? null : byId('input-wanted-words').textContent,
            focus: document.activeElement?.id ?? null,
        };
    });

// Opens `fragment` in the tab that is open, as a link pasted into its
// address bar: the outcome of the run after the `before`th.
async function openHere(tab, fragment, before) {
    await tab.evaluate((hash) => {
        window.location.hash = hash;
    }, fragment);
    return nextOutcome(tab, before);
}

// The page loaded again in the same tab, as the browser's Reload does,
// until the new document (another timeOrigin) has finished a run.
async function reload(tab) {
    const before = await tab.evaluate(() => performance.timeOrigin);
    await tab.evaluate(() => {
        setTimeout(() => window.location.reload(), 0);
    });
    const until = Date.now() + 60000;
    for (;;) {
        try {
            const now = await tab.evaluate(() =>
                document.documentElement.dataset.runs === undefined ? null : performance.timeOrigin,
            );
            if (now !== null && now !== before) return;
        } catch {
            // The page went while it was asked.
        }
        if (Date.now() > until) assert.fail('the page did not load again and run within 60 s');
        await pause(100);
    }
}

// Each program, the input its link carries, and what it must print.
const LINKED = [
    { source: TWICE, text: '21', output: 'A number: twice 21 is 42\n' },
    { source: HELLO, text: 'Ada\n', output: 'Hello, Ada!\n' },
    { source: SUM, text: '1 2 3', ended: true, output: '6\n' },
    { source: SCANF, text: '20 22\n', output: '42\n' },
];

siteTest(
    'Site runs each program with the input its link carries, says at each step what it read, keeps the input across a reload and carries it in Copy link',
    async (t) => {
        const tab = await openSite(linkWith(LINKED[0].source, LINKED[0].text));
        if (!(await compilerReady(t, tab))) return;
        let runs = 0;
        for (const linked of LINKED) {
            const shown =
                runs === 0
                    ? await nextOutcome(tab, 0)
                    : await openHere(tab, linkWith(linked.source, linked.text, linked.ended), runs);
            runs += 1;
            assert.equal(shown.state, 'drawn', shown.problem ?? '');
            assert.equal(shown.output, linked.output);
            const input = await readInput(tab);
            assert.equal(input.text, linked.text, "the box holds the link's input");
            assert.equal(input.ended, linked.ended === true);
            assert.equal(input.wanted, null, 'the program does not wait');
        }

        // The first program again, stepped to the step after its read.
        await openHere(tab, linkWith(TWICE, '21\n'), runs);
        runs += 1;
        await tab.evaluate(() => document.getElementById('step').focus());
        await tab.press('Home');
        for (let k = 0; k < 20 && !(await readInput(tab)).read.startsWith('read'); k++) await tab.press('ArrowRight');
        const shown = await readSiteHere(tab);
        const input = await readInput(tab);
        assert.equal(input.read, 'read: 21');
        assert.equal(input.marked, '21\n', 'the box marks what the step before read');
        assert.ok(shown.stepText.includes('std::cin >> n read "21"'), shown.stepText.join('\n'));
        assert.match(shown.status, /line 8/);

        // Typed into the box, under the lesson (no link in the address),
        // the input comes back with a reload, and Copy link carries it.
        await tab.click('#reset');
        await nextOutcome(tab, runs);
        await tab.evaluate(() => {
            document.getElementById('input').value = '';
            document.getElementById('input').focus();
        });
        await tab.type('7 8');
        await waitFor(tab, 'the input to be kept', () =>
            (localStorage.getItem('array-demo/input') ?? '').includes('7 8'),
        );
        await reload(tab);
        assert.equal((await readInput(tab)).text, '7 8', 'the reload brought the input back');
        await tab.click('#copy-link');
        await waitFor(tab, 'the link to show', () => document.getElementById('share-link').value !== '');
        const link = await tab.evaluate(() => document.getElementById('share-link').value);
        assert.match(new URL(link).hash, /^#code=[A-Za-z0-9_-]+&in=[A-Za-z0-9_-]+$/);
        await tab.close();
    },
);

siteTest(
    'Site asks for input where the program waits: a line typed there runs it on from where it waited, and End the input ends it',
    async (t) => {
        const tab = await openSite(codeFragment(TWICE));
        if (!(await compilerReady(t, tab))) return;
        let shown = await nextOutcome(tab, 0);
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        assert.equal(shown.problem ?? '', '', 'waiting is no failure');
        let input = await readInput(tab);
        assert.equal(input.wanted, 'The program waits for input at line 7.');
        assert.equal(shown.output, 'A number: ');
        await assertAccessible(tab, 'as the program waits for input');

        await tab.evaluate(() => document.getElementById('input-line').focus());
        await tab.type('21');
        await tab.press('Enter');
        // Read at the step it opens at, before the reader moves to the last.
        await waitFor(tab, 'the run again', () => document.documentElement.dataset.runs === '2');
        const here = await readSiteHere(tab);
        assert.match(here.status, /line 7: std::cin >> n;$/, 'it opens at the step where it waited');
        assert.equal((await readInput(tab)).focus, 'step', 'the keyboard goes from the field, gone, to Step');
        shown = await nextOutcome(tab, 1);
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        assert.equal(shown.output, 'A number: twice 21 is 42\n');
        input = await readInput(tab);
        assert.equal(input.text, '21\n', 'Enter added the line and a line end to the input');
        assert.equal(input.wanted, null);

        // From the step where it waited, it goes on.
        await tab.evaluate(() => document.getElementById('step').focus());
        await tab.press('Home');
        for (let k = 0; k < 20 && !(await readInput(tab)).read.startsWith('read'); k++) await tab.press('ArrowRight');
        assert.equal((await readInput(tab)).read, 'read: 21');
        assert.ok((await readSiteHere(tab)).stepText.includes('std::cin >> n read "21"'));
        await assertAccessible(tab, 'with the input as read by a step shown');

        // A loop that reads to the end of its input waits after 1 2 3;
        // End the input ends it there, and it prints its sum.
        shown = await openHere(tab, linkWith(SUM, '1 2 3'), 2);
        input = await readInput(tab);
        assert.equal(input.wanted, 'The program waits for input at line 7.');
        assert.equal(shown.output, '');
        await tab.click('#input-end');
        shown = await nextOutcome(tab, 3);
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        assert.equal(shown.output, '6\n');
        input = await readInput(tab);
        assert.equal(input.ended, true, 'the input now ends');
        assert.equal(input.text, '1 2 3\n', 'after the line end the program was given');
        assert.equal(input.wanted, null);
        assert.notEqual(input.focus, 'input-end', 'the keyboard is not left on a control that went away');
        await tab.close();
    },
);
