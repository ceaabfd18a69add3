// Claims about the trace view (web/step_view/view.js and the model,
// picture, arrows and words beneath it), checked in a real browser, in the
// engine ARRAY_DEMO_ENGINE names: runs recorded in Node with the site's
// compiler, each shown on a test page (trace_view_page.html) through the
// same seam and stepper the pages use, served from the source tree.

import assert from 'node:assert/strict';
import { before, test as nodeTest } from 'node:test';

import { lesson, skipUnlessBuilt, twice, walk } from '../trace/trace_setup.mjs';
import { SOURCE_ROOT, traceViewPages } from './trace_view_pages.mjs';
import { SKIP, assertAccessible, browserSuite } from './suite.mjs';

const WALK = walk();

const TWICE = twice();

const PROGRAMS = { lesson: lesson(), walk: WALK, twice: TWICE };

// Each program's page, served once its run is recorded.
const pages = {};
const suite = browserSuite({ serveRoot: SOURCE_ROOT, pages });

before(async () => {
    if (!skipUnlessBuilt) Object.assign(pages, await traceViewPages(PROGRAMS));
});

// Each case needs the site's compiler, to record its runs, as well as its engine.
const skip = SKIP || (skipUnlessBuilt && `browser case skipped: ${skipUnlessBuilt}`);
const test = (name, body) => nodeTest(name, { skip, timeout: 120000 }, body);

const open = (name, step = null, viewport = undefined) =>
    suite.open(
        suite.server.url(`tests/browser/trace_view/${name}.html`) + (step === null ? '' : `#step=${step}`),
        viewport,
    );

// What the page shows of the step it is at: read in the page.
function readStep(tab) {
    return tab.evaluate(() => {
        const byId = (id) => document.getElementById(id);
        const cellOf = (cell) => ({
            place: cell.dataset.place,
            value: cell.querySelector('.value').textContent,
            changed: cell.classList.contains('changed'),
            pointedAt: cell.classList.contains('pointed-at'),
        });
        const frames = [...byId('trace-map').querySelectorAll('.frame')].map((frame) => ({
            name: frame.dataset.frame,
            innermost: frame.classList.contains('innermost'),
            variables: [...frame.querySelectorAll(':scope > .variables > .variable')].map((variable) => ({
                name: variable.dataset.name,
                cells: [...variable.querySelectorAll('.cell')].map(cellOf),
            })),
        }));
        // Each arrow, whether its head lies on an edge of the box it points
        // at, and the other boxes it runs through (looked at every 2 px
        // along it; a box's own words and bytes are in it).
        const map = byId('trace-map');
        const arrows = [...map.querySelectorAll('.arrow-path')].map((path) => {
            const svg = path.ownerSVGElement.getBoundingClientRect();
            const at = (length) => {
                const point = path.getPointAtLength(length);
                return { x: svg.left + point.x, y: svg.top + point.y };
            };
            const target = map.querySelector(`[data-place="${CSS.escape(path.dataset.to)}"]`);
            const source = map.querySelector(`[data-place="${CSS.escape(path.dataset.from)}"]`);
            const box = target.getBoundingClientRect();
            const { x, y } = at(path.getTotalLength());
            const across = x >= box.left - 1 && x <= box.right + 1;
            const along = y >= box.top - 1 && y <= box.bottom + 1;
            const onEdge =
                (across && (Math.abs(y - box.top) < 2 || Math.abs(y - box.bottom) < 2)) ||
                (along && (Math.abs(x - box.left) < 2 || Math.abs(x - box.right) < 2));
            const others = [...map.querySelectorAll('.cell')].filter((cell) => cell !== source && cell !== target);
            const crosses = new Set();
            for (let length = 0; length < path.getTotalLength(); length += 2) {
                const point = at(length);
                for (const cell of others) {
                    const r = cell.getBoundingClientRect();
                    if (point.x > r.left && point.x < r.right && point.y > r.top && point.y < r.bottom) {
                        crosses.add(cell.dataset.place);
                    }
                }
            }
            return { from: path.dataset.from, to: path.dataset.to, onEdge, crosses: [...crosses] };
        });
        const current = [...document.querySelectorAll('#program-source .source-line.current')];
        const newest = byId('output').querySelector('.output-line.current');
        const slider = byId('step-slider');
        return {
            hash: window.location.hash,
            status: byId('status').textContent,
            text: [...byId('step-text').children].map((item) => item.textContent),
            frames,
            arrows,
            currentLines: current.map(
                (line) => [...document.querySelectorAll('#program-source .source-line')].indexOf(line) + 1,
            ),
            output: byId('output').textContent,
            newest: newest === null ? null : newest.textContent,
            slider: {
                value: Number(slider.value),
                max: Number(slider.max),
                text: slider.getAttribute('aria-valuetext'),
            },
            sliderShown: slider.checkVisibility(),
        };
    });
}

const variable = (shown, frame, name) =>
    shown.frames.find((f) => f.name === frame).variables.find((v) => v.name === name);

test('Trace view steps by keyboard through the first loop: k changes, its line is marked, the output grows', async () => {
    const tab = await open('lesson', 5);
    let shown = await readStep(tab);
    assert.equal(shown.status, 'Step 5 of 43, line 20: for (int k = 0; k < 5; k++) {');
    assert.deepEqual(shown.currentLines, [20]);
    // ptr's declaration is still to come: its box says so, with no value.
    assert.deepEqual(variable(shown, 'main', 'ptr').cells[0], {
        place: 'f0:ptr',
        value: 'not yet set',
        changed: false,
        pointedAt: false,
    });
    const seen = [];
    for (let i = 0; i < 11; i++) {
        shown = await readStep(tab);
        seen.push([shown.currentLines[0], variable(shown, 'main', 'k').cells[0].value]);
        await tab.press('ArrowRight');
    }
    assert.deepEqual(seen, [
        [20, '0'],
        [21, '0'],
        [20, '1'],
        [21, '1'],
        [20, '2'],
        [21, '2'],
        [20, '3'],
        [21, '3'],
        [20, '4'],
        [21, '4'],
        [20, '5'],
    ]);
    // At k's test after its k++, k is marked changed; myArray is not.
    await tab.press('ArrowLeft');
    shown = await readStep(tab);
    assert.equal(shown.hash, '#step=15');
    assert.deepEqual(variable(shown, 'main', 'k').cells[0], {
        place: 'f0:k',
        value: '5',
        changed: true,
        pointedAt: false,
    });
    assert.ok(variable(shown, 'main', 'myArray').cells.every((cell) => !cell.changed));
    assert.equal(shown.newest, '&myArray[4] = 0xffff0\n');
    assert.ok(shown.output.endsWith('&myArray[3] = 0xfffec\n&myArray[4] = 0xffff0\n'), shown.output);
    assert.deepEqual(tab.errors, []);
});

test("Trace view's arrow follows a pointer along the array, to one past the end", async () => {
    const tab = await open('walk', 1);
    const targets = [];
    for (let i = 0; i < 20; i++) {
        const shown = await readStep(tab);
        for (const arrow of shown.arrows) {
            assert.ok(arrow.onEdge, `step ${i + 1}: the arrow to ${arrow.to} ends on its box`);
            assert.deepEqual(arrow.crosses, [], `step ${i + 1}: the arrow to ${arrow.to} crosses no other box`);
            assert.equal(arrow.from, 'f0:p');
        }
        const to = shown.arrows.map((arrow) => arrow.to).join();
        if (to !== targets.at(-1)) targets.push(to);
        await tab.press('ArrowRight');
    }
    assert.deepEqual(targets, [
        '',
        'f0:myArray[0]',
        'f0:myArray[1]',
        'f0:myArray[2]',
        'f0:myArray[3]',
        'f0:myArray[4]',
        'f0:myArray[end]',
        '',
    ]);
});

// At a phone's width the array stands as a column, and a straight arrow
// from a box below it, or from a frame above it, would run through other
// boxes: their values, addresses and bytes struck through.
test("Trace view's arrow goes around the boxes in its way, at 360 px where the array is a column", async () => {
    for (const [name, step, from] of [
        ['lesson', 17, 'f0:ptr'],
        ['twice', 7, 'f1:p'],
    ]) {
        const tab = await open(name, step, { width: 360, height: 800 });
        const shown = await readStep(tab);
        const column = await tab.evaluate(() =>
            document.querySelector('[data-place="f0:myArray"]').classList.contains('column'),
        );
        assert.ok(column, `${name} at step ${step}: myArray stands as a column`);
        assert.deepEqual(shown.arrows, [{ from, to: 'f0:myArray[0]', onEdge: true, crosses: [] }], `${name}`);
        assert.deepEqual(tab.errors, []);
    }
});

test('Trace view goes to the first and last step by Home, End and the slider, and opens #step=N', async () => {
    const tab = await open('lesson', 20);
    let shown = await readStep(tab);
    assert.deepEqual(shown.slider, { value: 19, max: 42, text: 'Step 20 of 43, line 32' });
    assert.equal(shown.sliderShown, true);
    await tab.press('End');
    shown = await readStep(tab);
    assert.deepEqual([shown.hash, shown.currentLines], ['#step=43', [50]]);
    await tab.press('Home');
    shown = await readStep(tab);
    assert.deepEqual([shown.hash, shown.currentLines, shown.output], ['#step=1', [9], '']);
    // Drawn again from that step, not kept from the one before it.
    assert.deepEqual(
        shown.frames[0].variables.map(({ name, cells }) => [name, cells.map((cell) => cell.value)]),
        [
            ['myArray', ['not yet set']],
            ['ptr', ['not yet set']],
        ],
    );
    // The slider, by keyboard: focused, its own keys move it.
    await tab.evaluate(() => document.getElementById('step-slider').focus());
    for (let i = 0; i < 4; i++) await tab.press('ArrowRight');
    shown = await readStep(tab);
    assert.deepEqual([shown.hash, shown.slider.value, shown.currentLines], ['#step=5', 4, [20]]);
    await tab.press('End');
    assert.equal((await readStep(tab)).hash, '#step=43');

    for (const [step, opens] of [
        [1, '#step=1'],
        [17, '#step=17'],
        [43, '#step=43'],
        [500, '#step=43'],
        [0, '#step=1'],
    ]) {
        const linked = await open('lesson', step);
        assert.equal((await readStep(linked)).hash, opens, `#step=${step} opens ${opens}`);
        await linked.close();
    }
});

test('Trace view says each step in words: each frame and variable as name (type) = value', async () => {
    const tab = await open('lesson', 1);
    assert.deepEqual((await readStep(tab)).text, [
        'Step 1 of 43, line 9.',
        'In main, at line 9, the innermost frame:',
        'myArray (std::int32_t[5]) = not yet set',
        'ptr (std::int32_t*) = not yet set',
    ]);
    const inLoop = await open('lesson', 7);
    assert.deepEqual((await readStep(inLoop)).text, [
        'Step 7 of 43, line 20.',
        'Changed since the step before: k.',
        'Written since the step before: k.',
        'Read since the step before: k.',
        'In main, at line 20, the innermost frame:',
        'myArray (std::int32_t[5]) = {4, 67, 24, 265, 231}',
        'ptr (std::int32_t*) = not yet set',
        'k (int) = 1',
    ]);
    const atPtr = await open('lesson', 17);
    assert.deepEqual((await readStep(atPtr)).text, [
        'Step 17 of 43, line 28.',
        // Its first value: written, and not changed, for it held none before.
        'Written since the step before: ptr.',
        'In main, at line 28, the innermost frame:',
        'myArray (std::int32_t[5]) = {4, 67, 24, 265, 231}',
        'ptr (std::int32_t*) = 0xfffe0 \u2192 myArray[0]',
    ]);
    const inside = await open('twice', 7);
    const shown = await readStep(inside);
    assert.deepEqual(shown.text, [
        'Step 7 of 18, line 6.',
        'Changed since the step before: i, myArray.',
        'Written since the step before: i, myArray[0].',
        'Read since the step before: p, i, myArray[0].',
        'In twice, at line 6, the innermost frame:',
        'p (std::int32_t*) = 0xfffe0 \u2192 myArray[0]',
        'n (int) = 5',
        'i (int) = 1',
        'In main, at line 14, waiting for the call it made there:',
        'myArray (std::int32_t[5]) = {8, 67, 24, 265, 231}',
    ]);
    assert.deepEqual(
        shown.frames.map((frame) => [frame.name, frame.innermost]),
        [
            ['twice', true],
            ['main', false],
        ],
    );
    assert.deepEqual(
        variable(shown, 'main', 'myArray').cells.map((cell) => cell.changed),
        [true, false, false, false, false],
    );
    assert.deepEqual(shown.arrows, [{ from: 'f1:p', to: 'f0:myArray[0]', onEdge: true, crosses: [] }]);

    // Its "8\n" stays in the stream's buffer until the program exits, after
    // its last step: that step shows it all the same.
    const last = await readStep(await open('twice', 18));
    assert.deepEqual([last.text[0], last.output], ['Step 18 of 18, line 16.', '8\n']);
});

test('Trace view passes an accessibility audit at 1280 and 360 px, and after stepping', async () => {
    for (const viewport of [
        { width: 1280, height: 900 },
        { width: 360, height: 800 },
    ]) {
        for (const [name, step] of [
            ['lesson', 1],
            ['lesson', 17],
            ['twice', 7],
        ]) {
            const tab = await open(name, step, viewport);
            await assertAccessible(tab, `${name} at step ${step}, ${viewport.width} px`);
            await tab.press('ArrowRight');
            await assertAccessible(tab, `${name} at step ${step + 1}, ${viewport.width} px`);
            const overflow = await tab.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
            assert.ok(overflow <= 0, `${name} at ${viewport.width} px: the page is ${overflow} px too wide`);
            await tab.close();
        }
    }
});
