// Claims about the heap as the site draws it, in a real browser against
// the site served on loopback: a program that makes a linked list on the
// heap, opened by its #code= link and run, shows at its last step each
// node as a block of its own, with the arrows from the pointers on the
// stack and from each node's `next` to the block it points at, and says
// each in words.
//
// The harness, its waits and its readers are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import { openLinked, siteTest } from './site_toolkit.mjs';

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
        await tab.close();
    },
);
