// The heap in the trace and in the step's words, on real traces recorded
// in Node with the site's compiler: each program of the table is built for
// the trace, run, and read step by step (web/step_view's model and
// words), and the lines it must show at the steps named are written out
// as the view says them. A block is numbered in the order it was handed
// out, typed by the pointers at its start, drawn until its memory is
// handed out again, and said never freed at the last step.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { runFailure } from '../../web/run/run_failure.js';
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

// An array freed twice, through two pointers: the run is stopped at the
// second delete[], its output whole to there.
const TWICE_FREED = program([
    '#include <iostream>',
    '',
    'int main()',
    '{',
    '    int* p = new int[5];',
    '    for (int i = 0; i < 5; i++) {',
    '        p[i] = 10 * (i + 1);',
    '    }',
    '    std::cout << "filled\\n";',
    '    int* q = p;',
    '    std::cout << "freeing\\n";',
    '    delete[] p;',
    '    std::cout << "freeing again\\n";',
    '    delete[] q;',
    '    std::cout << "not reached\\n";',
    '    return 0;',
    '}',
]);

// delete of a new[] block.
const DELETE_OF_NEW_ARRAY = program([
    '#include <iostream>',
    '',
    'int main()',
    '{',
    '    int* numbers = new int[3];',
    '    std::cout << "made\\n";',
    '    delete numbers;',
    '    return 0;',
    '}',
]);

// free of a new block.
const FREE_OF_NEW = program([
    '#include <cstdlib>',
    '',
    'int main()',
    '{',
    '    int* one = new int(4);',
    '    std::free(one);',
    '    return 0;',
    '}',
]);

// free of an address inside a block, not its start.
const FREE_INSIDE = program([
    '#include <cstdlib>',
    '',
    'int main()',
    '{',
    '    int* numbers = static_cast<int*>(std::malloc(4 * sizeof(int)));',
    '    std::free(numbers + 1);',
    '    return 0;',
    '}',
]);

// delete of a variable's address.
const DELETE_OF_VARIABLE = program([
    'int main()',
    '{',
    '    int x = 3;',
    '    int* p = &x;',
    '    delete p;',
    '    return 0;',
    '}',
]);

// A block freed, and freed again once the trace has reached its cap on
// steps: the ledger still follows the allocator.
const FREED_PAST_THE_CAP = program([
    'int main()',
    '{',
    '    int* p = new int[4];',
    '    delete[] p;',
    '    long sum = 0;',
    '    for (int k = 0; k < 20000; k++) {',
    '        sum += k;',
    '    }',
    '    delete[] p;',
    '    return sum > 0 ? 0 : 1;',
    '}',
]);

// Blocks whose addresses are lost: one by its pointer set to null, a list
// of two by its head; and one still held. Node's constructor runs while
// the block it was handed is held by nothing the trace shows.
const LOST = program([
    'struct Node {',
    '    int value;',
    '    Node* next;',
    '    Node(int v, Node* n) : value(v), next(n) {}',
    '};',
    '',
    'int main()',
    '{',
    '    int* p = new int(5);',
    '    p = nullptr;',
    '    Node* head = new Node(1, nullptr);',
    '    head = new Node(2, head);',
    '    head = nullptr;',
    '    int* kept = new int(7);',
    '    return 0;',
    '}',
]);

// More blocks than a step draws, the pointer on the stack into the last.
const SEVENTY = program([
    'struct Node {',
    '    int value;',
    '    Node* next;',
    '};',
    '',
    'int main()',
    '{',
    '    Node* head = nullptr;',
    '    for (int i = 0; i < 70; i++) {',
    '        head = new Node{i, head};',
    '    }',
    '    int* inside = &head->value + 1;',
    '    return 0;',
    '}',
]);

// Each program, and the lines that must be among the words of the steps
// named (from 1, as the view counts them); where the trace stopped the
// run at a fault, `stopped`: the output to there, the fault's sentence, the
// page's words for the run, and its last step's line.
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

const STOPPED = 'The program was stopped before its heap was corrupted: ';
const RUN_ON = '. Run on, the library would have gone on with its memory broken, saying nothing.';

CASES.push(
    {
        name: 'delete[] of a block already freed stops the run there, naming both lines, its trace and output kept',
        source: TWICE_FREED,
        stopped: {
            stdout: 'filled\nfreeing\nfreeing again\n',
            fault: 'delete[] at line 14: block 1 was already freed at line 12',
            failure: `${STOPPED}delete[] at line 14: block 1 was already freed at line 12${RUN_ON}`,
            line: 14,
        },
        steps: {
            18: ['q (int*) = 0x105260 \u2192 block 1[0], freed at line 12: dangling'],
            19: [
                'Step 19 of 19, line 14.',
                'Stopped here, before the heap was corrupted: delete[] at line 14: block 1 was already freed at line 12.',
                'q (int*) = 0x105260 \u2192 block 1[0], freed at line 12: dangling',
                'block 1 (int[5], 20 bytes, new[] at line 5) = freed at line 12',
            ],
        },
    },
    {
        name: 'delete of a new[] block stops the run: it names the form that releases it',
        source: DELETE_OF_NEW_ARRAY,
        stopped: {
            stdout: 'made\n',
            fault: 'delete at line 7: block 1 was made by new[] at line 5, which delete[] releases, not delete',
            line: 7,
        },
        steps: {
            4: [
                'Stopped here, before the heap was corrupted: delete at line 7: block 1 was made by new[] at line 5, which delete[] releases, not delete.',
                'block 1 (int[3], 12 bytes, new[] at line 5) = indeterminate: never written, its bytes 00 00 00 00 00 00 00 00 00 00 00 00',
            ],
        },
    },
    {
        name: 'free of a new block stops the run',
        source: FREE_OF_NEW,
        stopped: {
            stdout: '',
            fault: 'free at line 6: block 1 was made by new at line 5, which delete releases, not free',
            line: 6,
        },
        steps: { 3: ['block 1 (int, 4 bytes, new at line 5) = 4'] },
    },
    {
        name: 'free of an address inside a block, not one an allocation returned, stops the run and names the block',
        source: FREE_INSIDE,
        stopped: {
            stdout: '',
            fault: 'free at line 6: 0x100214 is not an address that an allocation returned: it lies 4 bytes into block 1, made by malloc at line 5',
            line: 6,
        },
        steps: {},
    },
    {
        name: "delete of a variable's address stops the run and names the variable",
        source: DELETE_OF_VARIABLE,
        stopped: {
            stdout: '',
            fault: 'delete at line 5: 0xffff8 is not an address that an allocation returned: it is the address of x, a variable, not of a block',
            line: 5,
        },
        steps: {},
    },
    {
        name: 'a block freed again past the cap on steps still stops the run, its trace capped',
        source: FREED_PAST_THE_CAP,
        stopped: {
            stdout: '',
            fault: 'delete[] at line 9: block 1 was already freed at line 4',
            line: 9,
            capped: true,
        },
        steps: { last: ['Step 10,000 of 10,000, line 7.'] },
    },
    {
        name: 'a block whose address no pointer holds any longer is unreachable from that step, and one held only by such a block says so',
        source: LOST,
        steps: {
            3: ['p (int*) = 0x100c40 \u2192 block 1', 'block 1 (int, 4 bytes, new at line 9) = 5'],
            4: [
                'p (int*) = 0x0, a null pointer: it points at nothing',
                'block 1 (4 bytes, new at line 9) = its bytes 05 00 00 00: no pointer of a type points at its start, unreachable: no pointer holds its address',
            ],
            5: [
                'In Node, at line 4, the innermost frame:',
                'block 2 (8 bytes, new at line 11) = indeterminate: never written, its bytes 00 00 00 00 00 00 00 00: no pointer of a type points at its start',
            ],
            8: [
                'block 3 (Node, 8 bytes, new at line 12) = {value = 2, next = 0x100c50 \u2192 block 2}',
                'block 2 (Node, 8 bytes, new at line 11) = {value = 1, next = 0x0, a null pointer: it points at nothing}',
            ],
            9: [
                'block 2 (8 bytes, new at line 11) = its bytes 01 00 00 00 00 00 00 00: no pointer of a type points at its start, unreachable: only block 3, which no pointer reaches either, holds its address',
                'block 3 (8 bytes, new at line 12) = its bytes 02 00 00 00 50 0c 10 00: no pointer of a type points at its start, unreachable: no pointer holds its address',
            ],
            10: [
                'block 1 (4 bytes, new at line 9) = its bytes 05 00 00 00: no pointer of a type points at its start, never freed, unreachable: no pointer holds its address',
                'block 4 (int, 4 bytes, new at line 14) = 7, never freed',
            ],
        },
    },
    {
        name: 'a pointer into a block past the 64 drawn says which block, not that it points at no variable',
        source: SEVENTY,
        steps: {
            last: [
                'head (Node*) = 0x101090 \u2192 block 70, one of the blocks not drawn',
                'inside (int*) = 0x101094 \u2192 4 bytes into block 70, one of the blocks not drawn',
                'block 64 (Node, 8 bytes, new at line 10) = {value = 63, next = 0x101020 \u2192 block 63}, never freed',
                '\u2026 6 more blocks, not listed.',
            ],
        },
    },
);

const stepsOf = (trace) => {
    const reader = readTrace(trace);
    return Array.from({ length: reader.count }, (_, i) => stepLines(stepModel(reader, i)));
};

describe('the heap, program by program', { skip: skipUnlessBuilt }, () => {
    for (const { name, source, steps: expected, stopped } of CASES) {
        test(name, async () => {
            const { plain, traced, trace } = await buildAndRunBoth(source);
            if (stopped === undefined) {
                assert.equal(traced.exitCode, plain.exitCode);
                assert.equal(traced.fault, null);
            } else {
                assert.deepEqual(
                    { stdout: traced.stdout, exitCode: traced.exitCode, fault: traced.fault, line: trace.fault.line },
                    { stdout: stopped.stdout, exitCode: null, fault: stopped.fault, line: stopped.line },
                );
                if (stopped.capped) assert.equal(trace.capped.steps, true);
                else assert.equal(trace.steps.line[trace.steps.count - 1], stopped.line, 'the last step is the fault');
                assert.equal(trace.fault.text, stopped.fault);
                if (stopped.failure !== undefined) assert.equal(runFailure(traced), stopped.failure);
            }
            const steps = stepsOf(trace);
            if (stopped?.capped) {
                const said = steps.at(-1);
                assert.ok(
                    !said.some((line) => line.startsWith('Stopped here')),
                    'the last step recorded is not the fault',
                );
            }
            for (const [step, lines] of Object.entries(expected)) {
                const said = step === 'last' ? steps.at(-1) : steps[Number(step) - 1];
                for (const line of lines) assert.ok(said.includes(line), `step ${step} says\n${said.join('\n')}`);
            }
        });
    }

    test('a block released stays drawn until its memory is handed out again, and then is drawn no more', async () => {
        const steps = stepsOf((await buildAndRunBoth(REUSE)).trace);
        assert.ok(steps[4].includes('block 1 (int, 4 bytes, new at line 3) = freed at line 5'));
        assert.ok(!steps[5].some((line) => line.startsWith('block 1 ')));
    });

    test('a run stopped before its end calls no block never freed: it had not ended', async () => {
        const { trace } = await buildAndRunBoth(MALLOC);
        assert.equal(trace.ended, true);
        const said = stepsOf({ ...trace, ended: false }).at(-1);
        assert.ok(said.includes('block 3 (int, 4 bytes, malloc at line 11) = 9'), said.join('\n'));
        assert.deepEqual(
            said.filter((line) => line.includes('never freed')),
            [],
        );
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
        assert.ok(
            stepLines(model).includes('one (int*) = 0x1043070 \u2192 block 1000001, one of the blocks not drawn'),
            'a pointer into a block not drawn names it',
        );
    });
});
