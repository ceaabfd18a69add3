// Claims about the links that carry a program (#code=), checked in a real
// browser: one opens and runs its program, and Copy link makes one; a link
// the page cannot read, or one made to harm it, opens the lesson and says
// why; a source over the cap is not compiled, and makes no link; a
// program with CRLF line ends marks the same lines as with LF.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';
import { deflateRawSync, inflateRawSync } from 'node:zlib';

import { MAX_FRAGMENT_LENGTH, MAX_SOURCE_BYTES, describeBytes } from '../../web/lesson/source_limit.js';
import { hostileLinks } from '../site/hostile_links.mjs';
import {
    LESSON,
    VARIANT,
    answered,
    codeFragment,
    compilerReady,
    focusEditor,
    nextOutcome,
    openSite,
    pictureOf,
    readSite,
    readSiteHere,
    replaceInEditor,
    siteTest,
    suite,
    valuesAndBytes,
    waitFor,
} from './site_toolkit.mjs';

siteTest('Site opens and runs the program a #code= link carries, and Copy link gives the link back', async (t) => {
    const fragment = codeFragment(VARIANT);
    const tab = await openSite(fragment);
    if (!(await compilerReady(t, tab))) return;
    let shown = await nextOutcome(tab, 0);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.match(shown.runState, /compiled here/);
    assert.ok(shown.sourceLines.includes('    std::int32_t myArray[5] = {10, 20, 30, 40, 50};'));
    assert.deepEqual(valuesAndBytes(shown), pictureOf('variant'));

    // Each link is checked by Node's own zlib; at least one of them must
    // be of a length that padding would show in.
    const links = [];
    const copyLink = async (source) => {
        await tab.click('#copy-link');
        await waitFor(
            tab,
            'the link to show',
            (old) => {
                const field = document.getElementById('share-link');
                return !document.getElementById('share').hidden && field.value !== old;
            },
            links.at(-1)?.link ?? '',
        );
        const link = (await readSite(tab)).shareLink;
        const url = new URL(link);
        assert.equal(`${url.origin}${url.pathname}`, suite.server.url('index.html'));
        assert.match(url.hash, /^#code=[A-Za-z0-9_-]+$/, 'base64url, without padding');
        const packed = Buffer.from(url.hash.slice('#code='.length), 'base64url');
        assert.equal(inflateRawSync(packed).toString('utf8'), source, 'the link carries the source, deflate-raw');
        links.push({ link, length: packed.length });
        return link;
    };
    await copyLink(VARIANT);

    // An edit, copied.
    await focusEditor(tab);
    await replaceInEditor(tab, '10, 20', '11, 20');
    const edit = await copyLink(VARIANT.replace('10, 20', '11, 20'));

    // Reset takes the link's program out of the address; the lesson's own
    // link is made anew.
    await tab.click('#reset');
    assert.equal(
        await answered(
            tab.evaluate(() => window.location.hash),
            'reading the address',
        ),
        '',
    );
    await copyLink(LESSON);
    assert.ok(
        links.some(({ length }) => length % 3 !== 0),
        `some link is of a length that padding would show in: ${links.map(({ length }) => length).join(', ')}`,
    );

    // The edit's link opens in a tab of its own as it was, and runs.
    const opened = await suite.open(edit);
    // A new tab loads the compiler again before its run, as a second visit does.
    assert.equal(await compilerReady(t, opened), true);
    shown = await nextOutcome(opened, 0);
    assert.deepEqual(valuesAndBytes(shown), pictureOf('variant-11'));
    assert.deepEqual([...tab.errors, ...opened.errors], [], 'no error on the console');
});

// Links that carry no program this page can read: each opens the lesson,
// and says why.
const UNREADABLE = [
    { fragment: '#code=not*base64', why: 'its code is not base64url (letters, digits, "-" and "_", no padding)' },
    {
        fragment: `#code=${Buffer.from('plain text, not compressed').toString('base64url')}`,
        why: 'its code does not unpack as deflate-raw',
    },
    {
        fragment: `#code=${deflateRawSync(Buffer.from([0xff, 0xfe, 0x00])).toString('base64url')}`,
        why: 'what it unpacks to is not UTF-8 text',
    },
];

siteTest("Site says why it cannot read a link's program, and opens the lesson", async () => {
    for (const { fragment, why } of UNREADABLE) {
        const tab = await openSite(fragment);
        const shown = await nextOutcome(tab, 0);
        assert.equal(shown.notice, `The link's program could not be read: ${why}. The editor holds the lesson.`);
        assert.equal(shown.state, 'drawn', `${fragment}: the lesson runs`);
        assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
        assert.deepEqual(tab.errors, [], `${fragment}: no error on the console`);
        await tab.close();
    }
});

// Links made to harm the page (tests/site/hostile_links.mjs): bombs that
// unpack to 10 MB, to the most a link within the bound on its length can
// carry, and to 1 GB; a fragment of 4 MB; code that is not base64url; a
// deflate stream cut short; bytes that are not UTF-8. Each is refused, says
// why, and opens the lesson, whose run is drawn; where the engine says how
// much memory the tab holds (Chromium), it holds little more than the
// lesson's own page. Then, in the same tab, a link that is sound opens and
// runs, and a bomb after it is refused again.
const LESSON_NOTICE =
    'The lesson as src/main.cpp holds it. Change it and run it, or start from one of the experiments, each the ' +
    'lesson with one thing changed.';

siteTest('Site refuses each hostile link, says why, opens the lesson, and stays usable', async (t) => {
    const links = await hostileLinks();
    const lessonTab = await openSite();
    await nextOutcome(lessonTab, 0);
    const lessonMemory = await lessonTab.memory();
    await lessonTab.close();
    const memoryBound = lessonMemory === null ? null : lessonMemory + 32 * 1024 * 1024;

    const refused = async (tab, what, why, before) => {
        const shown = await nextOutcome(tab, before);
        assert.equal(shown.notice, `The link's program could not be read: ${why}. The editor holds the lesson.`, what);
        assert.equal(shown.state, 'drawn', `${what}: the lesson runs: ${shown.problem}`);
        assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'), what);
        assert.match(shown.hash, /^(#step=\d+)?$/, `${what}: the link is taken out of the address, its step left`);
        const memory = await answered(tab.memory(), 'reading the memory');
        if (memory !== null) {
            assert.ok(
                memory < memoryBound,
                `${what}: the tab holds ${describeBytes(memory)}, the lesson's ${describeBytes(lessonMemory)}`,
            );
        }
        assert.deepEqual(tab.errors, [], `${what}: no error on the console`);
        return shown;
    };

    // Where the engine will not go to an address so long (Chromium stops
    // at 2 MiB, Firefox at 1 MiB), the link is pasted into the lesson's
    // tab, as into its address bar; where the engine refuses even that
    // (Firefox), the link never reaches the page, which stays as it was.
    const setHash = (tab, fragment) =>
        answered(
            tab.evaluate((wanted) => {
                try {
                    window.location.hash = wanted;
                    return true;
                } catch {
                    return false;
                }
            }, fragment),
            'setting the address',
        );
    let tab = null;
    for (const { what, fragment, why } of links) {
        await tab?.close();
        // Each link in a window of its own, where the engine makes windows
        // anew (WebKit): one window that loaded the compiler for link after
        // link, on two busy cores, took over a minute for the last compile.
        await suite.engine.renew?.();
        try {
            tab = await openSite(fragment);
            await refused(tab, what, why, 0);
            continue;
        } catch (error) {
            // Not the page's answer, but the engine's, which names the whole address.
            if (error instanceof assert.AssertionError || fragment.length < 1024 * 1024) {
                throw new Error(`${what}: ${String(error.message).slice(0, 300)}`);
            }
        }
        tab = await openSite();
        const { runs } = await nextOutcome(tab, 0);
        if (await setHash(tab, fragment)) await refused(tab, `${what}, pasted in`, why, runs);
        else {
            const shown = await readSite(tab);
            assert.equal(shown.notice, LESSON_NOTICE, `${what}: the engine refused it, and the page is as it was`);
            assert.equal(shown.state, 'drawn');
            assert.deepEqual(tab.errors, [], `${what}: no error on the console`);
        }
    }

    // The last tab, still usable: a sound link pasted into its address,
    // then a bomb.
    if (!(await compilerReady(t, tab))) return;
    let { runs } = await readSite(tab);
    assert.ok(await setHash(tab, codeFragment(VARIANT)));
    const shown = await nextOutcome(tab, runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.equal(shown.notice, 'The program this link carries. Reset brings back the lesson.');
    assert.deepEqual(valuesAndBytes(shown), pictureOf('variant'));
    ({ runs } = shown);
    const [bomb] = links;
    assert.ok(await setHash(tab, bomb.fragment));
    await refused(tab, `${bomb.what}, in the same tab`, bomb.why, runs);
});

// A source of exactly the cap, carried by a link: it opens, runs, and
// Copy link gives it back in a link within the bound on a link's length.
// Of text that packs poorly, so that its link is long (in every engine,
// under the shortest limit on a URL). One byte more, pasted in, is not
// compiled, and Copy link says why it makes no link.
function sourceOfBytes(bytes) {
    let seed = 23;
    const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    let filler = '';
    const room = bytes - Buffer.byteLength(LESSON);
    while (filler.length < room) {
        let line = '// ';
        for (let i = 0; i < 76; i += 1) {
            seed ^= seed << 13; // xorshift32
            seed ^= seed >>> 17;
            seed ^= seed << 5;
            line += letters[(seed >>> 0) % 64];
        }
        filler += `${line}\n`;
    }
    return `${LESSON}${filler.slice(0, room - 1)}\n`;
}

// Drops `line`, `count` times over, into the editor at its start, as a
// learner drags text in from elsewhere: CodeMirror reads the drop event's
// data. (Firefox gives a paste event made by a script no data.) The text is
// made in the page, so that megabytes never travel through the driver.
async function dropIntoEditor(tab, line, count) {
    await answered(
        tab.evaluate(
            (repeated, times) => {
                const content = document.getElementById('editor').shadowRoot.querySelector('.cm-content');
                const data = new DataTransfer();
                data.setData('text/plain', repeated.repeat(times));
                const { left, top } = content.getBoundingClientRect();
                const at = { clientX: left + 1, clientY: top + 1, bubbles: true, cancelable: true };
                content.dispatchEvent(new DragEvent('drop', { dataTransfer: data, ...at }));
            },
            line,
            count,
        ),
        'dropping text in',
    );
}

siteTest('Site compiles no source over the cap, and Copy link says why it makes no link', async (t) => {
    const atCap = sourceOfBytes(MAX_SOURCE_BYTES);
    assert.equal(Buffer.byteLength(atCap), MAX_SOURCE_BYTES);
    const tab = await openSite(codeFragment(atCap));
    if (!(await compilerReady(t, tab))) return;
    let shown = await nextOutcome(tab, 0);
    assert.equal(shown.notice, 'The program this link carries. Reset brings back the lesson.');
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));

    const copied = async () => {
        await tab.click('#copy-link');
        await waitFor(tab, 'Copy link to answer', () => document.getElementById('share-state').textContent !== '');
        const said = await answered(
            tab.evaluate(() => {
                const state = document.getElementById('share-state');
                const answer = { link: document.getElementById('share-link').value, said: state.textContent };
                state.textContent = '';
                return answer;
            }),
            'reading the link',
        );
        return said;
    };
    const { link } = await copied();
    const { hash } = new URL(link);
    assert.ok(hash.length - '#code='.length <= MAX_FRAGMENT_LENGTH, `a link of ${hash.length} characters`);
    assert.equal(inflateRawSync(Buffer.from(hash.slice('#code='.length), 'base64url')).toString('utf8'), atCap);

    // Made 8 MiB, as in the issue, where Firefox failed on it.
    const line = '// a line of a program far too long for the page to compile....\n';
    await dropIntoEditor(tab, line, (8 * 1024 * 1024 - MAX_SOURCE_BYTES) / line.length);
    const size = '8.0 MiB';
    await tab.click('#run');
    shown = await nextOutcome(tab, shown.runs);
    assert.equal(shown.state, 'not-compiled', shown.problem ?? '');
    assert.equal(
        shown.problem,
        `This program was not sent to the compiler: it is ${size}, more than the 256 KiB the page compiles. ` +
            'Make it shorter, or Reset to the lesson.',
    );
    assert.equal(shown.runState, '', 'nothing is compiling');
    assert.deepEqual(await copied(), {
        link: '',
        said: `No link was made: the program is too large for a link: it is ${size}, more than the 256 KiB a link may carry.`,
    });

    // The next action works.
    await tab.click('#reset');
    shown = await nextOutcome(tab, shown.runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// CodeMirror reads "\r\n" as one line end, and its text has "\n": the
// lines of a link's program written with CRLF are marked as with LF.
siteTest('Site marks the same lines for a link whose program has CRLF line ends as for one with LF', async (t) => {
    const marks = {};
    for (const [ends, source] of [
        ['LF', VARIANT],
        ['CRLF', VARIANT.replace(/\n/g, '\r\n')],
    ]) {
        const tab = await openSite(codeFragment(source));
        if (!(await compilerReady(t, tab))) return;
        let shown = await nextOutcome(tab, 0);
        assert.equal(shown.state, 'drawn', `${ends}: ${shown.problem}`);
        assert.deepEqual(valuesAndBytes(shown), pictureOf('variant'), ends);
        await tab.click('#back');
        shown = await readSiteHere(tab);
        marks[ends] = { status: shown.status, marked: shown.currentSource, edited: shown.edited };
        assert.deepEqual(tab.errors, [], `${ends}: no error on the console`);
        await tab.close();
    }
    assert.deepEqual(marks.LF, {
        status: 'Step 42 of 43, line 49: return 0;',
        marked: ['    return 0;'],
        edited: '',
    });
    assert.deepEqual(marks.CRLF, marks.LF, 'CRLF marks as LF does');
});
