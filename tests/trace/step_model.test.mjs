// What the pages draw of a step (web/step_view/model.js) and say of it
// (web/step_view/words.js), on real traces recorded in Node with the site's
// compiler: the lesson step by step; a callee changing its caller's array;
// an element no loop prints; elements of 8 bytes and of 1; a pointer
// walking the array; structs, 2-D arrays, bool, char, an enumeration,
// a union, bytes no type reads, null; the bounds on what is drawn; a static local among the
// globals, and parameters set from their call's first step.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { applyEdits } from '../../web/lesson/experiments.js';
import { stepModel } from '../../web/step_view/model.js';
import { readTrace } from '../../web/trace/step_state.js';
import { stepLines, variableLine } from '../../web/step_view/words.js';
import { buildAndRunBoth, lesson, skipUnlessBuilt, twice, walk } from './trace_setup.mjs';

const models = (trace) => {
    const reader = readTrace(trace);
    return Array.from({ length: reader.count }, (_, i) => stepModel(reader, i));
};
const variableOf = (frame, name) => frame.variables.find((v) => v.name === name);
const innermost = (model) => model.frames[0];
const textAt = (model, name) => stepLines(model).find((line) => line.startsWith(`${name} (`));

const edited = (name, edits) => applyEdits(lesson(), { name, edits }).source;

describe('the lesson, step by step', { skip: skipUnlessBuilt }, () => {
    let steps;
    before(async () => {
        steps = models((await buildAndRunBoth(lesson())).trace);
    });

    test('at step 1, main is the one frame and nothing in it is set yet', () => {
        assert.deepEqual(stepLines(steps[0]), [
            'Step 1 of 43, line 9.',
            'In main, at line 9, the innermost frame:',
            'myArray (std::int32_t[5]) = not yet set',
            'ptr (std::int32_t*) = not yet set',
        ]);
        assert.deepEqual(variableOf(innermost(steps[0]), 'myArray').value, { kind: 'unset' });
    });

    test('after line 14, myArray is its five boxes, 4 bytes apart, each with its value and bytes, and marked written, not changed: it is its first value', () => {
        const after = steps.findIndex((step) => step.line === 16);
        const myArray = variableOf(innermost(steps[after]), 'myArray');
        assert.equal(myArray.written, true);
        assert.equal(myArray.changed, false);
        assert.deepEqual(steps[after].written, ['myArray']);
        assert.deepEqual(
            myArray.value.elements.map(({ name, address, value }) => [
                name,
                address,
                value.text,
                value.bytes.join(' '),
            ]),
            [
                ['myArray[0]', 0xfffe0, '4', '04 00 00 00'],
                ['myArray[1]', 0xfffe4, '67', '43 00 00 00'],
                ['myArray[2]', 0xfffe8, '24', '18 00 00 00'],
                ['myArray[3]', 0xfffec, '265', '09 01 00 00'],
                ['myArray[4]', 0xffff0, '231', 'e7 00 00 00'],
            ],
        );
        assert.equal(textAt(steps[after], 'myArray'), 'myArray (std::int32_t[5]) = {4, 67, 24, 265, 231}');
    });

    test('in the first loop, k is 0 to 5 at its tests, written at each, and changed at each but the first, its first value; nothing else changes', () => {
        const tests = steps.filter((step) => step.line === 20).slice(0, 6);
        assert.deepEqual(
            tests.map((step) => textAt(step, 'k')),
            ['k (int) = 0', 'k (int) = 1', 'k (int) = 2', 'k (int) = 3', 'k (int) = 4', 'k (int) = 5'],
        );
        assert.deepEqual(
            tests.map((step) => step.changed),
            [[], ['k'], ['k'], ['k'], ['k'], ['k']],
        );
        assert.deepEqual(
            tests.map((step) => step.written),
            [['k'], ['k'], ['k'], ['k'], ['k'], ['k']],
        );
    });

    test('ptr points at myArray[0], in main, from line 26 on', () => {
        const at28 = steps.find((step) => step.line === 28);
        const ptr = variableOf(innermost(at28), 'ptr');
        assert.deepEqual(ptr.value.target, { kind: 'element', name: 'myArray[0]', scope: 'f0' });
        assert.equal(textAt(at28, 'ptr'), 'ptr (std::int32_t*) = 0xfffe0 \u2192 myArray[0]');
    });

    test('each step has its line and how much output had been written; the last, all of it', () => {
        assert.deepEqual(
            steps.slice(0, 5).map((step) => [step.line, step.output]),
            [
                [9, 0],
                [10, 0],
                [14, 28],
                [16, 28],
                [20, 113],
            ],
        );
        assert.deepEqual(stepLines(steps.at(-1)), [
            'Step 43 of 43, line 50.',
            'In main, at line 50, the innermost frame:',
            'myArray (std::int32_t[5]) = {4, 67, 24, 265, 231}',
            'ptr (std::int32_t*) = 0xfffe0 \u2192 myArray[0]',
        ]);
    });
});

const TWICE = twice();

const WALK = walk();

describe('beyond the lesson', { skip: skipUnlessBuilt }, () => {
    test("inside twice, its frame is first; main's array changes element by element beneath it", async () => {
        const inside = models((await buildAndRunBoth(TWICE)).trace).filter((step) => innermost(step).name === 'twice');
        const doubled = inside.find((step) => step.changed.includes('myArray'));
        assert.deepEqual(stepLines(doubled), [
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
        const main = doubled.frames[1];
        assert.deepEqual(
            variableOf(main, 'myArray').value.elements.map((element) => element.changed),
            [true, false, false, false, false],
        );
        // p lives in twice's frame and points into main's.
        assert.deepEqual(variableOf(innermost(doubled), 'p').value.target, {
            kind: 'element',
            name: 'myArray[0]',
            scope: 'f0',
        });
        assert.deepEqual(
            inside
                .map((step) => textAt(step, 'myArray') ?? stepLines(step).at(-1))
                .filter((t, i, all) => t !== all[i - 1]),
            [
                'myArray (std::int32_t[5]) = {4, 67, 24, 265, 231}',
                'myArray (std::int32_t[5]) = {8, 67, 24, 265, 231}',
                'myArray (std::int32_t[5]) = {8, 134, 24, 265, 231}',
                'myArray (std::int32_t[5]) = {8, 134, 48, 265, 231}',
                'myArray (std::int32_t[5]) = {8, 134, 48, 530, 231}',
                'myArray (std::int32_t[5]) = {8, 134, 48, 530, 462}',
            ],
        );
    });

    test('a sixth element, which no loop prints, is drawn', async () => {
        const source = edited('six', [
            {
                from: 'std::int32_t myArray[5] = {4, 67, 24, 265, 231};',
                to: 'std::int32_t myArray[6] = {4, 67, 24, 265, 231, 99};',
            },
        ]);
        const last = models((await buildAndRunBoth(source)).trace).at(-1);
        assert.equal(textAt(last, 'myArray'), 'myArray (std::int32_t[6]) = {4, 67, 24, 265, 231, 99}');
        const sixth = variableOf(innermost(last), 'myArray').value.elements[5];
        assert.deepEqual([sixth.name, sixth.value.bytes.join(' ')], ['myArray[5]', '63 00 00 00']);
    });

    // Each array: its text, and its first two elements' addresses, apart
    // by the element's size, with their bytes.
    const arrays = [
        {
            name: 'double',
            edits: [
                {
                    from: 'std::int32_t myArray[5] = {4, 67, 24, 265, 231};',
                    to: 'double myArray[5] = {4.5, 67, 24, 265, 231};',
                },
                { from: 'std::int32_t* ptr', to: 'double* ptr' },
            ],
            text: 'myArray (double[5]) = {4.5, 67, 24, 265, 231}',
            ptr: 'ptr (double*) = 0xfffd0 \u2192 myArray[0]',
            first: [
                [0xfffd0, '00 00 00 00 00 00 12 40'],
                [0xfffd8, '00 00 00 00 00 c0 50 40'],
            ],
        },
        {
            name: 'char',
            edits: [
                {
                    from: 'std::int32_t myArray[5] = {4, 67, 24, 265, 231};',
                    to: 'char myArray[5] = {72, 101, 108, 108, 111};',
                },
                { from: 'std::int32_t* ptr', to: 'char* ptr' },
            ],
            text: "myArray (char[5]) = {'H' (72), 'e' (101), 'l' (108), 'l' (108), 'o' (111)}",
            ptr: 'ptr (char*) = 0xffff4 \u2192 myArray[0]',
            first: [
                [0xffff4, '48'],
                [0xffff5, '65'],
            ],
        },
    ];
    for (const { name, edits, text, ptr, first } of arrays) {
        test(`a ${name} array is drawn with its own elements' size, and ptr points at its first`, async () => {
            const last = models((await buildAndRunBoth(edited(name, edits))).trace).at(-1);
            assert.equal(textAt(last, 'myArray'), text);
            assert.equal(textAt(last, 'ptr'), ptr);
            const elements = variableOf(innermost(last), 'myArray').value.elements;
            assert.deepEqual(
                elements.slice(0, 2).map((element) => [element.address, element.value.bytes.join(' ')]),
                first,
            );
        });
    }

    test('a pointer walking the array points at each element in turn, then one past the end', async () => {
        const steps = models((await buildAndRunBoth(WALK)).trace);
        const said = steps.map((step) => textAt(step, 'p') ?? '(p not in scope)');
        assert.deepEqual(
            said.filter((text, i) => text !== said[i - 1]),
            [
                '(p not in scope)',
                'p (std::int32_t*) = 0xfffe0 \u2192 myArray[0]',
                'p (std::int32_t*) = 0xfffe4 \u2192 myArray[1]',
                'p (std::int32_t*) = 0xfffe8 \u2192 myArray[2]',
                'p (std::int32_t*) = 0xfffec \u2192 myArray[3]',
                'p (std::int32_t*) = 0xffff0 \u2192 myArray[4]',
                'p (std::int32_t*) = 0xffff4 \u2192 one past the end of myArray',
                '(p not in scope)',
            ],
        );
    });
});

const KINDS = `#include <cstdint>
#include <iostream>

struct Point {
    int x;
    double y;
};
enum Color { red, green };

int main()
{
    std::int32_t grid[2][3] = {{1, 2, 3}, {4, 5, 6}};
    Point pt = {7, 2.5};
    bool ok = true;
    char letters[3] = {'H', '\\n', 'i'};
    Color colour = green;
    int* inside = &grid[1][2];
    double* py = &pt.y;
    std::int32_t* none = nullptr;
    std::cout << ok << letters[0] << colour << *inside << *py << none << "\\n";
    return 0;
}
`;

describe('each kind of type', { skip: skipUnlessBuilt }, () => {
    test('structs by their members, 2-D arrays as rows, bool, char, a pointer into either, null, and an enum by its enumerator', async () => {
        const last = models((await buildAndRunBoth(KINDS)).trace).at(-1);
        assert.deepEqual(stepLines(last).slice(1), [
            // The line before printed through the pointers, reading what they point at.
            'Read since the step before: grid[1][2], pt.y, ok, letters[0], colour, inside, py, none.',
            'In main, at line 21, the innermost frame:',
            'grid (std::int32_t[2][3]) = {{1, 2, 3}, {4, 5, 6}}',
            'pt (Point) = {x = 7, y = 2.5}',
            'ok (bool) = true',
            "letters (char[3]) = {'H' (72), '\\n' (10), 'i' (105)}",
            'colour (Color) = Color::green (1)',
            'inside (int*) = 0xffff4 \u2192 grid[1][2]',
            'py (double*) = 0xfffd8 \u2192 pt.y',
            'none (std::int32_t*) = 0x0, a null pointer: it points at nothing',
        ]);
        const grid = variableOf(innermost(last), 'grid').value;
        assert.deepEqual(
            grid.elements.map((row) => [row.name, row.value.elements.map((e) => e.name).join(' ')]),
            [
                ['grid[0]', 'grid[0][0] grid[0][1] grid[0][2]'],
                ['grid[1]', 'grid[1][0] grid[1][1] grid[1][2]'],
            ],
        );
    });
});

const BOUNDS = `#include <iostream>

union Raw {
    char text[100];
    int number;
};

int depth(int n)
{
    if (n == 0) {
        return 0;
    }
    return 1 + depth(n - 1);
}

int main()
{
    int big[2000] = {};
    for (int k = 0; k < 2000; k++) {
        big[k] = k;
    }
    Raw raw = {};
    raw.number = 7;
    std::cout << big[1999] << raw.number << depth(40) << "\\n";
    void* untyped = ::operator new(100);
    static_cast<char*>(untyped)[0] = 7;
    return untyped == nullptr;
}
`;

describe('what is drawn is bounded, and what is left out is said', { skip: skipUnlessBuilt }, () => {
    let steps;
    before(async () => {
        const { trace } = await buildAndRunBoth(BOUNDS);
        steps = Array.from({ length: trace.steps.count }, (_, i) => i).filter(
            (i) => i === trace.steps.count - 1 || trace.steps.line[i] === 9,
        );
        steps = steps.map((i) => stepModel(readTrace(trace), i));
    });

    test('an array draws its first 256 elements, and says how many more the trace kept and how many it did not', () => {
        const big = variableOf(innermost(steps.at(-1)), 'big').value;
        assert.deepEqual(
            {
                drawn: big.elements.length,
                leftOut: big.leftOut,
                notKept: big.notKept,
                last: big.elements.at(-1).value.text,
            },
            { drawn: 256, leftOut: 768, notKept: 976, last: '255' },
        );
        assert.ok(
            textAt(steps.at(-1), 'big').endsWith(
                ', 254, 255, \u2026 768 more, not drawn, \u2026 976 more, not kept by the trace}',
            ),
        );
    });

    test('bytes no type reads (a block no typed pointer points at) show their first 64, and why', () => {
        const [block] = steps.at(-1).blocks;
        assert.deepEqual(
            {
                type: block.type,
                kind: block.value.kind,
                why: block.value.why,
                shown: block.value.bytes.length,
                more: block.value.bytesLeftOut,
            },
            { type: null, kind: 'opaque', why: 'no pointer of a type points at its start', shown: 64, more: 36 },
        );
        assert.equal(block.value.bytes.slice(0, 5).join(' '), '07 00 00 00 00');
    });

    test('a union is drawn by each of its members, each read from the same bytes', () => {
        const raw = variableOf(innermost(steps.at(-1)), 'raw');
        const [text, number] = raw.value.members;
        assert.deepEqual(
            {
                type: raw.type,
                union: raw.value.union,
                members: raw.value.members.map((m) => m.name),
                first: text.value.elements.slice(0, 2).map((e) => e.value.text),
                number: number.value.text,
                addresses: [text.address - raw.address, number.address - raw.address],
            },
            {
                type: 'Raw',
                union: true,
                members: ['text', 'number'],
                first: ["'\\a'", "'\\0'"],
                number: '7',
                addresses: [0, 0],
            },
        );
    });

    test('42 frames deep, the 32 innermost are drawn, and the rest said; the innermost holds its n at its first step', () => {
        const deepest = steps.reduce((a, b) =>
            b.frames.length + b.framesLeftOut > a.frames.length + a.framesLeftOut ? b : a,
        );
        assert.deepEqual([deepest.frames.length, deepest.framesLeftOut], [32, 10]);
        assert.deepEqual(
            deepest.frames.slice(0, 3).map((frame) => variableLine(variableOf(frame, 'n'))),
            ['n (int) = 0', 'n (int) = 1', 'n (int) = 2'],
        );
        assert.equal(stepLines(deepest).at(-1), '\u2026 10 more frames, out to main, not listed.');
    });
});

// A function's static counter, and a function of two parameters.
const VALUES = `int nextId()
{
    static int counter = 0;
    counter++;
    return counter;
}

int add(int a, int b)
{
    int sum = a + b;
    return sum;
}

int main()
{
    int first = nextId();
    int second = nextId();
    int third = nextId();
    return add(first, second) + third - 6;
}
`;

// Each claim: the lines a step (from 1) must say, at each step named.
const HONEST_VALUES = [
    {
        name: 'a static local is drawn among the globals from the first step, named with its function, holding its value between calls',
        steps: {
            1: ['Outside any function:', 'counter (int, static in nextId) = 0'],
            3: ['In nextId, at line 4, the innermost frame:', 'counter (int, static in nextId) = 0'],
            6: ['In nextId, at line 4, the innermost frame:', 'counter (int, static in nextId) = 1'],
            9: ['In nextId, at line 4, the innermost frame:', 'counter (int, static in nextId) = 2'],
            14: ['counter (int, static in nextId) = 3'],
        },
    },
    {
        name: "parameters hold the caller's arguments from their call's first step",
        steps: {
            12: [
                'Step 12 of 14, line 9.',
                'In add, at line 9, the innermost frame:',
                'a (int) = 1',
                'b (int) = 2',
                'sum (int) = not yet set',
            ],
        },
    },
];

describe('honest values', { skip: skipUnlessBuilt }, () => {
    let said;
    before(async () => {
        said = models((await buildAndRunBoth(VALUES)).trace).map(stepLines);
    });

    for (const { name, steps } of HONEST_VALUES) {
        test(name, () => {
            for (const [step, lines] of Object.entries(steps)) {
                const words = said[Number(step) - 1];
                for (const line of lines) assert.ok(words.includes(line), `step ${step} says\n${words.join('\n')}`);
            }
        });
    }

    test('a static local is in no frame', () => {
        const frames = said.flatMap((lines) => lines.filter((line) => line.startsWith('counter (int) ')));
        assert.deepEqual(frames, []);
    });
});
