// Claims about the one-file page's experiments, checked in a real browser:
// each opens chosen, its edits marked and what to notice said; what lies
// past the end is drawn apart; a program that does not compile shows the
// compiler's message; ptr is drawn with its arrows; the choice works from
// the keyboard. Each experiment's picture, width and audit are claimed
// with every program's, in page.test.mjs.

import assert from 'node:assert/strict';

import { messageLayout, messageNotCutOff } from './message_layout.mjs';
import { EXPERIMENTS, PROGRAMS } from './programs.mjs';
import { onePageMarkup, readMarkup, runMarkup, traceMarkup } from './read_run_markup.mjs';
import { browserSuite, programUrl } from './suite.mjs';

const suite = browserSuite();
const readPage = (tab) => readMarkup(tab, runMarkup, onePageMarkup, traceMarkup);

// A variable of main's frame, as the trace's picture draws it.
const ofMain = (shown, name) =>
    shown.frames.find((frame) => frame.name === 'main')?.variables.find((variable) => variable.name === name);
const saysK = (shown) => shown.stepText.filter((said) => said.startsWith('k (int) = '));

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

// Each loop that goes round a sixth time, at its test after that round:
// k is 6, the newest line the row for k = 5, about a place past the
// array, and the array still has its five elements, at their addresses.
const PAST_THE_END = [
    {
        name: 'one-past-the-end',
        step: 30,
        status: 'Step 30 of 45, line 32: for (int k = 0; k < 6; k++) {',
        newest: 'ptr + 5 = 0x16014',
    },
    {
        name: 'read-past-the-end',
        step: 42,
        status: 'Step 42 of 45, line 39: for (int k = 0; k < 6; k++) {',
        newest: /^myArray\[5\] = -?\d+$/,
    },
];

suite.test('Browser draws what lies past the end apart from the array, never as an element', async () => {
    for (const { name, step, status, newest } of PAST_THE_END) {
        const tab = await suite.open(programUrl(name, { step }));
        const shown = await readPage(tab);
        assert.equal(shown.status, status, name);
        assert.deepEqual(saysK(shown), ['k (int) = 6'], `${name}: k has gone past the last element`);
        if (newest instanceof RegExp) assert.match(shown.newest, newest, name);
        else assert.equal(shown.newest, newest, name);
        const array = ofMain(shown, 'myArray');
        assert.deepEqual(
            array.cells.map((cell) => cell.address),
            ['0x16000', '0x16004', '0x16008', '0x1600c', '0x16010'],
            `${name}: the array keeps its five elements`,
        );
        assert.ok(!array.cells.some((cell) => cell.pastEnd), `${name}: nothing drawn as a sixth element`);
        assert.ok(
            shown.stepText.includes('myArray (std::int32_t[5]) = {4, 67, 24, 265, 231}'),
            `${name}: the words give five values`,
        );
        assert.deepEqual(tab.errors, [], `${name}: no error on the console`);
        await tab.close();
    }
});

suite.test("Browser shows the compiler's message for a program that does not compile, and no picture", async () => {
    const tab = await suite.open(programUrl('char-265'));
    const shown = await readPage(tab);
    assert.equal(shown.state, 'not-compiled');
    assert.match(shown.compilerMessage ?? '', PROGRAMS['char-265'].refused.page);
    assert.match(shown.problem ?? '', /compiler refused this program/);
    assert.equal(shown.traceShown, false, 'no picture');
    assert.equal(shown.controlsShown, false, 'no steps through a run that never was');
    assert.equal(shown.output, '');
    await tab.close();
});

// At the step named in the link: what ptr holds, in words, and the
// arrow from its box (none: no arrow). Before line 26 has run, ptr is not
// yet set; from then on it holds myArray[0]'s address, through the loop
// that prints ptr + k.
const POINTER_STEPS = [
    { url: programUrl('lesson', { step: 16 }), ptr: 'ptr (std::int32_t*) = not yet set', arrow: false },
    { url: programUrl('lesson', { step: 17 }), ptr: 'ptr (std::int32_t*) = 0x16000 \u2192 myArray[0]', arrow: true },
    { url: programUrl('lesson', { step: 22 }), ptr: 'ptr (std::int32_t*) = 0x16000 \u2192 myArray[0]', arrow: true },
    { url: programUrl('double', { step: 22 }), ptr: 'ptr (double*) = 0x15fd0 \u2192 myArray[0]', arrow: true },
    { url: programUrl('char', { step: 20 }), ptr: 'ptr (char*) = 0x15ff7 \u2192 myArray[0]', arrow: true },
    {
        url: programUrl('one-past-the-end', { step: 29 }),
        ptr: 'ptr (std::int32_t*) = 0x16000 \u2192 myArray[0]',
        arrow: true,
    },
];

suite.test('Browser draws ptr, not yet set before its line runs, then its arrow to myArray[0]', async () => {
    for (const { url, ptr, arrow } of POINTER_STEPS) {
        const fragment = new URL(url).hash;
        const tab = await suite.open(url);
        const shown = await readPage(tab);
        assert.deepEqual(
            shown.stepText.filter((said) => said.startsWith('ptr (')),
            [ptr],
            `${fragment}: ptr in words`,
        );
        const [box] = ofMain(shown, 'ptr').cells;
        const [first] = ofMain(shown, 'myArray').cells;
        assert.deepEqual(
            shown.arrows,
            arrow ? [{ from: 'f0:ptr', to: 'f0:myArray[0]' }] : [],
            `${fragment}: ptr's arrow`,
        );
        assert.equal(first.pointedAt, arrow, `${fragment}: myArray[0] outlined as pointed at`);
        if (arrow) assert.equal(box.value, first.address, `${fragment}: ptr's box holds myArray[0]'s address`);
        else assert.equal(box.value, 'not yet set', fragment);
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
        shown.stepText.slice(2),
        ['myArray (double[5]) = not yet set', 'ptr (double*) = not yet set'],
        "the picture is the new program's",
    );
    assert.equal(shown.hash, '#try=double&step=1', 'a new program opens at its first step');
    assert.equal(shown.status, 'Step 1 of 43, line 9: {');

    const linked = await suite.open(programUrl('char', { step: 3 }));
    const opened = await readPage(linked);
    assert.equal(opened.chosen, 'char');
    assert.equal(
        opened.status,
        'Step 3 of 43, line 14: char myArray[5] = {72, 101, 108, 108, 111};',
        'the link opens at its step',
    );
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

    // A step named for this program: nothing to step, once the page has
    // read the new fragment (its own listener, added as it loaded, hears
    // the change before this one).
    await tab.evaluate(
        () =>
            new Promise((resolve) => {
                window.addEventListener('hashchange', resolve, { once: true });
                window.location.hash = '#try=char-265&step=3';
            }),
    );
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
    assert.equal(shown.output, 'Working With Arrays Part 2\n\n', 'what the lesson had printed by its third step');
    assert.match(shown.status, /^Step 3 of 43, line 14: /);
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
