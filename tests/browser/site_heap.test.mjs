// Claims about the heap as the site draws it, in a real browser against
// the site served on loopback: a program that makes a linked list on the
// heap, opened by its #code= link and run, shows at its last step each
// node as a block of its own, with the arrows from the pointers on the
// stack and from each node's `next` to the block it points at, and says
// each in words. Then, in the same tab, a table of programs: a delete[]
// of a block already freed, stopped there with both lines said; a block no
// pointer holds; a static counter among the globals and parameters set at
// their call's first step; a million blocks, 64 of them drawn.
//
// The harness, its waits and its readers are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import { answered, codeFragment, nextOutcome, openLinked, readSiteHere, siteTest, waitFor } from './site_toolkit.mjs';

const LIST = `struct Node {
    int value;
    Node* next;
};

int main()
{
    Node* head = nullptr;
    for (int i = 1; i <= 3; i++) {
        Node* node = new Node;
        node->value = i;
        node->next = head;
        head = node;
    }
    Node** link = &head->next;
    return 0;
}
`;

siteTest(
    "Site draws a heap block and its arrows: a linked list's nodes, each next pointing at the one before",
    async (t) => {
        const { tab, shown } = await openLinked(t, LIST);
        if (shown === null) return;
        assert.equal(shown.state, 'drawn', shown.problem ?? '');

        const heap = shown.frames.find((frame) => frame.name === 'heap');
        assert.ok(heap !== undefined, 'the heap is drawn after the frames');
        assert.deepEqual(
            heap.variables.map(({ name, type }) => [name, type]),
            [
                ['block 1', 'Node, 8 bytes, new at line 10, never freed'],
                ['block 2', 'Node, 8 bytes, new at line 10, never freed'],
                ['block 3', 'Node, 8 bytes, new at line 10, never freed'],
            ],
        );
        const cells = heap.variables.flatMap((variable) => variable.cells);
        assert.deepEqual(
            cells.map(({ place, value }) => [place, value]),
            [
                ['h:block 1.value', '1'],
                ['h:block 1.next', '0x0'],
                ['h:block 2.value', '2'],
                ['h:block 2.next', '0x100c40'],
                ['h:block 3.value', '3'],
                ['h:block 3.next', '0x100c50'],
            ],
        );
        assert.deepEqual(
            cells.filter(({ pointsTo }) => pointsTo !== null).map(({ place, target }) => [place, target]),
            [
                ['h:block 2.next', '\u2192 block 1'],
                ['h:block 3.next', '\u2192 block 2'],
            ],
        );

        const main = shown.frames.find((frame) => frame.name === 'main');
        const head = main.variables.find((variable) => variable.name === 'head').cells[0];
        assert.equal(head.target, '\u2192 block 3', 'a pointer into a block names it, and carries no warning');

        for (const arrow of [
            { from: 'f0:head', to: 'h:block 3' },
            { from: 'f0:link', to: 'h:block 3.next' },
            { from: 'h:block 3.next', to: 'h:block 2' },
            { from: 'h:block 2.next', to: 'h:block 1' },
        ]) {
            assert.ok(
                shown.arrows.some(({ from, to }) => from === arrow.from && to === arrow.to),
                `an arrow from ${arrow.from} to ${arrow.to}: ${JSON.stringify(shown.arrows)}`,
            );
        }
        assert.ok(shown.stepText.includes('On the heap:'), shown.stepText.join('\n'));
        assert.ok(
            shown.stepText.includes(
                'block 3 (Node, 8 bytes, new at line 10) = {value = 3, next = 0x100c50 \u2192 block 2}, never freed',
            ),
            shown.stepText.join('\n'),
        );
        await heapTable(tab, shown.runs);
        await tab.close();
    },
);

// The same tab, taken to another program's link (as pasted into its
// address bar): the outcome of its run, at its last step.
async function openHere(tab, source, runs) {
    await tab.evaluate((hash) => {
        window.location.hash = hash;
    }, codeFragment(source));
    return nextOutcome(tab, runs);
}

// The page at step `step` (from 1), gone to by its link.
async function atStep(tab, step) {
    await tab.evaluate((hash) => {
        window.location.hash = hash;
    }, `#step=${step}`);
    await waitFor(
        tab,
        `step ${step}`,
        (wanted) => document.getElementById('step-slider').value === String(wanted - 1),
        step,
    );
    return readSiteHere(tab);
}

const heapOf = (shown) => shown.frames.find((frame) => frame.name === 'heap');
const typesOf = (frame) => frame.variables.map(({ name, type }) => [name, type]);

// How many of the step's pointers carry the warning that they point at no
// variable, and what the picture says of the blocks it left out.
const warningsAndLeftOut = (tab) =>
    answered(
        tab.evaluate(() => ({
            warnings: document.querySelectorAll('#trace-map .target-none').length,
            leftOut: [...document.querySelectorAll('#trace-map .frames-left-out')].map((p) => p.textContent),
        })),
        'reading the warnings',
    );

// An array freed twice through two pointers.
const TWICE_FREED = `#include <iostream>

int main()
{
    int* p = new int[5];
    for (int i = 0; i < 5; i++) {
        p[i] = 10 * (i + 1);
    }
    std::cout << "filled\\n";
    int* q = p;
    std::cout << "freeing\\n";
    delete[] p;
    std::cout << "freeing again\\n";
    delete[] q;
    std::cout << "not reached\\n";
    return 0;
}
`;

// A block whose address is lost, and one kept.
const LOST = `int main()
{
    int* p = new int(5);
    p = nullptr;
    int* kept = new int(7);
    return 0;
}
`;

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

// A million blocks handed out within one line, by the library.
const MILLION = `#include <list>

int main()
{
    std::list<int> numbers(1000000);
    int* one = new int(7);
    return *one - 7;
}
`;

const STOPPED =
    'The program was stopped before its heap was corrupted: delete[] at line 14: block 1 was already freed at ' +
    'line 12. Run on, the library would have gone on with its memory broken, saying nothing.';

// Each program after the list, in the same tab: what the page shows.
async function heapTable(tab, runs) {
    // delete[] of a block already freed: stopped there, its steps and
    // output kept to there, the fault said with both lines.
    let shown = await openHere(tab, TWICE_FREED, runs);
    assert.deepEqual(
        { state: shown.state, problem: shown.problem, output: shown.output, traceShown: shown.traceShown },
        { state: 'failed', problem: STOPPED, output: 'filled\nfreeing\nfreeing again\n', traceShown: true },
    );
    assert.deepEqual(typesOf(heapOf(shown)), [['block 1', 'int[5], 20 bytes, new[] at line 5']]);
    for (const line of [
        'Step 19 of 19, line 14.',
        'Stopped here, before the heap was corrupted: delete[] at line 14: block 1 was already freed at line 12.',
        'q (int*) = 0x105260 \u2192 block 1[0], freed at line 12: dangling',
        'block 1 (int[5], 20 bytes, new[] at line 5) = freed at line 12',
    ]) {
        assert.ok(shown.stepText.includes(line), shown.stepText.join('\n'));
    }

    // A block no pointer holds any longer.
    shown = await openHere(tab, LOST, shown.runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.deepEqual(typesOf(heapOf(shown)), [
        ['block 1', '4 bytes, new at line 3, never freed, unreachable: no pointer holds its address'],
        ['block 2', 'int, 4 bytes, new at line 5, never freed'],
    ]);

    // A static local among the globals at every step, and parameters set
    // at their call's first step.
    shown = await openHere(tab, VALUES, shown.runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    const runsOfValues = shown.runs;
    const globals = shown.frames.find((frame) => frame.name === 'globals');
    assert.deepEqual(typesOf(globals), [['counter', 'int, static in nextId']]);
    assert.ok(shown.stepText.includes('counter (int, static in nextId) = 3'), shown.stepText.join('\n'));
    const secondCall = await atStep(tab, 6);
    assert.ok(secondCall.stepText.includes('counter (int, static in nextId) = 1'), secondCall.stepText.join('\n'));
    const inAdd = await atStep(tab, 12);
    const add = inAdd.frames.find((frame) => frame.name === 'add');
    assert.deepEqual(
        add.variables.map(({ name, cells }) => [name, cells[0].value]),
        [
            ['a', '1'],
            ['b', '2'],
            ['sum', 'not yet set'],
        ],
    );

    // A million blocks: 64 drawn, the rest said, and a pointer into one
    // not drawn says which, with no warning.
    shown = await openHere(tab, MILLION, runsOfValues);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.equal(heapOf(shown).variables.length, 64);
    const one = shown.frames.find((frame) => frame.name === 'main').variables.find((v) => v.name === 'one');
    assert.equal(one.cells[0].target, '\u2192 block 1000001, one of the blocks not drawn');
    assert.deepEqual(await warningsAndLeftOut(tab), {
        warnings: 0,
        leftOut: ['\u2026 999,937 more blocks, not drawn'],
    });
    assert.equal(shown.stepText.at(-1), '\u2026 999,937 more blocks, not listed.');
    assert.deepEqual(tab.errors, [], 'no error on the console');
}
