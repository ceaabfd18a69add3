// Claims about the page's experiments, checked in a real browser: each is
// its own program, run when chosen and drawn from that run; ptr is drawn
// with its arrows; the array stays one block at every width; every program
// passes the accessibility audit.
//
// Set by CTest: ARRAY_DEMO_ENGINE (chromium, firefox or webkit),
// ARRAY_DEMO_PAGE (the page), ARRAY_DEMO_FIXTURES (the fixtures' pages),
// ARRAY_DEMO_NODE_TOOLS (where puppeteer-core and axe-core are).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { audit, chosenEngine, launchEngine, openPage, skipReason } from './engines.mjs';

const ENGINE = chosenEngine();
// An engine that cannot run here skips every case, saying why.
const skip = skipReason(ENGINE);
const browserTest = (name, body) => test(name, { skip }, body);
const PAGE = process.env.ARRAY_DEMO_PAGE;
const FIXTURES = process.env.ARRAY_DEMO_FIXTURES;
const pageUrl = (fragment = '', file = PAGE) => `file://${file}${fragment}`;

// What the page shows of the run and its picture, read from its document.
function readPicture(tab) {
    return tab.evaluate(() => {
        const textOf = (element) => (element ? element.textContent : null);
        const box = (item) => ({
            address: textOf(item.querySelector('.address')),
            value: textOf(item.querySelector('.value')),
            step: textOf(item.querySelector('.step-marker')),
            bytes: [...item.querySelectorAll('.byte')].map(textOf).join(' '),
            printed: textOf(item.querySelector('.printed')),
            label: textOf(item.querySelector('.past-end-label')),
            said: textOf(item.querySelector('.visually-hidden')),
            passed: item.classList.contains('passed'),
            reached: item.classList.contains('reached'),
        });
        const past = document.querySelector('#memory-map .past-end');
        return {
            state: document.documentElement.dataset.state ?? null,
            program: document.documentElement.dataset.program ?? null,
            chosen: document.querySelector('#program-choice input:checked')?.value ?? null,
            hash: window.location.hash,
            output: document.getElementById('output').textContent,
            problem: document.getElementById('problem').hidden ? null : textOf(document.getElementById('problem')),
            pictureShown: document.getElementById('picture').checkVisibility(),
            controlsShown: document.getElementById('controls').checkVisibility(),
            compilerMessage: document.getElementById('compiler').hidden
                ? null
                : textOf(document.getElementById('compiler-message')),
            notice: textOf(document.getElementById('notice')),
            changedLines: [...document.querySelectorAll('#program-source .source-line')].flatMap((line, i) =>
                line.classList.contains('changed') ? [i + 1] : [],
            ),
            pointer: textOf(document.querySelector('#memory-map .pointer-value')),
            distance: textOf(document.getElementById('pointer-distance')),
            note: textOf(document.querySelector('#memory-map .picture-note')),
            elements: [...document.querySelectorAll('#elements > li')].map(box),
            pastEnd: past ? { ...box(past), inList: past.closest('#elements') !== null } : null,
        };
    });
}

// The rows of one listing in the output, by their fixed text.
function rowsOf(output, prefix) {
    return output
        .split('\n')
        .filter((line) => line.startsWith(prefix))
        .map((line) => line.slice(line.indexOf(' = ') + 3));
}

const steps = (size) => ['', ...Array(4).fill(size === 1 ? '+1 byte' : `+${size} bytes`)];

let engine;
before(async () => {
    if (!skip) engine = await launchEngine(ENGINE);
});
after(async () => {
    await engine?.close();
});

// Each program's picture: the size of its elements, their values as printed
// and their bytes as memory holds them, and what each must show besides.
const DRAWN = [
    {
        program: 'double',
        size: 8,
        changedLines: [14, 26],
        values: ['4', '67', '24', '265', '231'],
        bytes: [
            '00 00 00 00 00 00 10 40',
            '00 00 00 00 00 c0 50 40',
            '00 00 00 00 00 00 38 40',
            '00 00 00 00 00 90 70 40',
            '00 00 00 00 00 e0 6c 40',
        ],
    },
    {
        program: 'char',
        size: 1,
        changedLines: [14, 26],
        values: ['H', 'e', 'l', 'l', 'o'],
        bytes: ['48', '65', '6c', '6c', '6f'],
    },
    {
        program: 'char-without-cast',
        size: 1,
        changedLines: [14, 21, 26],
        values: ['H', 'e', 'l', 'l', 'o'],
        bytes: ['48', '65', '6c', '6c', '6f'],
        printed: ['"Hello"', '"ello"', '"llo"', '"lo"', '"o"'],
    },
    {
        program: 'one-past-the-end',
        size: 4,
        changedLines: [32],
        values: ['4', '67', '24', '265', '231'],
        bytes: ['04 00 00 00', '43 00 00 00', '18 00 00 00', '09 01 00 00', 'e7 00 00 00'],
    },
    {
        program: 'read-past-the-end',
        size: 4,
        changedLines: [39],
        values: ['4', '67', '24', '265', '231'],
        bytes: ['04 00 00 00', '43 00 00 00', '18 00 00 00', '09 01 00 00', 'e7 00 00 00'],
    },
];

browserTest('Browser runs each experiment from its own module and draws it from that run', async () => {
    for (const { program, size, changedLines, values, bytes, printed } of DRAWN) {
        const tab = await openPage(engine, pageUrl(`#try=${program}`));
        const shown = await readPicture(tab);
        assert.equal(shown.state, 'drawn', program);
        assert.equal(shown.chosen, program, `${program} is the chosen program`);
        assert.deepEqual(shown.changedLines, changedLines, `${program}: the lines its edits changed are marked`);
        assert.ok(shown.notice.length > 40, `${program} says what to notice`);

        // The addresses above the boxes are the ones the run printed: the
        // first listing's, or where it printed text, the pointer listing's.
        const pointerRows = rowsOf(shown.output, 'ptr + ');
        assert.deepEqual(
            shown.elements.map((box) => box.address),
            pointerRows.slice(0, 5),
            program,
        );
        const addresses = pointerRows.slice(0, 5).map((address) => Number.parseInt(address, 16));
        addresses.slice(1).forEach((address, k) => assert.equal(address - addresses[k], size, `${program}: the step`));
        assert.deepEqual(
            shown.elements.map((box) => box.step),
            steps(size),
            program,
        );
        assert.deepEqual(
            shown.elements.map((box) => box.value),
            values,
            `${program}: the values as printed`,
        );
        assert.deepEqual(
            shown.elements.map((box) => box.bytes),
            bytes,
            `${program}: the bytes in memory`,
        );
        assert.equal(shown.pointer, pointerRows[0], `${program}: ptr holds the address of element 0`);

        const firstRows = rowsOf(shown.output, '&myArray[');
        if (printed) {
            assert.deepEqual(
                firstRows,
                printed.map((text) => text.slice(1, -1)),
                `${program} prints text, not addresses`,
            );
            assert.deepEqual(
                shown.elements.map((box) => box.printed),
                printed,
                `${program} shows what was printed`,
            );
            assert.match(shown.note, /char pointer, for the start of a piece of text/);
            assert.match(shown.note, /first zero byte/);
            assert.equal(
                shown.pastEnd?.bytes,
                '00',
                `${program}: the zero byte past the array, where the text stopped`,
            );
        } else {
            assert.deepEqual(firstRows, pointerRows.slice(0, 5), `${program}: the two listings agree`);
        }
        await tab.close();
    }
});

browserTest('Browser draws what lies past the end apart from the array, never as an element', async () => {
    const onePast = await openPage(engine, pageUrl('#try=one-past-the-end'));
    let shown = await readPicture(onePast);
    assert.equal(shown.elements.length, 5, 'the array keeps its five elements');
    assert.ok(shown.pastEnd, 'a box past the end is drawn');
    assert.equal(shown.pastEnd.inList, false, 'the box past the end is not an element of the array');
    assert.equal(shown.pastEnd.address, rowsOf(shown.output, 'ptr + ')[5], 'at the address ptr + 5 printed');
    assert.equal(shown.pastEnd.step, '+4 bytes');
    assert.match(
        shown.pastEnd.bytes,
        /^[0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2}$/,
        'the 4 bytes that lie there',
    );
    assert.match(shown.pastEnd.label, /one past the end/);
    assert.match(shown.pastEnd.said, /computing this address is allowed; reading there is not/);
    await onePast.close();

    const readPast = await openPage(engine, pageUrl('#try=read-past-the-end'));
    shown = await readPicture(readPast);
    assert.equal(shown.elements.length, 5);
    assert.equal(shown.pastEnd?.inList, false);
    assert.equal(shown.pastEnd.value, rowsOf(shown.output, 'myArray[')[5], 'the sixth value as the run printed it');
    assert.match(shown.pastEnd.label, /undefined behaviour/);
    assert.match(shown.pastEnd.said, /another build may print anything, or stop/);
    await readPast.close();
});

browserTest("Browser shows the compiler's message for a program that does not compile, and no picture", async () => {
    const tab = await openPage(engine, pageUrl('#try=char-265'));
    const shown = await readPicture(tab);
    assert.equal(shown.state, 'not-compiled');
    assert.match(shown.compilerMessage ?? '', /^main\.cpp:14:\d+: error: .*265.*char/m);
    assert.match(shown.problem ?? '', /compiler refused this program/);
    assert.deepEqual(shown.changedLines, [14, 26]);
    assert.equal(shown.pictureShown, false, 'no picture');
    assert.equal(shown.controlsShown, false, 'no steps through a run that never was');
    assert.equal(shown.output, '');
    await tab.close();
});

// After the step named in the link: which boxes ptr's arrow passes, which
// it reaches, and the distance it is labelled with.
const ARROWS = [
    {
        fragment: '#step=12',
        passed: [],
        reached: 0,
        distance: 'ptr + 0: 0 elements on from ptr, 0 \u00d7 4 bytes = 0 bytes',
    },
    {
        fragment: '#step=14',
        passed: [0, 1],
        reached: 2,
        distance: 'ptr + 2: 2 elements on from ptr, 2 \u00d7 4 bytes = 8 bytes',
    },
    {
        fragment: '#try=double&step=15',
        passed: [0, 1, 2],
        reached: 3,
        distance: 'ptr + 3: 3 elements on from ptr, 3 \u00d7 8 bytes = 24 bytes',
    },
    {
        fragment: '#try=char&step=13',
        passed: [0],
        reached: 1,
        distance: 'ptr + 1: 1 element on from ptr, 1 \u00d7 1 byte = 1 byte',
    },
    {
        fragment: '#try=one-past-the-end&step=17',
        passed: [0, 1, 2, 3, 4],
        reached: 5,
        distance: 'ptr + 5: 5 elements on from ptr, 5 \u00d7 4 bytes = 20 bytes',
    },
    { fragment: '#step=19', passed: [], reached: null, distance: '' },
];

browserTest('Browser draws ptr, and on a pointer row its arrow to the element ptr + k reaches', async () => {
    for (const { fragment, passed, reached, distance } of ARROWS) {
        const tab = await openPage(engine, pageUrl(fragment));
        const shown = await readPicture(tab);
        const boxes = [...shown.elements, ...(shown.pastEnd ? [shown.pastEnd] : [])];
        assert.equal(shown.pointer, rowsOf(shown.output, 'ptr + ')[0] ?? shown.elements[0].address, fragment);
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

browserTest('Browser switches program by the choice, from the keyboard, and keeps steps apart from it', async () => {
    const tab = await openPage(engine, pageUrl('#step=5'));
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
    const shown = await readPicture(tab);
    assert.equal(shown.chosen, 'double');
    assert.equal(shown.state, 'drawn');
    assert.equal(shown.elements[1].step, '+8 bytes', "the picture is the new program's");
    assert.equal(shown.hash, '#try=double&step=23', 'a new program opens on its whole output');

    const linked = await openPage(engine, pageUrl('#try=char&step=3'));
    const opened = await readPicture(linked);
    assert.equal(opened.chosen, 'char');
    assert.equal(opened.output.split('\n').length - 1, 3, 'the link opens at its step');
    await linked.close();
    await tab.close();
});

const PROGRAMS = ['lesson', 'double', 'char', 'char-without-cast', 'one-past-the-end', 'read-past-the-end'];
const fragmentOf = (program) => (program === 'lesson' ? '' : `#try=${program}`);

// The value boxes' rectangles, in the page's pixels.
function boxRectangles(tab) {
    return tab.evaluate(() =>
        [...document.querySelectorAll('#elements > li .value')].map((box) => {
            const { left, right, top, bottom } = box.getBoundingClientRect();
            return { left, right, top, bottom };
        }),
    );
}

// Side by side, each box starts where the one before ends, on the same
// line; as a column, each starts where the one above ends, in the same
// place across. Anything else (boxes wrapped into rows) is not one block.
function layoutOf(boxes) {
    const touches = (a, b) => Math.abs(a - b) <= 3;
    const pairs = boxes.slice(1).map((box, k) => [boxes[k], box]);
    if (pairs.every(([a, b]) => touches(b.left, a.right) && touches(b.top, a.top))) return 'row';
    if (pairs.every(([a, b]) => touches(b.top, a.bottom) && touches(b.left, a.left))) return 'column';
    return 'broken';
}

// A phone is 360 px wide; a 1280 px window at 200% zoom shows 640 px.
browserTest(
    "Browser keeps the array one block of memory at a phone's width, at 200% zoom and on a desktop",
    async () => {
        for (const width of [360, 640, 1280]) {
            for (const program of PROGRAMS) {
                const tab = await openPage(engine, pageUrl(fragmentOf(program)), { width, height: 800 });
                const layout = layoutOf(await boxRectangles(tab));
                assert.notEqual(layout, 'broken', `${program} at ${width} px: the boxes are one block`);
                if (width === 360) assert.equal(layout, 'column', `${program} at 360 px stands as a column`);
                const wide = await tab.evaluate(() => document.documentElement.scrollWidth);
                assert.ok(wide <= width, `${program}: the page is ${wide} px wide in a ${width} px window`);
                if (width === 1280) {
                    const scrolls = await tab.evaluate(() => {
                        const pane = document.querySelector('.source-code');
                        return pane.scrollWidth > pane.clientWidth;
                    });
                    assert.equal(scrolls, false, `${program} at 1280 px: the source's lines show whole`);
                }
                await tab.close();
            }
        }
    },
);

// The lesson's own audit is page.test.mjs's.
browserTest('Browser passes the accessibility audit on every experiment, at desktop and phone widths', async () => {
    for (const program of [...PROGRAMS.slice(1), 'char-265']) {
        for (const width of [1280, 360]) {
            const atStep = program === 'lesson' ? '#step=14' : `#try=${program}&step=14`;
            const tab = await openPage(engine, pageUrl(atStep), { width, height: 800 });
            const violations = await audit(tab);
            assert.deepEqual(violations, [], `${program} at ${width} px`);
            await tab.close();
        }
    }
});

// A char holds one byte, not a letter: a value whose byte is no character
// alone (0xc3, half of the UTF-8 for é) prints as U+FFFD, while memory
// holds the byte itself.
browserTest("Browser shows a char's code from memory, not from what was printed", async () => {
    const tab = await openPage(engine, pageUrl('', `${FIXTURES}/char_bytes.html`));
    const shown = await readPicture(tab);
    assert.equal(shown.state, 'drawn');
    assert.deepEqual(
        shown.elements.map((box) => box.value),
        ['H', 'i', '\ufffd', '\ufffd', '!'],
    );
    assert.deepEqual(
        shown.elements.map((box) => box.bytes),
        ['48', '69', 'c3', 'a9', '21'],
    );
    await tab.close();
});
