// Claims about the one-file page's experiments, checked in a real browser:
// each opens chosen, its edits marked and what to notice said; what lies
// past the end is drawn apart; a program that does not compile shows the
// compiler's message; ptr is drawn with its arrows; the choice works from
// the keyboard. Each experiment's picture, width and audit are claimed
// with every program's, in page.test.mjs.

import assert from 'node:assert/strict';

import { messageLayout, messageNotCutOff } from './message_layout.mjs';
import { EXPERIMENTS, PROGRAMS, stepMarkers } from './programs.mjs';
import { listing, onePageMarkup, readMarkup, runMarkup } from './read_run_markup.mjs';
import { browserSuite, programUrl } from './suite.mjs';

const suite = browserSuite();
const readPage = (tab) => readMarkup(tab, runMarkup, onePageMarkup);

suite.test('Browser opens each experiment by its link: chosen, its edits marked, and what to notice said', async () => {
    for (const name of EXPERIMENTS) {
        const tab = await suite.open(programUrl(name));
        const shown = await readPage(tab);
        assert.equal(shown.state, PROGRAMS[name].refused ? 'not-compiled' : 'drawn', `${name}: ${shown.problem}`);
        assert.equal(shown.chosen, name, `${name} is the chosen program`);
        assert.equal(shown.program, name, `${name} is the program shown`);
        assert.deepEqual(
            shown.changedSource,
            PROGRAMS[name].changed,
            `${name}: the lines its edits changed are marked`,
        );
        assert.ok(shown.notice.length > 40, `${name} says what to notice`);
        await tab.close();
    }
});

suite.test('Browser draws what lies past the end apart from the array, never as an element', async () => {
    const onePast = await suite.open(programUrl('one-past-the-end'));
    let shown = await readPage(onePast);
    assert.equal(shown.elements.length, 5, 'the array keeps its five elements');
    assert.ok(shown.pastEnd, 'a box past the end is drawn');
    assert.equal(shown.pastEnd.inList, false, 'the box past the end is not an element of the array');
    assert.equal(shown.pastEnd.address, listing(shown.output, 'ptr + ')[5], 'at the address ptr + 5 printed');
    assert.equal(shown.pastEnd.step, '+4 bytes');
    assert.match(
        shown.pastEnd.bytes,
        /^[0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2}$/,
        'the 4 bytes that lie there',
    );
    assert.match(shown.pastEnd.label, /one past the end/);
    assert.match(shown.pastEnd.said, /computing this address is allowed; reading there is not/);
    await onePast.close();

    const readPast = await suite.open(programUrl('read-past-the-end'));
    shown = await readPage(readPast);
    assert.equal(shown.elements.length, 5);
    assert.equal(shown.pastEnd?.inList, false);
    assert.equal(shown.pastEnd.value, listing(shown.output, 'myArray[')[5], 'the sixth value as the run printed it');
    assert.match(shown.pastEnd.label, /undefined behaviour/);
    assert.match(shown.pastEnd.said, /another build may print anything, or stop/);
    await readPast.close();
});

suite.test("Browser shows the compiler's message for a program that does not compile, and no picture", async () => {
    const tab = await suite.open(programUrl('char-265'));
    const shown = await readPage(tab);
    assert.equal(shown.state, 'not-compiled');
    assert.match(shown.compilerMessage ?? '', PROGRAMS['char-265'].refused.page);
    assert.match(shown.problem ?? '', /compiler refused this program/);
    assert.equal(shown.pictureShown, false, 'no picture');
    assert.equal(shown.controlsShown, false, 'no steps through a run that never was');
    assert.equal(shown.output, '');
    await tab.close();
});

// After the step named in the link: which boxes ptr's arrow passes, which
// it reaches, and the distance it is labelled with.
const ARROWS = [
    {
        url: programUrl('lesson', { step: 12 }),
        passed: [],
        reached: 0,
        distance: 'ptr + 0: 0 elements on from ptr, 0 \u00d7 4 bytes = 0 bytes',
    },
    {
        url: programUrl('lesson', { step: 14 }),
        passed: [0, 1],
        reached: 2,
        distance: 'ptr + 2: 2 elements on from ptr, 2 \u00d7 4 bytes = 8 bytes',
    },
    {
        url: programUrl('double', { step: 15 }),
        passed: [0, 1, 2],
        reached: 3,
        distance: 'ptr + 3: 3 elements on from ptr, 3 \u00d7 8 bytes = 24 bytes',
    },
    {
        url: programUrl('char', { step: 13 }),
        passed: [0],
        reached: 1,
        distance: 'ptr + 1: 1 element on from ptr, 1 \u00d7 1 byte = 1 byte',
    },
    {
        url: programUrl('one-past-the-end', { step: 17 }),
        passed: [0, 1, 2, 3, 4],
        reached: 5,
        distance: 'ptr + 5: 5 elements on from ptr, 5 \u00d7 4 bytes = 20 bytes',
    },
    { url: programUrl('lesson', { step: 19 }), passed: [], reached: null, distance: '' },
];

suite.test('Browser draws ptr, and on a pointer row its arrow to the element ptr + k reaches', async () => {
    for (const { url, passed, reached, distance } of ARROWS) {
        const fragment = new URL(url).hash;
        const tab = await suite.open(url);
        const shown = await readPage(tab);
        const boxes = [...shown.elements, ...(shown.pastEnd ? [shown.pastEnd] : [])];
        assert.equal(shown.pointer, listing(shown.output, 'ptr + ')[0] ?? shown.elements[0].address, fragment);
        assert.deepEqual(
            boxes.flatMap((box, k) => (box.passed ? [k] : [])),
            passed,
            `${fragment}: the boxes the arrow passes`,
        );
        assert.deepEqual(
            boxes.flatMap((box, k) => (box.reached ? [k] : [])),
            reached === null ? [] : [reached],
            `${fragment}: the box the arrow reaches`,
        );
        assert.equal(shown.distance, distance, fragment);
        await tab.close();
    }
});

suite.test('Browser switches program by the choice, from the keyboard, and keeps steps apart from it', async () => {
    const tab = await suite.open(programUrl('lesson', { step: 5 }));
    for (let i = 0; i < 12 && (await tab.evaluate(() => document.activeElement?.name)) !== 'program'; i++) {
        await tab.press('Tab');
    }
    assert.equal(await tab.evaluate(() => document.activeElement?.value), 'lesson', 'Tab reaches the choice');
    await tab.press('ArrowRight'); // in the choice, the arrow key chooses; it does not step
    await tab.evaluate(
        () =>
            new Promise((resolve) => {
                const done = () =>
                    document.documentElement.dataset.state && document.documentElement.dataset.program === 'double';
                const wait = () => (done() ? resolve() : setTimeout(wait, 10));
                wait();
            }),
    );
    const shown = await readPage(tab);
    assert.equal(shown.chosen, 'double');
    assert.equal(shown.state, 'drawn');
    assert.deepEqual(
        shown.elements.map((box) => box.step),
        stepMarkers(PROGRAMS.double.size),
        "the picture is the new program's",
    );
    assert.equal(shown.hash, '#try=double&step=23', 'a new program opens on its whole output');

    const linked = await suite.open(programUrl('char', { step: 3 }));
    const opened = await readPage(linked);
    assert.equal(opened.chosen, 'char');
    assert.equal(opened.output.split('\n').length - 1, 3, 'the link opens at its step');
    await linked.close();
    await tab.close();
});

// Waits until the page shows `name`, its run drawn or refused.
function shows(tab, name) {
    return tab.evaluate(
        (program) =>
            new Promise((resolve) => {
                const { dataset } = document.documentElement;
                const wait = () => (dataset.state && dataset.program === program ? resolve() : setTimeout(wait, 10));
                wait();
            }),
        name,
    );
}

suite.test('Browser never steps a run it does not show: the refused program has none', async () => {
    const tab = await suite.open(programUrl('lesson'));
    await tab.click('#program-choice input[value="char-265"]');
    await shows(tab, 'char-265');
    const refused = await readPage(tab);
    assert.equal(refused.state, 'not-compiled');

    // Back by keyboard, from the page (in the choice, the arrow keys
    // choose): there is no run of this program to step back in.
    await tab.evaluate(() => document.activeElement?.blur());
    await tab.press('ArrowLeft');
    let shown = await readPage(tab);
    assert.equal(shown.output, '', 'no output of another run');
    assert.equal(shown.status, '', 'no line of another run');
    assert.deepEqual(shown.currentSource, [], 'no line of the source marked');
    assert.equal(shown.hash, '#try=char-265');
    assert.equal(shown.compilerMessage, refused.compilerMessage, "the compiler's message stays");

    // A step named for this program: nothing to step.
    await tab.evaluate(() => {
        window.location.hash = '#try=char-265&step=3';
    });
    await tab.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    shown = await readPage(tab);
    assert.equal(shown.output, '');
    assert.equal(shown.status, '');
    assert.deepEqual(shown.currentSource, []);

    // A step with no program named is the lesson's: the lesson opens there,
    // its own source, output and line together.
    await tab.evaluate(() => {
        window.location.hash = '#step=3';
    });
    await shows(tab, 'lesson');
    shown = await readPage(tab);
    assert.equal(shown.chosen, 'lesson');
    assert.equal(shown.state, 'drawn');
    assert.equal(shown.compilerMessage, null, "no compiler's message under the lesson");
    assert.equal(shown.output.split('\n').length - 1, 3, "the lesson's first three lines");
    assert.match(shown.status, /^Line 3 of 23/);
    assert.deepEqual(shown.changedSource, [], "the lesson's own source");

    // Opened by its link with a step, the refused program steps nothing.
    const linked = await suite.open(programUrl('char-265', { step: 3 }));
    shown = await readPage(linked);
    assert.equal(shown.state, 'not-compiled');
    assert.equal(shown.output, '');
    assert.equal(shown.status, '');
    assert.deepEqual(shown.currentSource, []);
    assert.deepEqual([...tab.errors, ...linked.errors], [], 'no error on the console');
    await linked.close();
    await tab.close();
});

suite.test(
    "Browser keeps the compiler's message whole at a phone's width and a desktop's, its caret line readable",
    async () => {
        for (const width of [360, 1280]) {
            const tab = await suite.open(programUrl('char-265'), { width, height: 800 });
            messageNotCutOff(assert, await tab.evaluate(messageLayout), width, `char-265 at ${width} px`);
            await tab.close();
        }
    },
);
