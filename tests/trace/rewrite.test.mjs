// The rewriter changes nothing the program does: built plain and built
// for the trace, each program prints the same text, byte for byte, with
// the same addresses, and ends the same way. The lesson, every
// experiment, every page fixture, and programs that go further.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import { EXPERIMENTS, applyEdits } from '../../web/lesson/experiments.js';
import { runModule } from '../../web/run/run_module.js';
import { prepareTrace } from '../../web/trace/prepare.js';
import { runTraced } from '../../web/trace/run.js';
import {
    CLANG14_LESSON,
    CLANG14_PLAIN_LESSON,
    FIXTURE_SOURCES,
    buildAndRunBoth,
    lesson,
    outcome,
    skipUnlessBuilt,
    skipUnlessClang14,
} from './trace_setup.mjs';

async function assertSameRun(source, options) {
    const { plain, traced, trace } = await buildAndRunBoth(source, options);
    assert.deepEqual(outcome(traced), outcome(plain));
    assert.ok(trace.steps.count > 0, 'the traced build records steps');
    return { plain, traced, trace };
}

const fixture = (name) => readFileSync(join(FIXTURE_SOURCES, name), 'utf8');
// A fixture that includes the lesson as main.cpp: compiled as a file of
// its own beside it, the lesson's lines traced.
const withLesson = () => ({ files: { 'main.cpp': lesson() }, sourceName: 'fixture.cpp' });

// The edits the fixtures' CMakeLists.txt makes to the lesson.
const EDITED_LESSONS = [
    {
        name: 'char_bytes',
        edits: [
            {
                from: 'std::int32_t myArray[5] = {4, 67, 24, 265, 231};',
                to: 'char myArray[5] = {72, 105, -61, -87, 33};',
            },
            { from: 'std::int32_t* ptr', to: 'char* ptr' },
        ],
    },
    { name: 'static_array', edits: [{ from: 'std::int32_t myArray[5]', to: 'static std::int32_t myArray[5]' }] },
    {
        name: 'pointer_one_past',
        edits: [{ from: 'static_cast<const void*>(ptr + k)', to: 'static_cast<const void*>(ptr + k + 1)' }],
    },
    {
        name: 'writes_to_stderr',
        edits: [{ from: '    return 0;', to: '    std::cerr << "a note on standard error\\n";\n    return 0;' }],
    },
];

describe('the lesson and its experiments run as their plain builds do', { skip: skipUnlessBuilt }, () => {
    test('the lesson', async () => {
        const { traced } = await assertSameRun(lesson());
        assert.match(traced.stdout, /&myArray\[0\] = 0x[0-9a-f]+\n/);
    });
    for (const experiment of EXPERIMENTS.filter(({ compiles }) => compiles)) {
        test(`the experiment ${experiment.name}`, async () => {
            await assertSameRun(applyEdits(lesson(), experiment).source);
        });
    }
});

describe('the page fixtures run as their plain builds do', { skip: skipUnlessBuilt }, () => {
    for (const { name, edits } of EDITED_LESSONS) {
        test(`the edited lesson ${name}`, async () => {
            await assertSameRun(applyEdits(lesson(), { name, edits }).source);
        });
    }
    const cases = [
        { name: 'exits_with_failure.cpp', check: (run) => assert.equal(run.exitCode, 1) },
        { name: 'traps.cpp', check: (run) => assert.match(run.trap, /unreachable/) },
        { name: 'many_lines.cpp', check: (run) => assert.equal(run.stdout.split('\n').length > 500000, true) },
        { name: 'endless_recursion.cpp', check: (run) => assert.ok(run.stackOverflow) },
    ];
    for (const { name, check } of cases) {
        test(`${name}, which runs the lesson first`, async () => {
            const { traced } = await assertSameRun(fixture(name), withLesson());
            check(traced);
        });
    }
    test('picture_bomb.cpp, past the trace’s cap on steps', async () => {
        const { trace } = await assertSameRun(fixture('picture_bomb.cpp'));
        assert.equal(trace.capped.steps, true);
        assert.equal(trace.steps.count, 10000);
    });
    test('picture_bomb.cpp as the mebibyte_step fixture', async () => {
        await assertSameRun(fixture('picture_bomb.cpp'), { defines: ['ELEMENTS=5', 'APART=(1024 * 1024)'] });
    });
});

const TWICE = `#include <cstdint>
#include <iostream>

void twice(std::int32_t* p, int n)
{
    for (int i = 0; i < n; i++) {
        p[i] = 2 * p[i];
    }
}

int main()
{
    std::int32_t myArray[5] = {4, 67, 24, 265, 231};
    twice(myArray, 5);
    for (int k = 0; k < 5; k++) {
        std::cout << &myArray[k] << " " << myArray[k] << "\\n";
    }
    return 0;
}
`;

const RECURSION = `#include <iostream>

int depth(int n)
{
    int here = n;
    if (n == 0) {
        return 0;
    }
    return depth(n - 1) + (here > 0 ? 1 : 0);
}

int main()
{
    int local = 0;
    std::cout << depth(1000) << " " << &local << "\\n";
    return 0;
}
`;

const PAST_THE_CAP = `#include <iostream>

int main()
{
    long sum = 0;
    for (int k = 0; k < 20000; k++) {
        sum += k;
    }
    std::cout << sum << " " << &sum << "\\n";
    return 0;
}
`;

const HARDER = `#include <cstdint>
#include <iostream>
#include <vector>

#define SQUARE(x) ((x) * (x))

template <typename T>
T largest(const T* values, int count)
{
    T best = values[0];
    for (int i = 1; i < count; i++) if (values[i] > best) best = values[i];
    return best;
}

struct Counter {
    int seen = 0;
    void add(int n) { seen += n; }
};

int main()
{
    std::int32_t myArray[5] = {4, 67, 24, 265, 231};
    std::vector<int> v(myArray, myArray + 5);
    Counter counter;
    auto addAll = [&counter](const std::vector<int>& all) {
        for (int x : all) counter.add(x);
    };
    addAll(v);
    for (int k = 0; k < 3; k++) {
        switch (k) {
        case 0: std::cout << "zero "; break;
        case 1: std::cout << "one "; break;
        default: std::cout << "many "; break;
        }
    }
    int total = 0; for (int j = 0; j < 4; j++) total += j;
    std::cout << largest(myArray, 5) << " " << SQUARE(3) << " " << counter.seen << " " << total << " " << &myArray[0] << "\\n";
    return 0;
}
`;

describe('programs beyond the lesson run as their plain builds do', { skip: skipUnlessBuilt }, () => {
    test('templates, a lambda, range-for, a switch, a macro, and loops on one line', async () => {
        const { traced, trace } = await assertSameRun(HARDER);
        assert.match(traced.stdout, /^zero one many 265 9 591 6 0x[0-9a-f]+\n$/);
        const names = new Set(Array.from(trace.frames.function, (fn) => trace.functions[fn].name));
        assert.deepEqual([...names].sort(), ['Counter', 'add', 'largest<int>', 'main', 'operator()']);
        // The loop on line 36 goes round 4 times, each a step, and tests once more.
        assert.equal(Array.from(trace.steps.line).filter((line) => line === 36).length, 5);
    });

    test('a function taking std::int32_t*, which doubles the caller’s array', async () => {
        const { traced } = await assertSameRun(TWICE);
        assert.match(traced.stdout, /^0x[0-9a-f]+ 8\n0x[0-9a-f]+ 134\n/);
    });
    test('recursion 1,000 deep, each call its own frame on the trace', async () => {
        const { traced, trace } = await assertSameRun(RECURSION);
        assert.match(traced.stdout, /^1000 0x[0-9a-f]+\n$/);
        assert.equal(trace.frames.count, 1002);
    });
    test('a loop past the cap on steps: its output and exit whole, the cap said', async () => {
        const told = [];
        const { traced, trace } = await assertSameRun(PAST_THE_CAP, { onFull: (full) => told.push(full) });
        assert.match(traced.stdout, /^199990000 0x[0-9a-f]+\n$/);
        assert.deepEqual(
            told.map((full) => ({ steps: full.steps.count, capped: full.capped })),
            [{ steps: 10000, capped: { steps: true, bytes: false } }],
            'told once, when the cap was reached',
        );
        assert.equal(traced.exitCode, 0);
        assert.deepEqual(trace.capped, { steps: true, bytes: false });
        assert.equal(trace.steps.count, 10000);
    });
});

describe(
    "the lesson as the toolchain's Clang 14 builds it, with the hooks linked in",
    { skip: skipUnlessClang14 },
    () => {
        test('runs as its plain build does, and steps through every line the site’s build steps', async () => {
            const prepared = prepareTrace(new Uint8Array(readFileSync(CLANG14_LESSON)), { source: lesson() });
            assert.deepEqual(prepared.refused, []);
            const { run, trace } = await runTraced(prepared);
            const plain = await runModule(new Uint8Array(readFileSync(CLANG14_PLAIN_LESSON)), () => {});
            assert.deepEqual(outcome(run), outcome(plain));
            assert.deepEqual(
                [...new Set(trace.steps.line)],
                [9, 10, 14, 16, 20, 21, 26, 28, 32, 33, 36, 39, 40, 45, 49, 50],
            );
        });
    },
);
