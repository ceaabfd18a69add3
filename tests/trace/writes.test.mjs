// Every write seen, on real traces recorded in Node with the site's
// compiler: each program of the table is built for the trace, run, and read
// step by step (web/step_view's model and words), and the lines it must show
// at the steps named are written out as the view says them. A step marks
// what was written and read since the step before; "changed" only where a
// write changed a value that was written before; memory never written since
// its frame or block began is indeterminate, with its bytes; a write that
// lands past an array is said where it landed; and a read or write through
// a null pointer stops the run at its line.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { runFailure } from '../../web/run/run_failure.js';
import { stepModel } from '../../web/step_view/model.js';
import { stepLines } from '../../web/step_view/words.js';
import { readTrace } from '../../web/trace/step_state.js';
import { buildAndRunBoth, skipUnlessBuilt } from './trace_setup.mjs';

const program = (lines) => `${lines.join('\n')}\n`;

// An array declared and not written, then written one element at a time,
// summed, and written one past its end.
const NEVER_WRITTEN = program([
    'int main()',
    '{',
    '    int a[5];',
    '    int x = 1;',
    '    a[0] = 3;',
    '    a[1] = 4;',
    '    int sum = 0;',
    '    for (int i = 0; i < 2; i++) {',
    '        sum += a[i];',
    '    }',
    '    a[5] = 7;',
    '    x = 1;',
    '    return sum - 7 + x - 1;',
    '}',
]);

// The classic loop that runs one round too many, and on: into the padding
// past the array, then into its neighbour.
const WALKS_OFF = program([
    'int main()',
    '{',
    '    int x = 1;',
    '    int a[4];',
    '    for (int i = 0; i < 7; i++) {',
    '        a[i] = i;',
    '    }',
    '    return 0;',
    '}',
]);

// The same on the heap: a block of four, and five written.
const WALKS_OFF_THE_HEAP = program([
    'int main()',
    '{',
    '    int* p = new int[4];',
    '    for (int i = 0; i <= 4; i++) {',
    '        p[i] = i;',
    '    }',
    '    return 0;',
    '}',
]);

// The library writing for the learner: memset, strcpy, std::fill, a
// stream's >>; calloc's block and a global, written from the start.
const LIBRARY = program([
    '#include <algorithm>',
    '#include <cstdlib>',
    '#include <cstring>',
    '#include <sstream>',
    '',
    'int counts[3];',
    '',
    'int main()',
    '{',
    '    int b[4];',
    '    std::memset(b, 0, sizeof b);',
    '    char s[8];',
    '    std::strcpy(s, "hi");',
    '    int c[3];',
    '    std::fill(c, c + 3, 9);',
    '    int n;',
    '    std::istringstream in("42");',
    '    in >> n;',
    '    int* z = static_cast<int*>(std::calloc(3, sizeof(int)));',
    '    counts[1] = n;',
    '    std::free(z);',
    '    return 0;',
    '}',
]);

// Each program, and the lines that must be among the words of the steps
// named (from 1, as the view counts them).
const CASES = [
    {
        name: 'int a[5] never written is indeterminate with its bytes, until each element is written; sum += a[i] reads a[i]',
        source: NEVER_WRITTEN,
        steps: {
            2: [
                'a (int[5]) = indeterminate: never written, its bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00',
            ],
            4: [
                'Written since the step before: a[0].',
                'a (int[5]) = {3, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00}',
            ],
            8: ['Changed since the step before: sum, i.', 'Read since the step before: a[0], sum, i.'],
            10: ['Read since the step before: a[1], sum, i.'],
        },
    },
    {
        name: 'a[5] = 7 is a write one past the end of a, where no variable lies; writing x again with its own value changes nothing',
        source: NEVER_WRITTEN,
        steps: {
            12: ['a[5] = 7 wrote 4 bytes one past the end of a: no variable lies there.'],
            13: ['Written since the step before: x.', 'x (int) = 1'],
        },
        absent: { 13: ['Changed since the step before: x.'] },
    },
    {
        name: 'a loop that walks off an array writes past its end, then into its neighbour x',
        source: WALKS_OFF,
        steps: {
            11: ['Written since the step before: a[3], i.'],
            13: ['a[i] = i wrote 4 bytes one past the end of a: no variable lies there.'],
            15: ['a[i] = i wrote 4 bytes at 4 bytes past the end of a: no variable lies there.'],
            17: [
                'Changed since the step before: x, i.',
                'a[i] = i wrote 4 bytes at 8 bytes past the end of a, into x.',
                'x (int) = 6',
            ],
        },
    },
    {
        name: 'a loop that walks off a block on the heap writes one past its end',
        source: WALKS_OFF_THE_HEAP,
        steps: {
            13: [
                'p[i] = i wrote 4 bytes one past the end of block 1: no variable lies there.',
                'block 1 (int[4], 16 bytes, new[] at line 3) = {0, 1, 2, 3}',
            ],
        },
    },
    {
        name: "the library's writes for the learner are marks too: memset, strcpy, std::fill, a stream's >>; calloc's block and a global are written",
        source: LIBRARY,
        steps: {
            3: ['Written since the step before: b.', 'b (int[4]) = {0, 0, 0, 0}'],
            2: ['counts (int[3]) = {0, 0, 0}'],
            4: ['Written since the step before: s[0], s[1], s[2].'],
            5: ['Written since the step before: c.', 'c (int[3]) = {9, 9, 9}'],
            7: ['Written since the step before: n.', 'n (int) = 42'],
            8: [
                'Written since the step before: z, block 1.',
                'block 1 (int[3], 12 bytes, calloc at line 19) = {0, 0, 0}',
            ],
            9: ['Written since the step before: counts[1].', 'counts (int[3]) = {0, 42, 0}'],
        },
    },
];

const stepsOf = (trace) => {
    const reader = readTrace(trace);
    return Array.from({ length: reader.count }, (_, i) => stepLines(stepModel(reader, i)));
};

describe('every write seen, program by program', { skip: skipUnlessBuilt }, () => {
    for (const { name, source, steps: expected, absent = {} } of CASES) {
        test(name, async () => {
            const { plain, traced, trace } = await buildAndRunBoth(source);
            assert.equal(traced.exitCode, plain.exitCode);
            const steps = stepsOf(trace);
            for (const [step, lines] of Object.entries(expected)) {
                const said = steps[Number(step) - 1];
                for (const line of lines) assert.ok(said.includes(line), `step ${step} says\n${said.join('\n')}`);
            }
            for (const [step, lines] of Object.entries(absent)) {
                const said = steps[Number(step) - 1];
                for (const line of lines) assert.ok(!said.includes(line), `step ${step} says\n${said.join('\n')}`);
            }
        });
    }
});

// A write and a read through a null pointer, each after a line of output.
const NULL_WRITE = program([
    '#include <iostream>',
    '',
    'int main()',
    '{',
    '    int* p = nullptr;',
    '    std::cout << "before\\n";',
    '    *p = 5;',
    '    std::cout << "after\\n";',
    '    return 0;',
    '}',
]);

const NULL_READ = program([
    '#include <iostream>',
    '',
    'struct Point {',
    '    int x;',
    '    int y;',
    '};',
    '',
    'int main()',
    '{',
    '    Point* p = nullptr;',
    '    std::cout << "before\\n";',
    '    int y = p->y;',
    '    return y;',
    '}',
]);

// The library reading through a null pointer for the learner.
const NULL_IN_THE_LIBRARY = program([
    '#include <cstring>',
    '#include <iostream>',
    '',
    'int main()',
    '{',
    '    const char* p = nullptr;',
    '    std::cout << "before\\n";',
    '    std::size_t n = std::strlen(p);',
    '    return static_cast<int>(n);',
    '}',
]);

describe('a null pointer', { skip: skipUnlessBuilt }, () => {
    for (const { what, source, said, line } of [
        {
            what: 'written through stops the run at its line, its trace and its output kept up to there',
            source: NULL_WRITE,
            said: 'The program was stopped: *p = 5 at line 7 writes through a null pointer. Its output and its steps up to there are below.',
            line: 7,
        },
        {
            what: 'read through, at a member, stops the run at its line as well',
            source: NULL_READ,
            said: 'The program was stopped: int y = p->y at line 12 reads through a null pointer. Its output and its steps up to there are below.',
            line: 12,
        },
        {
            what: 'read through by the library, for the learner, stops the run at the line that called it',
            source: NULL_IN_THE_LIBRARY,
            said: 'The program was stopped: std::size_t n = std::strlen(p) at line 8 reads through a null pointer. Its output and its steps up to there are below.',
            line: 8,
        },
    ]) {
        test(what, async () => {
            const { plain, traced, trace } = await buildAndRunBoth(source);
            // Untraced, the module writes to address 0 as to any memory.
            assert.equal(plain.trap, null);
            assert.equal(runFailure(traced), said);
            assert.equal(traced.stdout, 'before\n');
            const reader = readTrace(trace);
            assert.equal(reader.lineAt(reader.count - 1), line);
        });
    }
});
