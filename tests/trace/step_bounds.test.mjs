// What a step's model (web/step_view/model.js, its bounds budget.js's)
// holds of programs that would make a step unbounded or its boxes
// ambiguous (unusual_programs.mjs): sixteen arrays of 256 pointers, 41
// frames of 64 pointers, 400 arrays of 256 chars, a struct of 4,096 chars,
// each drawn within the step's boxes and arrows and saying what it left
// out; a shadowed x, each x with its own box, arrow and change; the
// kinds of variable the DWARF reader once drew wrongly or dropped; two
// variable-length arrays at the addresses the program prints; a union,
// enumerations and pointers to functions by what they hold; and linked
// nodes named before their struct, beside globals the linker left out.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { ARROWS_DRAWN, CELLS_DRAWN, VARIABLES_DRAWN } from '../../web/step_view/budget.js';
import { stepModel } from '../../web/step_view/model.js';
import { stepLines, variableLine } from '../../web/step_view/words.js';
import { readTrace } from '../../web/trace/step_state.js';
import { COMPILE_FLAGS } from '../../web/compile/compile.js';
import { keepOwnData } from '../../web/wasm/own_data.js';
import { buildAndRunBoth, siteCompiler, skipUnlessBuilt } from './trace_setup.mjs';
import {
    CHAR_ARRAYS,
    DEEP_POINTERS,
    DWARF_KINDS,
    ENUMERATIONS,
    LINKED_NODES,
    LONG_VARIABLE_LENGTH,
    NAMED_VALUES,
    POINTER_ARRAYS,
    SHADOWED,
    UNUSED_GLOBALS,
    VARIABLE_LENGTH,
    WIDE_STRUCT,
} from './unusual_programs.mjs';

// What a step's model draws: its boxes of values (an element or member
// that is no array or struct, or a variable's one box), and its pointers
// with and without an arrow.
function drawnOf(model) {
    const counted = { boxes: 0, arrows: 0, withoutArrow: 0 };
    const visit = (value) => {
        if (value.kind === 'array') value.elements.forEach((element) => visit(element.value));
        else if (value.kind === 'struct') value.members.forEach((member) => visit(member.value));
        else counted.boxes += 1;
        if (value.kind === 'pointer') counted[value.arrow ? 'arrows' : 'withoutArrow'] += 1;
    };
    for (const frame of model.frames) frame.variables.forEach((v) => visit(v.value));
    model.globals.forEach((v) => visit(v.value));
    return counted;
}

const readerOf = async (source) => readTrace((await buildAndRunBoth(source)).trace);
const lastOf = (reader) => stepModel(reader, reader.count - 1);
const elementsDrawn = (variables) => variables.map((v) => [v.name, v.value.elements.length, v.value.leftOut]);

test('a step draws 512 boxes of values, 256 arrows and 256 variables at most', () => {
    assert.deepEqual([CELLS_DRAWN, ARROWS_DRAWN, VARIABLES_DRAWN], [512, 256, 256]);
});

describe('sixteen global arrays of 256 pointers into one array', { skip: skipUnlessBuilt }, () => {
    let last;
    before(async () => {
        last = lastOf(await readerOf(POINTER_ARRAYS));
    });

    test('the last step draws the array and the first array of pointers, and says the rest were not drawn', () => {
        const rest = Array.from({ length: 15 }, (_, i) => [`p${i + 1}`, 0, 256]);
        assert.deepEqual(elementsDrawn(last.globals), [['target', 256, 0], ['p0', 256, 0], ...rest]);
        assert.deepEqual(drawnOf(last), { boxes: 512, arrows: 256, withoutArrow: 0 });
        assert.deepEqual(last.leftOut, { cells: true, arrows: 0 });
        assert.deepEqual(stepLines(last).slice(0, 2), [
            'Step 771 of 771, line 25.',
            'This step draws its first 512 boxes of elements and members, the most a step draws.',
        ]);
        assert.equal(variableLine(last.globals[2]), 'p1 (int*[256]) = {\u2026 256 more, not drawn}');
        assert.deepEqual(last.globals[1].value.elements[255].value.target, {
            kind: 'element',
            name: 'target[255]',
            scope: 'g',
        });
    });
});

describe('41 recursive frames of 64 pointers each', { skip: skipUnlessBuilt }, () => {
    let deepest;
    before(async () => {
        const reader = await readerOf(DEEP_POINTERS);
        const k = Array.from({ length: reader.count }, (_, i) => i).find(
            (i) => reader.lineAt(i) === 9 && reader.state(i).frames.length === 42,
        );
        deepest = stepModel(reader, k);
    });

    test('the deepest step draws the innermost frames until its boxes run out, the array they point into, and 256 arrows', () => {
        assert.deepEqual([deepest.frames.length, deepest.framesLeftOut], [32, 10]);
        const here = deepest.frames.map(
            (frame) => frame.variables.find((v) => v.name === 'here').value.elements.length,
        );
        assert.deepEqual(here, [64, 64, 64, 64, 64, 64, 57, ...Array.from({ length: 25 }, () => 0)]);
        assert.deepEqual(elementsDrawn(deepest.globals), [['values', 64, 0]]);
        // Each frame's n is its one box, drawn past the step's 512 too.
        assert.deepEqual(drawnOf(deepest), { boxes: 537, arrows: 256, withoutArrow: 185 });
        assert.deepEqual(stepLines(deepest).slice(0, 3), [
            'Step 5,413 of 5,455, line 9.',
            'This step draws its first 512 boxes of elements and members, the most a step draws. It draws 256 arrows, the most a step ' +
                'draws: 185 more pointers say what they point at in words only.',
            'In dive, at line 9, the innermost frame:',
        ]);
        assert.equal(variableLine(deepest.frames[7].variables[1]), 'here (int*[64]) = {\u2026 64 more, not drawn}');
    });
});

describe('400 global arrays of 256 chars', { skip: skipUnlessBuilt }, () => {
    let last;
    before(async () => {
        last = lastOf(await readerOf(CHAR_ARRAYS));
    });

    test('the last step draws 256 of the variables, two arrays of them whole, and says how many more there are', () => {
        assert.equal(last.globals.length, 256);
        assert.equal(last.globalsLeftOut, 145);
        assert.deepEqual(elementsDrawn(last.globals.slice(0, 3)), [
            ['c0', 256, 0],
            ['c1', 256, 0],
            ['c2', 0, 256],
        ]);
        assert.deepEqual(drawnOf(last), { boxes: 512, arrows: 0, withoutArrow: 0 });
        assert.equal(stepLines(last).at(-1), '\u2026 145 more variables, not listed.');
    });
});

describe('a struct of 4,096 chars', { skip: skipUnlessBuilt }, () => {
    let last;
    before(async () => {
        last = lastOf(await readerOf(WIDE_STRUCT));
    });

    test('its members are counted as an array is: 256 drawn, and the rest said', () => {
        const { value } = last.globals[0];
        assert.deepEqual([value.members.length, value.leftOut], [256, 3840]);
        assert.deepEqual(drawnOf(last), { boxes: 256, arrows: 0, withoutArrow: 0 });
        assert.ok(
            variableLine(last.globals[0]).endsWith(
                "m254 = '\\0' (0), m255 = '\\0' (0), \u2026 3,840 more members, not drawn}",
            ),
        );
        assert.ok(variableLine(last.globals[0]).startsWith("wide (Wide) = {m0 = 'a' (97), m1 = '\\0' (0), "));
    });
});

describe('an inner x in a block, beside the outer x', { skip: skipUnlessBuilt }, () => {
    let steps;
    before(async () => {
        const reader = await readerOf(SHADOWED);
        steps = Array.from({ length: reader.count }, (_, k) => stepModel(reader, k));
    });
    const atLine = (line) => steps.find((step) => step.line === line);

    test('inside the block, each x says where it was declared, and each pointer points at its own', () => {
        const inside = atLine(9);
        assert.deepEqual(stepLines(inside), [
            'Step 7 of 9, line 9.',
            'Changed since the step before: x (declared at line 6).',
            'Written since the step before: x (declared at line 6).',
            'In main, at line 9, the innermost frame:',
            'x (int, declared at line 3) = 1',
            'outer (int*) = 0xffff8 \u2192 x (declared at line 3)',
            'x (int, declared at line 6) = 3',
            'inner (int*) = 0xffff0 \u2192 x (declared at line 6)',
        ]);
        const [outerX, outer, innerX, inner] = inside.frames[0].variables;
        assert.deepEqual(
            [outerX.scope, innerX.scope, outer.value.target, inner.value.target],
            [
                'f0@3',
                'f0@6',
                { kind: 'variable', name: 'x', scope: 'f0@3', declaredAt: 3 },
                { kind: 'variable', name: 'x', scope: 'f0@6', declaredAt: 6 },
            ],
        );
        assert.notEqual(outerX.slot, innerX.slot);
    });

    test('the inner x changing marks only the inner x; past the block the outer x is x again, unchanged until it is set', () => {
        // A first value is written, not changed: each x changes only when
        // a write overwrites it.
        assert.deepEqual(
            steps.map((step) => [step.line, step.changed, step.written]),
            [
                [2, [], []],
                [3, [], []],
                [4, [], ['x']],
                [6, [], ['outer']],
                [7, [], ['x (declared at line 6)']],
                [8, [], ['inner']],
                [9, ['x (declared at line 6)'], ['x (declared at line 6)']],
                [11, [], []],
                [12, ['x'], ['x']],
            ],
        );
        assert.deepEqual(stepLines(atLine(11)).slice(2), ['x (int) = 1', 'outer (int*) = 0xffff8 \u2192 x']);
        assert.deepEqual(atLine(11).frames[0].variables[1].value.target, { kind: 'variable', name: 'x', scope: 'f0' });
    });
});

describe(
    'bit-fields, an anonymous union, a structured binding, a thread_local, a VLA',
    { skip: skipUnlessBuilt },
    () => {
        let last;
        before(async () => {
            last = lastOf(await readerOf(DWARF_KINDS));
        });

        test('each is drawn, named as C++ writes it, or listed under its frame with why it is not', () => {
            assert.deepEqual(stepLines(last).slice(0, 15), [
                'Step 19 of 19, line 21.',
                'In main, at line 21, the innermost frame:',
                'argc (int) = 0',
                'fn (int (*)(int)) = 0x1 \u2192 twice(int)',
                'member (int S::*) = its bytes 04 00 00 00: the trace does not read pointers to members',
                'bits (Bits) = {low = 5 (its 3 bits: 101), mid = 17 (its 5 bits: 10001), sign = -3 (its 4 bits: 1101), whole = 42}',
                'w (WithUnion) = {tag = 1, (anonymous union: i, f) = union {i = 9, f = 1.3e-44}}',
                'n (int) = 3',
                's (S) = {a = 1, b = 2}',
                'first (int) = 1',
                'second (int) = 2',
                'vla (int[3], variable-length) = {0, 1, 2}',
                'grid (line 14): not drawn, a variable-length array of more than one dimension, which the trace does not read',
                'Outside any function:',
                'perThread (int) = 3',
            ]);
            assert.deepEqual(last.frames[0].refused, [
                {
                    name: 'grid',
                    line: 14,
                    why: 'a variable-length array of more than one dimension, which the trace does not read',
                },
            ]);
            const sign = last.frames[0].variables.find((v) => v.name === 'bits').value.members[2];
            assert.deepEqual(
                { name: sign.name, address: sign.address - last.frames[0].variables[3].address, value: sign.value },
                {
                    name: 'sign',
                    address: 1,
                    value: { kind: 'number', text: '-3', bits: '1101', firstBit: 8, bytes: [] },
                },
            );
        });
    },
);

describe('two variable-length arrays, a pointer into one, and a call that reads it', { skip: skipUnlessBuilt }, () => {
    let reader;
    let printed;
    before(async () => {
        const run = await buildAndRunBoth(VARIABLE_LENGTH);
        reader = readTrace(run.trace);
        printed = run.traced.stdout;
    });
    const at = (k) => stepModel(reader, k);
    const variable = (model, name) => model.frames.at(-1).variables.find((v) => v.name === name);

    test('each is an array of its length at the address the program prints, its count not drawn', () => {
        const last = lastOf(reader);
        assert.equal(printed, '0xfffb0 0xfff90 30\n');
        assert.deepEqual(stepLines(last).slice(2), [
            'In main, at line 26, the innermost frame:',
            'n (int) = 5',
            'third (int*) = 0xfffb8 \u2192 squares[2]',
            'squares (int[5], variable-length) = {0, 1, 4, 9, 16}',
            'halves (double[3], variable-length) = {0, 0.5, 1}',
        ]);
        assert.deepEqual(
            ['squares', 'halves'].map((name) => [variable(last, name).address, variable(last, name).size]),
            [
                [0xfffb0, 20],
                [0xfff90, 24],
            ],
        );
        assert.deepEqual(variable(last, 'third').value.target, { kind: 'element', name: 'squares[2]', scope: 'f0' });
    });

    test('before its declaration runs it is not yet set; then never written; and its declaration writes past no array', () => {
        assert.equal(variableLine(variable(at(2), 'squares')), 'squares (int[], variable-length) = not yet set');
        assert.equal(
            variableLine(variable(at(3), 'squares')),
            'squares (int[5], variable-length) = indeterminate: never written, its bytes ' +
                '00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00',
        );
        assert.deepEqual(Array.from({ length: reader.count }, (_, k) => at(k).strays).flat(), []);
    });

    test("in the call, the callee's pointer points into the caller's array", () => {
        assert.deepEqual(stepLines(at(25)).slice(0, 4), [
            'Step 26 of 40, line 5.',
            'Written since the step before: values, count.',
            'In sum, at line 5, the innermost frame:',
            'values (int*) = 0xfffb0 \u2192 squares[0]',
        ]);
        assert.deepEqual(at(25).frames[0].variables[0].value.target, {
            kind: 'element',
            name: 'squares[0]',
            scope: 'f0',
        });
    });
});

describe('a variable-length array longer than the bytes read below its frame', { skip: skipUnlessBuilt }, () => {
    let reader;
    let printed;
    before(async () => {
        const run = await buildAndRunBoth(LONG_VARIABLE_LENGTH);
        reader = readTrace(run.trace);
        printed = run.traced.stdout;
    });

    test('it and each below it say their elements were not kept, at the addresses the program prints', () => {
        const k = Array.from({ length: reader.count }, (_, i) => i).find((i) => reader.lineAt(i) === 12);
        const model = stepModel(reader, k);
        assert.equal(printed, '0xffb20 0xffb10\n0xffb20 0xffb10\n');
        assert.deepEqual(stepLines(model).slice(-5), [
            'n (int) = 300',
            'p (int*) = 0xfffcc \u2192 big[299]',
            'big (int[300], variable-length) = {\u2026 300 more, not kept by the trace}',
            'round (int) = 1',
            'word (char[2], variable-length) = {\u2026 2 more, not kept by the trace}',
        ]);
        assert.deepEqual(
            model.frames[0].variables.filter((v) => v.variableLength).map((v) => [v.name, v.address, v.size]),
            [
                ['big', 0xffb20, 1200],
                ['word', 0xffb10, 2],
            ],
        );
    });
});

describe('a union, enumerations and pointers to functions', { skip: skipUnlessBuilt }, () => {
    let reader;
    before(async () => {
        reader = await readerOf(NAMED_VALUES);
    });

    test('each says what it holds: every member of the union, the enumerator, the function', () => {
        const last = lastOf(reader);
        assert.deepEqual(stepLines(last).slice(2), [
            'In main, at line 30, the innermost frame:',
            "number (Number) = union {whole = 1069547520, real = 1.5, bytes = {'\\0' (0), '\\0' (0), '\\xc0' (192), '?' (63)}}",
            'real (float*) = 0xffff8 \u2192 number.real',
            'color (Color) = Color::green (1)',
            'size (Size) = Size::large (10)',
            'odd (Size) = Size(3)',
            'op (int (*)(int)) = 0x2 \u2192 square(int)',
            'none (int (*)(int)) = 0x0, a null pointer: it points at no function',
            'made (int (*)(int)) = 0x63, the index of a function the trace has no name for',
            'result (int) = 22',
        ]);
        const number = last.frames[0].variables[0];
        assert.deepEqual(
            number.value.members.map((member) => member.address - number.address),
            [0, 0, 0],
        );
    });

    test('a pointer to a function points at the one it holds at each step', () => {
        const ops = Array.from({ length: reader.count }, (_, k) => stepModel(reader, k).frames.at(-1))
            .map((frame) => frame.variables.find((v) => v.name === 'op'))
            .filter((op) => op.set)
            .map((op) => op.value.name);
        assert.deepEqual([...new Set(ops)], ['twice(int)', 'square(int)']);
    });
});

describe(
    'nodes named before their struct, linked, and globals the program never uses',
    { skip: skipUnlessBuilt },
    () => {
        let last;
        before(async () => {
            last = lastOf(await readerOf(LINKED_NODES));
        });

        test('each node has its members and points at the next; a global the program never uses shows its value', () => {
            assert.deepEqual(stepLines(last).slice(2), [
                'In main, at line 25, the innermost frame:',
                'second (NodeT) = {value = 2, next = 0x0, a null pointer: it points at nothing}',
                'first (NodeT) = {value = 1, next = 0xffff0 \u2192 second}',
                'last (Item) = {value = 4, link = 0x0, a null pointer: it points at nothing}',
                'head (const Item) = {value = 3, link = 0xfffe0 \u2192 last}',
                'Outside any function:',
                'unusedCount (int) = 42',
                'unusedRatio (double) = 0.5',
                'used (int) = 1',
            ]);
        });
    },
);

describe('enumerations in a bit-field, an array, and of no name', { skip: skipUnlessBuilt }, () => {
    test('each value is said by its enumerator', async () => {
        const last = lastOf(await readerOf(ENUMERATIONS));
        assert.deepEqual(stepLines(last).slice(-5), [
            'In main, at line 9, the innermost frame:',
            'flags (Flags) = {mode = Mode::on (1) (its 2 bits: 01), rest = 5 (its 6 bits: 000101)}',
            'modes (Mode[2]) = {Mode::off (0), Mode::on (1)}',
            'Outside any function:',
            'level ((unnamed)) = low (0)',
        ]);
    });
});

describe(
    'globals and a static in main that the program never uses, beside a global it uses',
    { skip: skipUnlessBuilt },
    () => {
        let built;
        before(async () => {
            built = await buildAndRunBoth(UNUSED_GLOBALS);
        });

        test('the first step shows each with its initial value', () => {
            assert.deepEqual(stepLines(stepModel(readTrace(built.trace), 0)), [
                'Step 1 of 3, line 9.',
                'In main, at line 9, the innermost frame:',
                'no variables in scope',
                'Outside any function:',
                'unused (int) = 42',
                'name (const char*) = 0x100000, not the address of any variable in scope, nor one past the end of an array',
                'table (int[4]) = {1, 2, 3, 4}',
                'shapes::sides (int) = 3',
                'used (int) = 5',
                'calls (int, static in main) = 7',
            ]);
        });

        test('each is at an address of its own in the data, after the literal "x"; the unused static ratio is not there', () => {
            // Clang emits no `static` variable that nothing uses: ratio is in
            // neither the module nor its debug information.
            const places = built.prepared.globals.map((global) => [global.name, global.place.address]);
            assert.deepEqual(places, [
                ['unused', 0x100010],
                ['name', 0x100014],
                ['table', 0x100020],
                ['shapes::sides', 0x100030],
                ['used', 0x100034],
                ['calls', 0x100038],
            ]);
            assert.deepEqual(built.prepared.globalsRefused, []);
        });

        test("the link keeps the program's own variables, and neither the literals nor the library's", async () => {
            const { runClang } = await siteCompiler();
            const source = `#include <iostream>\n${UNUSED_GLOBALS.replace('used = used + 1;', 'std::cout << used;')}`;
            const output = await runClang(
                ['clang++', ...COMPILE_FLAGS, '-c', 'main.cpp', '-o', 'main.o'],
                { 'main.cpp': source },
                { stdout: () => {}, stderr: () => {}, decodeASCII: false },
            );
            // In the order of the object's symbols, where the one used comes first.
            assert.deepEqual(keepOwnData(output['main.o']).kept, [
                'used',
                'unused',
                'name',
                'table',
                '_ZN6shapes5sidesE',
                '_ZZ4mainE5calls',
            ]);
        });
    },
);
