// Claims about the trace view's drawing of programs that would make a
// step unbounded or its boxes ambiguous (tests/trace/unusual_programs.mjs),
// in the engine ARRAY_DEMO_ENGINE names: each recorded in Node with the
// site's compiler and shown on the trace view's test page, its heaviest
// step drawn within the step's boxes and arrows, saying what it left out;
// a shadowed x, each x its own box, arrow and change; bit-fields
// drawn with their bits, a variable the reader leaves out said; two
// variable-length arrays of their length with arrows into them; a union
// framed and said, enumerations by their enumerators, pointers to
// functions by their functions; and linked nodes named before their
// struct, with their arrows, beside globals the linker left out. How long these
// steps take to draw is bench/trace_bounds.mjs's (docs/measured.md).

import assert from 'node:assert/strict';
import { before, test as nodeTest } from 'node:test';

import { skipUnlessBuilt } from '../trace/trace_setup.mjs';
import {
    CHAR_ARRAYS,
    DEEP_POINTERS,
    DWARF_KINDS,
    LINKED_NODES,
    NAMED_VALUES,
    POINTER_ARRAYS,
    SHADOWED,
    VARIABLE_LENGTH,
    WIDE_STRUCT,
} from '../trace/unusual_programs.mjs';
import { SOURCE_ROOT, traceViewPages } from './trace_view_pages.mjs';
import { SKIP, browserSuite } from './suite.mjs';

const PROGRAMS = {
    POINTER_ARRAYS,
    DEEP_POINTERS,
    CHAR_ARRAYS,
    WIDE_STRUCT,
    SHADOWED,
    DWARF_KINDS,
    VARIABLE_LENGTH,
    NAMED_VALUES,
    LINKED_NODES,
};

const pages = {};
const suite = browserSuite({ serveRoot: SOURCE_ROOT, pages });

before(async () => {
    if (!skipUnlessBuilt) Object.assign(pages, await traceViewPages(PROGRAMS));
});

const skip = SKIP || (skipUnlessBuilt && `browser case skipped: ${skipUnlessBuilt}`);
const test = (name, body) => nodeTest(name, { skip, timeout: 180000 }, body);

// What the page draws at its step: its boxes, what each list left out,
// the step's note, and each arrow, with whether its head lies on an edge
// of the box it points at; and the value in the box of each of `places`.
function readDrawing(places) {
    const map = document.getElementById('trace-map');
    const arrows = [...map.querySelectorAll('.arrow-path')].map((path) => {
        const svg = path.ownerSVGElement.getBoundingClientRect();
        const end = path.getPointAtLength(path.getTotalLength());
        const [x, y] = [svg.left + end.x, svg.top + end.y];
        const box = map.querySelector(`[data-place="${CSS.escape(path.dataset.to)}"]`).getBoundingClientRect();
        const across = x >= box.left - 1 && x <= box.right + 1;
        const along = y >= box.top - 1 && y <= box.bottom + 1;
        const onEdge =
            (across && (Math.abs(y - box.top) < 2 || Math.abs(y - box.bottom) < 2)) ||
            (along && (Math.abs(x - box.left) < 2 || Math.abs(x - box.right) < 2));
        return { from: path.dataset.from, to: path.dataset.to, onEdge };
    });
    const cells = [...map.querySelectorAll('.cell')];
    return {
        status: document.getElementById('status').textContent,
        note: map.querySelector('.step-left-out')?.textContent ?? null,
        cells: cells.length,
        leftOut: [...map.querySelectorAll('.left-out')].map((item) => item.textContent),
        arrows,
        changed: cells.filter((cell) => cell.classList.contains('changed')).map((cell) => cell.dataset.place),
        declared: [...map.querySelectorAll('.variable-declared')].map((said) => said.textContent),
        bits: [...map.querySelectorAll('.bits')].map((said) => said.textContent),
        refused: [...map.querySelectorAll('.refused')].map((said) => said.textContent),
        unions: [...map.querySelectorAll('.members.union')].map((union) => union.dataset.place),
        unionNotes: [...map.querySelectorAll('.union-note')].map((said) => said.textContent),
        functions: [...map.querySelectorAll('.target-function')].map((said) => said.textContent),
        values: places.map((place) => map.querySelector(`[data-place="${CSS.escape(place)}"] .value`)?.textContent),
    };
}

// Each program opened at its heaviest step, and what it must show there.
const TABLE = [
    {
        name: 'POINTER_ARRAYS',
        step: 771,
        check(shown) {
            assert.equal(shown.status, 'Step 771 of 771, line 25: return 0;');
            assert.equal(
                shown.note,
                'This step draws its first 512 boxes of elements and members, the most a step draws.',
            );
            assert.equal(shown.cells, 512);
            assert.deepEqual(
                shown.leftOut,
                Array.from({ length: 15 }, () => '\u2026 256 more, not drawn'),
            );
            assert.equal(shown.arrows.length, 256);
            assert.deepEqual(shown.arrows[255], { from: 'g:p0[255]', to: 'g:target[255]', onEdge: true });
        },
    },
    {
        name: 'DEEP_POINTERS',
        step: 5413,
        check(shown) {
            assert.equal(shown.status, 'Step 5,413 of 5,455, line 9: if (n == 0) {');
            assert.equal(
                shown.note,
                'This step draws its first 512 boxes of elements and members, the most a step draws. It draws ' +
                    '256 arrows, the most a step draws: 185 more pointers say what they point at in words only.',
            );
            // 441 of the frames' pointers, values' 64 elements, and the 32
            // frames' n.
            assert.equal(shown.cells, 537);
            assert.equal(shown.leftOut.length, 26);
            assert.equal(shown.leftOut[0], '\u2026 7 more, not drawn');
            assert.equal(shown.arrows.length, 256);
            assert.deepEqual(shown.arrows[0], { from: 'f41:here[0]', to: 'g:values[0]', onEdge: true });
        },
    },
    {
        name: 'CHAR_ARRAYS',
        step: 403,
        check(shown) {
            assert.equal(shown.cells, 512);
            assert.equal(shown.leftOut.length, 254 + 1);
            assert.equal(shown.leftOut.at(-1), '\u2026 145 more variables, not drawn');
            assert.deepEqual(shown.arrows, []);
        },
    },
    {
        name: 'WIDE_STRUCT',
        step: 4,
        check(shown) {
            assert.equal(shown.cells, 256);
            assert.deepEqual(shown.leftOut, ['\u2026 3,840 more members, not drawn']);
            assert.equal(shown.note, null);
        },
    },
    {
        name: 'SHADOWED',
        step: 7,
        check(shown) {
            assert.equal(shown.status, 'Step 7 of 9, line 9: *inner = 4;');
            assert.deepEqual(shown.declared, ['declared at line 3', 'declared at line 6']);
            assert.deepEqual(
                shown.arrows.map(({ from, to, onEdge }) => [from, to, onEdge]),
                [
                    ['f0:outer', 'f0@3:x', true],
                    ['f0:inner', 'f0@6:x', true],
                ],
            );
            assert.deepEqual(shown.changed, ['f0@6:x']);
        },
    },
    {
        name: 'DWARF_KINDS',
        step: 19,
        check(shown) {
            assert.deepEqual(shown.bits, ['its 3 bits: 101', 'its 5 bits: 10001', 'its 4 bits: 1101']);
            assert.deepEqual(shown.refused, [
                'grid (line 14): not drawn, a variable-length array of more than one dimension, which the trace does not read',
            ]);
            assert.deepEqual(shown.unions, ['f0:w.(anonymous union: i, f)']);
            assert.deepEqual(shown.functions, ['\u2192 twice(int)']);
            // The array of its length; a structured binding's names; a thread_local.
            assert.deepEqual(shown.values, ['0', '1', '2', '1', '2', '3']);
        },
        places: ['f0:vla[0]', 'f0:vla[1]', 'f0:vla[2]', 'f0:first', 'f0:second', 'g:perThread'],
    },
    {
        name: 'VARIABLE_LENGTH',
        step: 26,
        check(shown) {
            assert.equal(shown.status, 'Step 26 of 40, line 5: int total = 0;');
            assert.deepEqual(
                shown.arrows.map(({ from, to, onEdge }) => [from, to, onEdge]),
                [
                    ['f1:values', 'f0:squares[0]', true],
                    ['f0:third', 'f0:squares[2]', true],
                ],
            );
            assert.deepEqual(shown.values, ['0', '1', '4', '9', '16', '0', '0.5', '1']);
            assert.deepEqual(shown.refused, []);
        },
        places: [0, 1, 2, 3, 4].map((i) => `f0:squares[${i}]`).concat([0, 1, 2].map((i) => `f0:halves[${i}]`)),
    },
    {
        name: 'NAMED_VALUES',
        step: 16,
        check(shown) {
            assert.deepEqual(shown.unions, ['f0:number']);
            assert.deepEqual(shown.unionNotes, ['a union: each member reads the same bytes']);
            assert.deepEqual(
                shown.arrows.map(({ from, to, onEdge }) => [from, to, onEdge]),
                [['f0:real', 'f0:number.real', true]],
            );
            assert.deepEqual(shown.values, ['1069547520', '1.5', 'Color::green (1)', 'Size(3)', '0x2', '0x0']);
            assert.deepEqual(shown.functions, [
                '\u2192 square(int)',
                'a null pointer: it points at no function',
                'the index of a function the trace has no name for',
            ]);
        },
        places: ['f0:number.whole', 'f0:number.real', 'f0:color', 'f0:odd', 'f0:op', 'f0:none'],
    },
    {
        name: 'LINKED_NODES',
        step: 7,
        check(shown) {
            assert.deepEqual(
                shown.arrows.map(({ from, to, onEdge }) => [from, to, onEdge]),
                [
                    ['f0:first.next', 'f0:second', true],
                    ['f0:head.link', 'f0:last', true],
                ],
            );
            // The globals it never uses, kept through the link, with their values.
            assert.deepEqual(shown.values, ['1', '2', '3', '4', '42', '0.5']);
            assert.deepEqual(shown.refused, []);
        },
        places: [
            'f0:first.value',
            'f0:second.value',
            'f0:head.value',
            'f0:last.value',
            'g:unusedCount',
            'g:unusedRatio',
        ],
    },
];

test('Trace view draws each unusual program within the bounds of a step, tells a shadowed x apart, and draws each kind of variable', async () => {
    for (const { name, step, check, places = [] } of TABLE) {
        const tab = await suite.open(suite.server.url(`tests/browser/trace_view/${name}.html`) + `#step=${step}`);
        const shown = await tab.evaluate(readDrawing, places);
        check(shown);
        assert.deepEqual(tab.errors, [], `${name}: no error on the console`);
        await tab.close();
    }
});
