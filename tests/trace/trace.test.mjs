// The trace, step by step: on the lesson, what each variable holds and
// when it is set; beyond it, a caller's array changed through a pointer
// while the callee's frame is innermost, an element that no loop prints,
// and elements of 8 bytes and of 1.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { applyEdits } from '../../web/lesson/experiments.js';
import { readTrace } from '../../web/trace/step_state.js';
import { lessonLines } from '../site/site.mjs';
import { buildAndRunBoth, int32s, lesson, skipUnlessBuilt, twice } from './trace_setup.mjs';

function allSteps(trace) {
    const reader = readTrace(trace);
    return Array.from({ length: reader.count }, (_, i) => reader.state(i));
}

const variableOf = (frame, name) => frame.variables.find((v) => v.name === name);
const innermost = (step) => step.frames[0];
const outermost = (step) => step.frames.at(-1);
const lastState = (trace) => readTrace(trace).state(trace.steps.count - 1);

describe('the trace of the lesson', { skip: skipUnlessBuilt }, () => {
    let steps;
    before(async () => {
        const { trace } = await buildAndRunBoth(lesson());
        steps = allSteps(trace);
    });

    test('its lines, in the order they run, each loop test and body a step of its own', () => {
        assert.deepEqual(
            steps.map((step) => step.line),
            [
                ...[9, 10, 14, 16],
                ...[20, 21, 20, 21, 20, 21, 20, 21, 20, 21, 20],
                ...[26, 28],
                ...[32, 33, 32, 33, 32, 33, 32, 33, 32, 33, 32],
                36,
                ...[39, 40, 39, 40, 39, 40, 39, 40, 39, 40, 39],
                ...[45, 49, 50],
            ],
        );
    });

    test('before line 14 runs, myArray is not yet set; after it, {4, 67, 24, 265, 231}', () => {
        const at14 = steps.findIndex((step) => step.line === 14);
        const before14 = variableOf(innermost(steps[at14]), 'myArray');
        assert.deepEqual({ set: before14.set, bytes: before14.bytes }, { set: false, bytes: null });
        const after14 = variableOf(innermost(steps[at14 + 1]), 'myArray');
        assert.equal(after14.set, true);
        assert.deepEqual(int32s(after14), [4, 67, 24, 265, 231]);
        assert.equal(after14.type.name, 'std::int32_t[5]');
    });

    test('in the first loop, k runs 0 to 5 across its tests, and is not in scope after it', () => {
        const tests = steps.filter((step) => step.line === 20);
        assert.deepEqual(
            tests.map((step) => int32s(variableOf(innermost(step), 'k'))[0]),
            [0, 1, 2, 3, 4, 5],
        );
        const after = steps.find((step) => step.line === 26);
        assert.equal(variableOf(innermost(after), 'k'), undefined);
    });

    test('ptr is not yet set before line 26 runs, then holds &myArray[0]', () => {
        const at26 = steps.findIndex((step) => step.line === 26);
        assert.equal(variableOf(innermost(steps[at26]), 'ptr').set, false);
        const frame = innermost(steps[at26 + 1]);
        const ptr = variableOf(frame, 'ptr');
        assert.equal(ptr.type.name, 'std::int32_t*');
        assert.deepEqual(int32s(ptr), [variableOf(frame, 'myArray').address]);
    });

    test('each step says how much output had been written by then: the heading and its blank line before line 14', () => {
        const at14 = steps.find((step) => step.line === 14);
        const heading = lessonLines().slice(0, 2);
        assert.equal(at14.output, `${heading.join('\n')}\n`.length);
        const outputs = steps.map((step) => step.output);
        assert.deepEqual(
            outputs,
            [...outputs].sort((a, b) => a - b),
        );
    });

    test('one frame, main, all through', () => {
        assert.deepEqual(
            [...new Set(steps.map((step) => step.frames.map((frame) => frame.name).join(' > ')))],
            ['main'],
        );
    });
});

const TWICE = twice();

describe('the trace beyond the lesson', { skip: skipUnlessBuilt }, () => {
    test("inside twice(myArray, 5), the caller's frame shows each element change while twice's is innermost", async () => {
        const { trace } = await buildAndRunBoth(TWICE);
        const inside = allSteps(trace).filter((step) => innermost(step).name === 'twice');
        assert.ok(inside.length > 0);
        inside.forEach((step) =>
            assert.deepEqual(
                step.frames.map((frame) => frame.name),
                ['twice', 'main'],
            ),
        );
        const seen = inside.map((step) => int32s(variableOf(outermost(step), 'myArray')));
        assert.deepEqual(seen[0], [4, 67, 24, 265, 231]);
        assert.deepEqual(seen.at(-1), [8, 134, 48, 530, 462]);
        assert.ok(
            seen.some((values) => values.join() === '8,134,24,265,231'),
            'a step between, with two elements doubled',
        );
        const p = variableOf(innermost(inside.at(-1)), 'p');
        assert.equal(p.type.name, 'std::int32_t*');
        assert.deepEqual(int32s(p), [variableOf(outermost(inside.at(-1)), 'myArray').address]);
    });

    test('a sixth element, which no loop prints, is in the trace', async () => {
        const source = applyEdits(lesson(), {
            name: 'six',
            edits: [
                {
                    from: 'std::int32_t myArray[5] = {4, 67, 24, 265, 231};',
                    to: 'std::int32_t myArray[6] = {4, 67, 24, 265, 231, 99};',
                },
            ],
        }).source;
        const { trace } = await buildAndRunBoth(source);
        const last = lastState(trace);
        const myArray = variableOf(innermost(last), 'myArray');
        assert.equal(myArray.type.name, 'std::int32_t[6]');
        assert.deepEqual(int32s(myArray), [4, 67, 24, 265, 231, 99]);
    });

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
            type: 'double[5]',
            element: { kind: 'base', name: 'double', size: 8, encoding: 'float', signed: true },
            first: (bytes) => new DataView(bytes.buffer, bytes.byteOffset).getFloat64(0, true),
            value: 4.5,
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
            type: 'char[5]',
            element: { kind: 'base', name: 'char', size: 1, encoding: 'char', signed: true },
            first: (bytes) => bytes[0],
            value: 72,
        },
    ];
    for (const { name, edits, type, element, first, value } of arrays) {
        test(`a ${name} array: ${element.size}-byte elements, and ptr pointing at one`, async () => {
            const { trace } = await buildAndRunBoth(applyEdits(lesson(), { name, edits }).source);
            const frame = innermost(lastState(trace));
            const myArray = variableOf(frame, 'myArray');
            assert.equal(myArray.type.name, type);
            assert.deepEqual(myArray.type.element, element);
            assert.equal(myArray.bytes.length, 5 * element.size);
            assert.equal(first(myArray.bytes), value);
            assert.equal(variableOf(frame, 'ptr').type.target.size, element.size);
        });
    }
});

// A function of one line: its hooks make one step, which shows the line
// run through, as each merged step shows the last of its hooks.
const ONE_LINE = `#include <iostream>

int square(int x) { int result = x * x; return result; }

int main()
{
    int s = square(7);
    std::cout << s << "\\n";
    return 0;
}
`;

describe('a function of one line', { skip: skipUnlessBuilt }, () => {
    test('its one step shows the local its line set, as the call returns', async () => {
        const { trace } = await buildAndRunBoth(ONE_LINE);
        const inSquare = allSteps(trace).filter((step) => innermost(step).name === 'square');
        assert.equal(inSquare.length, 1, 'one step');
        const locals = innermost(inSquare[0]).variables.map(({ name, set, bytes }) => [
            name,
            set,
            set ? int32s({ bytes })[0] : null,
        ]);
        assert.deepEqual(locals, [
            ['x', true, 7],
            ['result', true, 49],
        ]);
    });
});

const BIG = `#include <iostream>

int main()
{
    int big[2000] = {};
    for (int k = 0; k < 2000; k++) {
        big[k] = k;
    }
    std::cout << big[1999] << "\\n";
    return 0;
}
`;

describe("the trace's caps, each said", { skip: skipUnlessBuilt }, () => {
    test('a variable of 8,000 bytes keeps its first 4 KiB, and says it was cut', async () => {
        const { trace } = await buildAndRunBoth(BIG);
        const big = variableOf(innermost(lastState(trace)), 'big');
        assert.deepEqual(
            { size: big.size, kept: big.bytes.length, cut: big.cut },
            { size: 8000, kept: 4096, cut: true },
        );
        assert.deepEqual(int32s(big).slice(1020), [1020, 1021, 1022, 1023]);
    });

    test("past the trace's bytes, recording stops, the cap is said, and the run goes on to its end", async () => {
        const limits = { steps: 10000, bytes: 256 * 1024, variableBytes: 4096 };
        const { trace, traced } = await buildAndRunBoth(BIG, { limits });
        assert.deepEqual(trace.capped, { steps: false, bytes: true });
        assert.ok(trace.steps.count > 10 && trace.steps.count < 4000, `${trace.steps.count} steps`);
        assert.equal(traced.stdout, '1999\n');
        assert.equal(traced.exitCode, 0);
    });
});

const GLOBALS = `#include <iostream>

int counter = 3;
namespace shapes {
double sides[2] = {1.5, 2.5};
}

int main()
{
    counter = counter + 1;
    std::cout << counter << shapes::sides[0] << "\\n";
    return 0;
}
`;

describe('the variables outside any function', { skip: skipUnlessBuilt }, () => {
    test('are in every step, set from the start, by their names as the source writes them', async () => {
        const { trace } = await buildAndRunBoth(GLOBALS);
        const steps = allSteps(trace);
        assert.deepEqual(
            steps[0].globals.map((g) => ({ name: g.name, type: g.type.name, set: g.set })),
            [
                { name: 'counter', type: 'int', set: true },
                { name: 'shapes::sides', type: 'double[2]', set: true },
            ],
        );
        assert.deepEqual(
            steps.map((step) => [step.line, int32s(step.globals[0])[0]]),
            [
                [9, 3],
                [10, 3],
                [11, 4],
                [12, 4],
            ],
        );
    });
});
