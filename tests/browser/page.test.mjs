// Claims about the one-file page, checked in a real browser, in the engine
// ARRAY_DEMO_ENGINE names (suite.mjs): it shows the program's own run,
// draws each program's array from that run's trace, steps by keyboard,
// loads nothing, shows a failed run as a failure with its steps, says why
// a run without a trace cannot be stepped, and, with
// every program it offers, fits a phone's width and passes an
// accessibility audit. The claims about its experiments alone are
// experiments.test.mjs's.

import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';

import { serve } from './engines.mjs';
import { lessonLines, matchLine } from './lesson_expected.mjs';
import { DRAWN_EXPERIMENTS, EXPERIMENTS, FAILED_RUNS, PROGRAMS, tracedValues } from './programs.mjs';
import { lastStep, listing, onePageMarkup, readMarkup, runMarkup, traceMarkup } from './read_run_markup.mjs';
import { ENGINE, FIXTURES, PAGE, assertAccessible, browserSuite, fileUrl, programUrl } from './suite.mjs';
import { LESSON_LINES, PAGE_LESSON_STEPS, STEPS_LOOKED_AT, readTrace } from './trace_expected.mjs';

const suite = browserSuite();
const readPage = (tab) => readMarkup(tab, runMarkup, onePageMarkup, traceMarkup);
// The page at its run's last step, moved to by the slider: the output whole.
const readPageAtEnd = (tab) => readMarkup(tab, lastStep, runMarkup, onePageMarkup, traceMarkup);

// A variable of main's frame, as the trace's picture draws it.
const ofMain = (shown, name) =>
    shown.frames.find((frame) => frame.name === 'main')?.variables.find((variable) => variable.name === name);
// Where a program's myArray is drawn: in main's frame (f0), or, made
// static, among the variables outside any function (g).
const arrayScope = (name) => (PROGRAMS[name].static ? 'g' : 'f0');
const ofArraysScope = (shown, name) =>
    shown.frames
        .find((frame) => frame.name === (PROGRAMS[name].static ? 'globals' : 'main'))
        ?.variables.find((variable) => variable.name === 'myArray');

suite.test('Browser shows the output exactly as the lesson prints it, by its last step', async () => {
    const tab = await suite.open(programUrl('lesson'));
    const first = await readPage(tab);
    assert.equal(first.state, 'drawn');
    assert.equal(first.status, 'Step 1 of 43, line 9: {', 'it opens at the first step');
    assert.equal(first.output, '', 'before anything is printed');
    const shown = await readPageAtEnd(tab);
    assert.equal(shown.status, 'Step 43 of 43, line 50: }');
    assert.ok(shown.output.endsWith('\n'), 'the output ends with its last line end');
    const lines = shown.output.slice(0, -1).split('\n');
    const expected = lessonLines();
    assert.equal(lines.length, expected.length);
    expected.forEach((line, i) => {
        assert.notEqual(matchLine(line, lines[i]), null, `line ${i + 1} is "${lines[i]}", expected "${line}"`);
    });
});

suite.test(
    "Browser receives the lesson's trace with its run, as Node records it, and the output as it was",
    async () => {
        const tab = await suite.open(programUrl('lesson'));
        const shown = await readPageAtEnd(tab);
        assert.equal(shown.state, 'drawn');
        assert.deepEqual(await tab.evaluate(readTrace, STEPS_LOOKED_AT), {
            steps: 43,
            capped: { steps: false, bytes: false },
            lines: LESSON_LINES,
            states: PAGE_LESSON_STEPS,
        });
        assert.equal(shown.output.length, 479, 'the output, all of which the last step had written');
        assert.deepEqual(tab.errors, [], 'no error on the console');
    },
);

// Every program the page steps by its trace: the lesson, its experiments
// that compile, and the fixtures of learners' edits (the array static, so
// that it lies elsewhere; chars whose bytes are no characters alone), each
// drawn at its last step from its own run. These three lie each somewhere
// else: the picture follows the run's own addresses.
const TRACED = ['lesson', ...DRAWN_EXPERIMENTS, 'static_array', 'char_bytes'];
const ELSEWHERE = ['lesson', 'double', 'static_array'];

// The addresses of the pointer listing, in `output`, each `size` bytes
// after the one before.
function assertPointerRows(output, size, name) {
    const rows = listing(output, 'ptr + ').slice(0, 5);
    const addresses = rows.map((address) => Number.parseInt(address, 16));
    addresses.slice(1).forEach((address, k) => {
        assert.equal(address - addresses[k], size, `${name}: element ${k + 1} lies ${size} bytes after element ${k}`);
    });
    return rows;
}

suite.test(
    "Browser draws each program's picture from its run: its addresses, step, values, and bytes from memory",
    async () => {
        const firstAddresses = new Set();
        for (const name of TRACED) {
            const { size, elements, printed } = PROGRAMS[name];
            const tab = await suite.open(programUrl(name));
            const shown = await readPageAtEnd(tab);
            assert.equal(shown.state, 'drawn', `${name}: ${shown.problem}`);
            const pointerRows = assertPointerRows(shown.output, size, name);
            if (ELSEWHERE.includes(name)) firstAddresses.add(pointerRows[0]);

            // myArray's boxes: every element its type has, no more, at the
            // addresses the run printed, with its values and its bytes.
            const array = ofArraysScope(shown, name);
            const scope = arrayScope(name);
            assert.deepEqual(
                array.cells.map((cell) => cell.place),
                [0, 1, 2, 3, 4].map((k) => `${scope}:myArray[${k}]`),
                `${name}: the five elements of myArray[5]`,
            );
            assert.deepEqual(
                array.cells.map((cell) => cell.address),
                pointerRows,
                `${name}: the addresses printed`,
            );
            assert.deepEqual(
                array.cells.map((cell) => cell.value),
                tracedValues(name),
                `${name}: the values`,
            );
            assert.deepEqual(
                array.cells.map((cell) => cell.bytes),
                elements.map((element) => element.bytes),
                `${name}: the bytes in memory`,
            );
            assert.ok(!array.cells.some((cell) => cell.pastEnd), `${name}: nothing drawn past the end`);

            // ptr holds element 0's address, and its arrow runs there.
            const [ptr] = ofMain(shown, 'ptr').cells;
            assert.deepEqual(
                { value: ptr.value, target: ptr.target },
                { value: pointerRows[0], target: '\u2192 myArray[0]' },
                `${name}: ptr holds the address of element 0`,
            );
            assert.deepEqual(shown.arrows, [{ from: 'f0:ptr', to: `${scope}:myArray[0]` }], `${name}: ptr's arrow`);
            assert.ok(
                shown.stepText.includes(`ptr (${ofMain(shown, 'ptr').type}) = ${pointerRows[0]} \u2192 myArray[0]`),
                `${name}: the words for ptr: ${shown.stepText.join(' / ')}`,
            );

            const firstRows = listing(shown.output, '&myArray[');
            assert.deepEqual(
                firstRows,
                printed ? printed.map((text) => text.slice(1, -1)) : pointerRows,
                printed ? `${name} prints text, not addresses` : `${name}: the two listings agree`,
            );
            await tab.close();
        }

        assert.equal(firstAddresses.size, ELSEWHERE.length, `${ELSEWHERE.join(', ')}: each array lies somewhere else`);
    },
);

// The lesson's steps, from 1, as the page shows each: the status line (the
// step, its line and the line's text, which is the line marked in the
// source), the output's newest line by then (null: nothing printed yet),
// and k as the text form says it (null: no k in scope).
const FIRST_LOOP = 'for (int k = 0; k < 5; k++) {';
const FIRST_PRINT = 'std::cout << "&myArray[" << k << "] = " << static_cast<const void*>(&myArray[k]) << std::endl;';
const LESSON_STEPS_SHOWN = [
    { step: 1, line: 9, text: '{', newest: null, k: null },
    { step: 2, line: 10, text: 'std::cout << "Working With Arrays Part 2\\n\\n";', newest: null, k: null },
    { step: 3, line: 14, text: 'std::int32_t myArray[5] = {4, 67, 24, 265, 231};', newest: '', k: null },
    { step: 5, line: 20, text: FIRST_LOOP, newest: '', k: 0 },
    { step: 6, line: 21, text: FIRST_PRINT, newest: '', k: 0 },
    { step: 7, line: 20, text: FIRST_LOOP, newest: '&myArray[0] = 0x16000', k: 1 },
    { step: 9, line: 20, text: FIRST_LOOP, newest: '&myArray[1] = 0x16004', k: 2 },
    { step: 11, line: 20, text: FIRST_LOOP, newest: '&myArray[2] = 0x16008', k: 3 },
    { step: 13, line: 20, text: FIRST_LOOP, newest: '&myArray[3] = 0x1600c', k: 4 },
    { step: 15, line: 20, text: FIRST_LOOP, newest: '&myArray[4] = 0x16010', k: 5 },
    { step: 16, line: 26, text: 'std::int32_t* ptr = &myArray[0];', newest: '&myArray[4] = 0x16010', k: null },
];

function assertStep(shown, { step, line, text, newest, k }) {
    assert.equal(shown.status, `Step ${step} of 43, line ${line}: ${text}`);
    assert.deepEqual(
        shown.currentSource.map((source) => source.trim()),
        [text],
        `step ${step}: line ${line} is marked`,
    );
    assert.equal(shown.newest, newest, `step ${step}: the output's newest line`);
    assert.deepEqual(
        shown.stepText.filter((said) => said.startsWith('k (int) = ')),
        k === null ? [] : [`k (int) = ${k}`],
        `step ${step}: k`,
    );
    assert.equal(shown.hash, `#step=${step}`);
    assert.deepEqual(shown.slider, { value: step - 1, max: 42, text: `Step ${step} of 43, line ${line}` });
}

suite.test(
    'Browser steps through the trace by keyboard: k changes, Home and End, and opens at the step a link names',
    async () => {
        const tab = await suite.open(programUrl('lesson'));
        let at = 1;
        for (const expected of LESSON_STEPS_SHOWN) {
            for (; at < expected.step; at++) await tab.press('ArrowRight');
            assertStep(await readPage(tab), expected);
        }
        // ptr is set by the step after its line, and its arrow drawn.
        await tab.press('ArrowRight');
        let shown = await readPage(tab);
        assert.ok(
            shown.stepText.includes('ptr (std::int32_t*) = 0x16000 \u2192 myArray[0]'),
            shown.stepText.join(' / '),
        );
        assert.deepEqual(shown.arrows, [{ from: 'f0:ptr', to: 'f0:myArray[0]' }]);

        await tab.press('End');
        shown = await readPage(tab);
        assert.equal(shown.status, 'Step 43 of 43, line 50: }');
        assert.equal(shown.newest, 'myArray[4] = 231');
        await tab.press('ArrowRight'); // past the end: stays at the last step
        await tab.press('ArrowLeft');
        assert.equal((await readPage(tab)).hash, '#step=42');
        await tab.press('Home');
        assertStep(await readPage(tab), LESSON_STEPS_SHOWN[0]);
        await tab.press('ArrowLeft'); // before the first: stays there
        assertStep(await readPage(tab), LESSON_STEPS_SHOWN[0]);

        // The buttons, reached with Tab and pressed with Enter.
        for (let i = 0; i < 10 && (await tab.evaluate(() => document.activeElement.id)) !== 'step'; i++) {
            await tab.press('Tab');
        }
        await tab.press('Enter');
        assertStep(await readPage(tab), LESSON_STEPS_SHOWN[1]);

        // A link's step, from 1; past the last, the last.
        for (const [step, expected] of [
            [7, LESSON_STEPS_SHOWN[5]],
            [15, LESSON_STEPS_SHOWN[9]],
        ]) {
            const linked = await suite.open(programUrl('lesson', { step }));
            assertStep(await readPage(linked), expected);
            await linked.close();
        }
        const past = await suite.open(programUrl('lesson', { step: 500 }));
        shown = await readPage(past);
        assert.equal(shown.status, 'Step 43 of 43, line 50: }');
        assert.deepEqual([...tab.errors, ...past.errors], [], 'no error on the console');
        await past.close();
    },
);

// Loads are seen where they arrive, at a web server on loopback, in every
// engine; in Chromium, from disk too, by the browser's own request events.
suite.test('Browser page loads nothing and logs no error, from disk and from a web server', async () => {
    const server = await serve(dirname(PAGE));
    try {
        const served = server.url(basename(PAGE));
        for (const url of [fileUrl(PAGE), served]) {
            const tab = await suite.open(url);
            assert.equal((await readPage(tab)).state, 'drawn', url);
            if (ENGINE === 'chromium') assert.deepEqual(tab.requests, [url], `${url} requests nothing but itself`);
            assert.deepEqual(tab.errors, [], `${url} logs no error`);
            await tab.close();
        }
        assert.deepEqual(server.requests, [`/${basename(PAGE)}`], `${served} is the only path asked of the server`);
    } finally {
        await server.close();
    }
});

// A pointer listing one element on is no fault of the run: it is drawn
// from its memory, the array where &myArray[k] printed it, and each
// ptr + k printed one element further on.
suite.test('Browser draws a run whose pointer listing is one element on, from its memory', async () => {
    const tab = await suite.open(programUrl('pointer_one_past'));
    const shown = await readPageAtEnd(tab);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.equal(shown.problem, null);
    const elements = listing(shown.output, '&myArray[');
    const pointers = listing(shown.output, 'ptr + ');
    assert.deepEqual(
        pointers.map((address) => Number.parseInt(address, 16) - 4),
        elements.map((address) => Number.parseInt(address, 16)),
        'each ptr + k printed 4 bytes past &myArray[k]',
    );
    const array = ofMain(shown, 'myArray');
    assert.deepEqual(
        array.cells.map((cell) => cell.address),
        elements,
        'the boxes at the addresses &myArray[k] printed',
    );
    assert.deepEqual(
        array.cells.map((cell) => cell.bytes),
        PROGRAMS.pointer_one_past.elements.map((element) => element.bytes),
    );
    assert.deepEqual(shown.arrows, [{ from: 'f0:ptr', to: 'f0:myArray[0]' }], 'ptr still points at element 0');
    assert.deepEqual(tab.errors, [], 'no error on the console');
    await tab.close();
});

suite.test('Browser shows a run that fails as a failure, with its steps up to where it stopped', async () => {
    for (const { fixture, says, errors, steps } of FAILED_RUNS) {
        const tab = await suite.open(fileUrl(`${FIXTURES}/${fixture}`));
        const shown = await readPageAtEnd(tab);
        assert.equal(shown.state, 'failed', fixture);
        assert.match(shown.problem ?? '', says, fixture);
        assert.equal(shown.errors, errors, `${fixture}: its standard error, under the output`);
        assert.equal(shown.traceShown, true, `${fixture}: its steps are there to see`);
        assert.equal(shown.controlsShown, true, `${fixture}: and to step through`);
        assert.equal(shown.slider.max, steps - 1, `${fixture}: ${steps} steps`);
        assert.ok(shown.output.startsWith('Working With Arrays Part 2\n'), `${fixture} still shows what was printed`);
        assert.deepEqual(tab.errors, [], `${fixture} logs no error`);
        await tab.close();
    }
});

// A page whose module has no trace's tables (fixtures: the lesson built
// without the trace): its run shows whole, and the page says why there is
// nothing to step through.
suite.test('Browser shows a run without a trace whole, and says why it cannot be stepped', async () => {
    const tab = await suite.open(fileUrl(`${FIXTURES}/untraced.html`));
    const shown = await readPage(tab);
    assert.equal(shown.state, 'untraced');
    assert.equal(
        shown.problem,
        'This run cannot be stepped: the page holds no trace of it, as its module was built without the trace. ' +
            'Its output is shown whole.',
    );
    const lines = shown.output.slice(0, -1).split('\n');
    const expected = lessonLines();
    assert.equal(lines.length, expected.length, 'the output whole');
    expected.forEach((line, i) => {
        assert.notEqual(matchLine(line, lines[i]), null, `line ${i + 1} is "${lines[i]}", expected "${line}"`);
    });
    assert.equal(shown.traceShown, false, 'no picture');
    assert.equal(shown.controlsShown, false, 'no steps');
    assert.equal(shown.status, '');
    assert.deepEqual(tab.errors, [], 'no error on the console');
    await tab.close();
});

// A copy of the page in `dir` whose table of modules has each entry that
// `damage` names changed by its function (web/pack/packed_modules.js
// says what an entry holds).
function damagedPage(dir, damage) {
    const TABLE = /(<script id="program-modules" type="application\/json">)(.*?)(<\/script>)/s;
    const page = readFileSync(PAGE, 'utf8');
    const table = JSON.parse(page.match(TABLE)[2]);
    for (const [name, change] of Object.entries(damage)) table[name] = change(table[name]);
    const file = join(dir, `damaged-${Object.keys(damage).join('-')}.html`);
    writeFileSync(
        file,
        page.replace(TABLE, (_, open, __, close) => `${open}${JSON.stringify(table)}${close}`),
    );
    return file;
}

const cutInHalf = (entry) => ({ ...entry, data: entry.data.slice(0, 4 * Math.floor(entry.data.length / 8)) });
const oneCharacterChanged = (entry) => {
    const at = Math.floor(entry.data.length / 2);
    return {
        ...entry,
        data: `${entry.data.slice(0, at)}${entry.data[at] === 'A' ? 'B' : 'A'}${entry.data.slice(at + 1)}`,
    };
};

// Each damage to the page's modules, the program opened, and the module
// the page must name as damaged: whatever the engine's gzip says, the page
// says which copy it could not unpack, and runs nothing.
const DAMAGED_MODULES = [
    { what: "the lesson's data cut in half", damage: { lesson: cutInHalf }, program: 'lesson', named: 'lesson' },
    {
        what: "a character of the lesson's data changed",
        damage: { lesson: oneCharacterChanged },
        program: 'lesson',
        named: 'lesson',
    },
    { what: "an experiment's patch cut in half", damage: { char: cutInHalf }, program: 'char', named: 'char' },
    {
        what: "a character of an experiment's patch changed",
        damage: { double: oneCharacterChanged },
        program: 'double',
        named: 'double',
    },
    {
        what: "an experiment's size one more",
        damage: { char: (entry) => ({ ...entry, size: entry.size + 1 }) },
        program: 'char',
        named: 'char',
    },
    {
        what: 'the lesson, for an experiment patched against it',
        damage: { lesson: cutInHalf },
        program: 'double',
        named: 'lesson',
    },
];

suite.test('Browser says a module it holds is damaged, and runs nothing', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'array-demo-damaged-'));
    try {
        for (const { what, damage, program, named } of DAMAGED_MODULES) {
            const tab = await suite.open(fileUrl(damagedPage(dir, damage), PROGRAMS[program].fragment));
            const shown = await readPage(tab);
            assert.equal(shown.state, 'failed', what);
            assert.ok(
                (shown.problem ?? '').startsWith(
                    `The program could not be run here: the copy of the module ${named} in this page is damaged: `,
                ),
                `${what}: the page says "${shown.problem}"`,
            );
            assert.equal(shown.output, '', `${what}: nothing ran`);
            assert.equal(shown.traceShown, false, `${what}: no picture`);
            assert.deepEqual(tab.errors, [], `${what}: the page logs no error`);
            await tab.close();
        }
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
});

// The value boxes of myArray's elements, as the trace's picture draws
// them, in the page's pixels.
function boxRectangles(tab) {
    return tab.evaluate(() =>
        [...document.querySelectorAll('#trace-map .variable[data-name="myArray"] .element .value')].map((box) => {
            const { left, right, top, bottom } = box.getBoundingClientRect();
            return { left, right, top, bottom };
        }),
    );
}

// Side by side, each box starts where the one before ends, on the same
// line; as a column, each stands below the one above, in the same place
// across (with the element's name and bytes between). Anything else
// (boxes wrapped into rows) is not one block.
function layoutOf(boxes) {
    const touches = (a, b) => Math.abs(a - b) <= 3;
    const pairs = boxes.slice(1).map((box, k) => [boxes[k], box]);
    if (pairs.every(([a, b]) => touches(b.left, a.right) && touches(b.top, a.top))) return 'row';
    if (pairs.every(([a, b]) => b.top >= a.bottom - 3 && touches(b.left, a.left))) return 'column';
    return 'broken';
}

// A phone is 360 px wide; a 1280 px window at 200% zoom shows 640 px.
const WIDTHS = [360, 640, 1280];
const DRAWN_PROGRAMS = ['lesson', ...DRAWN_EXPERIMENTS];

suite.test(
    "Browser page fits a phone's width, 200% zoom and a desktop, with every program's array one block of memory",
    async () => {
        for (const width of WIDTHS) {
            for (const name of DRAWN_PROGRAMS) {
                const tab = await suite.open(programUrl(name, { step: 500 }), { width, height: 800 });
                const wide = await tab.evaluate(() => document.documentElement.scrollWidth);
                assert.ok(wide <= width, `${name}: the page is ${wide} px wide in a ${width} px window`);
                const boxes = await boxRectangles(tab);
                assert.equal(boxes.length, 5, `${name} at ${width} px: its five elements drawn`);
                const layout = layoutOf(boxes);
                assert.notEqual(layout, 'broken', `${name} at ${width} px: the boxes are one block`);
                if (width === 360) assert.equal(layout, 'column', `${name} at 360 px stands as a column`);
                if (width === 1280) {
                    const scrolls = await tab.evaluate(() => {
                        const pane = document.querySelector('.source-code');
                        return pane.scrollWidth > pane.clientWidth;
                    });
                    assert.equal(scrolls, false, `${name} at 1280 px: the source's lines show whole`);
                }
                await tab.close();
            }
        }
    },
);

// The page as each program opens (its first step: nothing set yet), and
// the lesson after three steps (the array just set, marked written); each
// experiment at step 20 (in the pointer loop: ptr's arrow drawn, k
// changed), the one that does not compile with the compiler's message.
const AUDITED = [
    { what: 'the lesson as it opens', url: programUrl('lesson'), state: 'drawn' },
    { what: 'the lesson after three steps', url: programUrl('lesson'), steps: 3, state: 'drawn' },
    ...EXPERIMENTS.map((name) => ({
        what: `${name} at step 20`,
        url: programUrl(name, { step: 20 }),
        state: PROGRAMS[name].refused ? 'not-compiled' : 'drawn',
    })),
];

// axe-core's WCAG 2.1 A and AA rules, at a desktop's width and a phone's.
suite.test('Browser passes an accessibility audit with every program, at desktop and phone widths', async () => {
    for (const viewport of [
        { width: 1280, height: 900 },
        { width: 360, height: 740 },
    ]) {
        for (const { what, url, steps = 0, state } of AUDITED) {
            const where = `${what} at ${viewport.width} px`;
            const tab = await suite.open(url, viewport);
            for (let k = 0; k < steps; k++) await tab.press('ArrowRight');
            const shown = await readPage(tab);
            assert.equal(shown.state, state, where);
            if (steps > 0) assert.equal(shown.hash, `#step=${steps + 1}`, where);
            await assertAccessible(tab, where);
            await tab.close();
        }
    }
});

// The page's own work is bounded, whatever the run prints (fixtures:
// picture_bomb.cpp, many_lines.cpp, endless_recursion.cpp): a run that
// prints 2,000 "elements" 16 KiB apart, from memory it took with new, is
// drawn by what its variables are (a pointer to memory that is no
// variable), not by what it printed; half a million lines show; and a
// stack that runs out is said to be the program's.

// Everything the page holds, counted: what a bomb would swell.
const nodeCount = (tab) => tab.evaluate(() => document.getElementsByTagName('*').length);

suite.test('Browser draws a picture bomb within its bound, and a mebibyte step', async () => {
    for (const [fixture, listed] of [
        ['picture_bomb.html', 2000],
        ['mebibyte_step.html', 5],
    ]) {
        const tab = await suite.open(fileUrl(`${FIXTURES}/${fixture}`));
        const shown = await readPageAtEnd(tab);
        assert.equal(shown.state, 'drawn', `${fixture}: ${shown.problem ?? ''}`);
        assert.equal(listing(shown.output, '&myArray[').length, listed, `${fixture}: the run lists them all`);
        const nodes = await nodeCount(tab);
        assert.ok(nodes < 40000, `${fixture}: the page holds ${nodes} elements, not one a byte`);
        await tab.press('ArrowLeft');
        const stepped = await readPage(tab);
        assert.equal(stepped.slider.value, stepped.slider.max - 1, `${fixture}: its steps answer`);
        assert.deepEqual(tab.errors, [], `${fixture}: no error on the console`);
        await tab.close();
    }
});

// The output by each step, whole: half a million blank lines printed by
// one statement, shown once it has run, and gone again a step before.
suite.test('Browser shows half a million lines of output, and steps through them', async () => {
    const tab = await suite.open(fileUrl(`${FIXTURES}/many_lines.html`));
    let shown = await readPageAtEnd(tab);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    const lines = lessonLines().length + 500000;
    const count = (output) => output.length - output.replace(/\n/g, '').length;
    assert.equal(count(shown.output), lines, `${lines} lines`);
    assert.ok(shown.output.startsWith('Working With Arrays Part 2\n'));
    assert.equal(shown.status, 'Step 4 of 4, line 13: return 0;');
    const PRINTS = "Step 3 of 4, line 12: std::cout << std::string(500000, '\\n') << std::flush;";
    for (const [key, status, k] of [
        ['ArrowLeft', PRINTS, lessonLines().length],
        ['ArrowLeft', 'Step 2 of 4, line 11: lesson();', 0],
        ['ArrowRight', PRINTS, lessonLines().length],
        ['End', 'Step 4 of 4, line 13: return 0;', lines],
    ]) {
        await tab.press(key);
        shown = await readPage(tab);
        assert.equal(shown.status, status);
        assert.equal(count(shown.output), k, `after ${key}, ${k} lines show`);
    }
    assert.deepEqual(tab.errors, [], 'no error on the console');
    await tab.close();
});

suite.test(
    "Browser says a stack that runs out is the program's: a function that calls itself without end",
    async () => {
        const tab = await suite.open(fileUrl(`${FIXTURES}/endless_recursion.html`));
        const shown = await readPageAtEnd(tab);
        assert.equal(shown.state, 'failed');
        assert.match(
            shown.problem ?? '',
            /^The program's calls went deeper than the browser's stack allows, so it was stopped \(.+\): a function that calls itself without end, or too deeply, does this\.$/,
        );
        assert.doesNotMatch(shown.problem, /could not be run here|page failed/);
        assert.ok(shown.output.startsWith('Working With Arrays Part 2\n'), 'what it printed before shows');
        assert.equal(shown.traceShown, true, 'its steps, up to where it stopped, are there to step through');
        assert.deepEqual(tab.errors, [], 'no error on the console');
        await tab.close();
    },
);
