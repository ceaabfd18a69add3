// The heap in the trace and in the step's words, on real traces recorded
// in Node with the site's compiler: each program of the table is built for
// the trace, run, and read step by step (web/step_view's model and
// words), and the lines it must show at the steps named are written out
// as the view says them. A block is numbered in the order it was handed
// out, typed by the pointers at its start, drawn until its memory is
// handed out again, and said never freed at the last step.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { stepModel } from '../../web/step_view/model.js';
import { stepLines } from '../../web/step_view/words.js';
import { readTrace } from '../../web/trace/step_state.js';
import { buildAndRunBoth, skipUnlessBuilt } from './trace_setup.mjs';

const program = (lines) => `${lines.join('\n')}\n`;

// A 4-byte value that nothing wrote since its block was handed out.
const NEVER = 'indeterminate: never written, its bytes 00 00 00 00';

// An array of five on the heap, filled with 10 to 50, a pointer one past
// its end, and released.
const ARRAY = program([
    '#include <cstdint>',
    '',
    'int main()',
    '{',
    '    std::int32_t* p = new std::int32_t[5];',
    '    for (int i = 0; i < 5; i++) {',
    '        p[i] = 10 * (i + 1);',
    '    }',
    '    std::int32_t* end = p + 5;',
    '    delete[] p;',
    '    return 0;',
    '}',
]);

// malloc and free; a block of bytes that no typed pointer reaches, lying
// where the freed one lay; and one never freed.
const MALLOC = program([
    '#include <cstdlib>',
    '',
    'int main()',
    '{',
    '    int* a = static_cast<int*>(std::malloc(3 * sizeof(int)));',
    '    a[0] = 1;',
    '    a[1] = 2;',
    '    a[2] = 3;',
    '    std::free(a);',
    '    void* bytes = std::malloc(6);',
    '    int* leak = static_cast<int*>(std::malloc(sizeof(int)));',
    '    *leak = 9;',
    '    return 0;',
    '}',
]);

// A list of three nodes, each pointing at the one made before it.
const LIST = program([
    'struct Node {',
    '    int value;',
    '    Node* next;',
    '};',
    '',
    'int main()',
    '{',
    '    Node* head = nullptr;',
    '    for (int i = 1; i <= 3; i++) {',
    '        Node* node = new Node;',
    '        node->value = i;',
    '        node->next = head;',
    '        head = node;',
    '    }',
    '    Node** link = &head->next;',
    '    return 0;',
    '}',
]);

// A block released, and its memory handed out again to the next new.
const REUSE = program([
    'int main()',
    '{',
    '    int* p = new int;',
    '    *p = 1;',
    '    delete p;',
    '    int* q = new int;',
    '    *q = 2;',
    '    return 0;',
    '}',
]);

// A block reached by pointers of two types.
const TWO_TYPES = program([
    'int main()',
    '{',
    '    int* numbers = new int[2];',
    '    numbers[0] = 65;',
    '    char* letters = reinterpret_cast<char*>(numbers);',
    '    delete[] numbers;',
    '    return 0;',
    '}',
]);

// Each program, and the lines that must be among the words of the steps
// named (from 1, as the view counts them).
const CASES = [
    {
        name: 'new int[5] filled with 10 to 50 is block 1, p points at its first element, and delete[] frees it',
        source: ARRAY,
        steps: {
            2: ['p (std::int32_t*) = not yet set'],
            3: [
                'p (std::int32_t*) = 0x100c40 \u2192 block 1[0]',
                'On the heap:',
                'block 1 (std::int32_t[5], 20 bytes, new[] at line 5) = indeterminate: never written, its bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00',
            ],
            7: [`block 1 (std::int32_t[5], 20 bytes, new[] at line 5) = {10, 20, ${NEVER}, ${NEVER}, ${NEVER}}`],
            15: [
                'p (std::int32_t*) = 0x100c40 \u2192 block 1[0]',
                'end (std::int32_t*) = 0x100c54 \u2192 one past the end of block 1',
                'block 1 (std::int32_t[5], 20 bytes, new[] at line 5) = {10, 20, 30, 40, 50}',
            ],
            16: [
                'p (std::int32_t*) = 0x100c40 \u2192 block 1[0], freed at line 10: dangling',
                'end (std::int32_t*) = 0x100c54 \u2192 one past the end of block 1, freed at line 10: dangling',
                'block 1 (std::int32_t[5], 20 bytes, new[] at line 5) = freed at line 10',
            ],
        },
    },
    {
        name: 'malloc and free: a freed block stays until its memory is handed out again, and a leak is never freed',
        source: MALLOC,
        steps: {
            6: ['a (int*) = 0x100210 \u2192 block 1[0]', 'block 1 (int[3], 12 bytes, malloc at line 5) = {1, 2, 3}'],
            7: [
                'a (int*) = 0x100210 \u2192 block 1[0], freed at line 9: dangling',
                'block 1 (int[3], 12 bytes, malloc at line 5) = freed at line 9',
            ],
            8: [
                'a (int*) = 0x100210, dangling: block 1 was freed at line 9, and block 2 now lies there',
                'bytes (void*) = 0x100210 \u2192 block 2',
                'block 2 (6 bytes, malloc at line 10) = indeterminate: never written, its bytes 01 00 00 00 02 00: no pointer of a type points at its start',
            ],
            10: [
                'leak (int*) = 0x100220 \u2192 block 3',
                'block 2 (6 bytes, malloc at line 10) = indeterminate: never written, its bytes 01 00 00 00 02 00: no pointer of a type points at its start, never freed',
                'block 3 (int, 4 bytes, malloc at line 11) = 9, never freed',
            ],
        },
    },
    {
        name: "a linked list's nodes are blocks, each next pointing at the block before, and a pointer to a member names it",
        source: LIST,
        steps: {
            5: [
                'node (Node*) = 0x100c40 \u2192 block 1',
                'block 1 (Node, 8 bytes, new at line 10) = indeterminate: never written, its bytes 00 00 00 00 00 00 00 00',
            ],
            20: [
                'head (Node*) = 0x100c60 \u2192 block 3',
                'link (Node**) = 0x100c64 \u2192 block 3.next',
                'block 1 (Node, 8 bytes, new at line 10) = {value = 1, next = 0x0, a null pointer: it points at nothing}, never freed',
                'block 2 (Node, 8 bytes, new at line 10) = {value = 2, next = 0x100c40 \u2192 block 1}, never freed',
                'block 3 (Node, 8 bytes, new at line 10) = {value = 3, next = 0x100c50 \u2192 block 2}, never freed',
            ],
        },
    },
    {
        name: 'a block freed and its memory handed to the next new: the old pointer is dangling, the new one points at block 2',
        source: REUSE,
        steps: {
            4: ['p (int*) = 0x100c40 \u2192 block 1', 'block 1 (int, 4 bytes, new at line 3) = 1'],
            5: [
                'p (int*) = 0x100c40 \u2192 block 1, freed at line 5: dangling',
                'block 1 (int, 4 bytes, new at line 3) = freed at line 5',
            ],
            7: [
                'p (int*) = 0x100c40, dangling: block 1 was freed at line 5, and block 2 now lies there',
                'q (int*) = 0x100c40 \u2192 block 2',
                'block 2 (int, 4 bytes, new at line 6) = 2, never freed',
            ],
        },
    },
    {
        name: 'a block reached by pointers of two types is drawn as the first, and says the other',
        source: TWO_TYPES,
        steps: {
            5: [
                'letters (char*) = 0x100c40 \u2192 block 1[0]',
                `block 1 (int[2], 8 bytes, new[] at line 3; also pointed at as char*) = {65, ${NEVER}}`,
            ],
        },
    },
];

const stepsOf = (trace) => {
    const reader = readTrace(trace);
    return Array.from({ length: reader.count }, (_, i) => stepLines(stepModel(reader, i)));
};

describe('the heap, program by program', { skip: skipUnlessBuilt }, () => {
    for (const { name, source, steps: expected } of CASES) {
        test(name, async () => {
            const { plain, traced, trace } = await buildAndRunBoth(source);
            assert.equal(traced.exitCode, plain.exitCode);
            const steps = stepsOf(trace);
            for (const [step, lines] of Object.entries(expected)) {
                const said = steps[Number(step) - 1];
                for (const line of lines) assert.ok(said.includes(line), `step ${step} says\n${said.join('\n')}`);
            }
        });
    }

    test('a block released stays drawn until its memory is handed out again, and then is drawn no more', async () => {
        const steps = stepsOf((await buildAndRunBoth(REUSE)).trace);
        assert.ok(steps[4].includes('block 1 (int, 4 bytes, new at line 3) = freed at line 5'));
        assert.ok(!steps[5].some((line) => line.startsWith('block 1 ')));
    });

    test('the steps before the first new say nothing of the heap', async () => {
        const steps = stepsOf((await buildAndRunBoth(ARRAY)).trace);
        assert.deepEqual(steps[1], [
            'Step 2 of 16, line 5.',
            'In main, at line 5, the innermost frame:',
            'p (std::int32_t*) = not yet set',
            'end (std::int32_t*) = not yet set',
        ]);
    });
});

// Every form of the allocator the trace records, each called once from the
// learner's code: one block each, with its form and size, freed where the
// program frees it.
const EVERY_FORM = program([
    '#include <cstdlib>',
    '#include <new>',
    '',
    'struct alignas(32) Wide {',
    '    char c[64];',
    '};',
    '',
    'int main()',
    '{',
    '    delete[] new int[5];',
    '    delete new int;',
    '    void* m = std::malloc(8);',
    '    m = std::realloc(m, 16);',
    '    std::free(m);',
    '    std::free(std::calloc(2, 4));',
    '    std::free(std::aligned_alloc(16, 32));',
    '    void* aligned;',
    '    posix_memalign(&aligned, 16, 32);',
    '    std::free(aligned);',
    '    delete new (std::nothrow) int;',
    '    delete[] new (std::nothrow) int[3];',
    '    delete new Wide;',
    '    delete[] new Wide[2];',
    '    ::operator delete(::operator new(4), 4);',
    '    return 0;',
    '}',
]);

describe('every form of the allocator', { skip: skipUnlessBuilt }, () => {
    let blocks;
    before(async () => {
        const reader = readTrace((await buildAndRunBoth(EVERY_FORM)).trace);
        blocks = reader.state(reader.count - 1).blocks;
    });

    test('each call is one block, with the form that asked for it, its size, and the line of its release', () => {
        assert.deepEqual(
            blocks.map((block) => [block.id, block.form, block.size, block.line, block.freed]),
            [
                [1, 'new[]', 20, 10, { line: 10, form: 'delete[]' }],
                [2, 'new', 4, 11, { line: 11, form: 'delete' }],
                [3, 'malloc', 8, 12, { line: 13, form: 'realloc' }],
                [4, 'realloc', 16, 13, { line: 14, form: 'free' }],
                [5, 'calloc', 8, 15, { line: 15, form: 'free' }],
                [6, 'aligned_alloc', 32, 16, { line: 16, form: 'free' }],
                [7, 'posix_memalign', 32, 18, { line: 19, form: 'free' }],
                [8, 'new', 4, 20, { line: 20, form: 'delete' }],
                [9, 'new[]', 12, 21, { line: 21, form: 'delete[]' }],
                [10, 'new', 64, 22, { line: 22, form: 'delete' }],
                [11, 'new[]', 128, 23, { line: 23, form: 'delete[]' }],
                [12, 'new', 4, 24, { line: 24, form: 'delete' }],
            ],
        );
    });
});

// A million blocks handed out within one line, by the library.
const MILLION = program([
    '#include <list>',
    '',
    'int main()',
    '{',
    '    std::list<int> numbers(1000000);',
    '    int* one = new int(7);',
    '    return *one - 7;',
    '}',
]);

describe('a million blocks', { skip: skipUnlessBuilt }, () => {
    test('are all recorded, and a step draws the first 64 and says how many more there are', async () => {
        const { trace } = await buildAndRunBoth(MILLION);
        const reader = readTrace(trace);
        const model = stepModel(reader, reader.count - 1);
        assert.equal(model.blocks.length, 64);
        assert.deepEqual(
            [model.blocks[0].name, model.blocks[63].name, model.blocksLeftOut],
            ['block 1', 'block 64', 999937],
        );
        assert.equal(stepLines(model).at(-1), '\u2026 999,937 more blocks, not listed.');
    });
});
