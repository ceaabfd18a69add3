// Claims about the heap as the site draws it, in a real browser against
// the site served on loopback: a program that makes a linked list on the
// heap, opened by its #code= link and run, shows at its last step each
// node as a block of its own, with the arrows from the pointers on the
// stack and from each node's `next` to the block it points at, and says
// each in words.
//
// The harness is suite.mjs's and the reader of what the page shows
// read_run_markup.mjs's; the few waits are site.test.mjs's, written out
// again here.

import assert from 'node:assert/strict';
import { deflateRawSync } from 'node:zlib';

import { lastStep, readMarkup, runMarkup, siteMarkup, traceMarkup } from './read_run_markup.mjs';
import { ENGINE, SITE, browserSuite } from './suite.mjs';

// Each case waits for the compiler to load and for its run.
const suite = browserSuite({ serveRoot: SITE, timeout: 280000 });

const codeFragment = (source) => `#code=${deflateRawSync(Buffer.from(source, 'utf8')).toString('base64url')}`;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// WebKitWebDriver can lose the answer to a script while the page's
// processes are starved of the processor: a poll only reads the page, so a
// lost answer is asked for again.
const LOST_ANSWER = /Could not parse script result/;

async function waitFor(tab, what, fn, arg = null, ms = 60000) {
    const until = Date.now() + ms;
    for (;;) {
        let value = false;
        try {
            value = await tab.evaluate(fn, arg);
        } catch (error) {
            if (!LOST_ANSWER.test(error.message) || Date.now() > until) throw error;
        }
        if (value) return value;
        if (Date.now() > until) assert.fail(`${what}: not within ${ms / 1000} s`);
        await pause(100);
    }
}

const readSite = (tab) => readMarkup(tab, lastStep, runMarkup, siteMarkup, traceMarkup);

// Whether the compiler loaded; where it cannot run here, the case is
// skipped with the page's own words.
async function compilerReady(t, tab) {
    await waitFor(
        tab,
        'the compiler to load',
        () => document.documentElement.dataset.compiler !== 'loading',
        null,
        180000,
    );
    const shown = await readSite(tab);
    if (shown.compiler === 'ready') return true;
    t.skip(`browser case skipped: the compiler cannot run in ${ENGINE}: ${shown.compilerState}`);
    return false;
}

// The first run's outcome, at its last step, once it is there.
async function firstOutcome(tab) {
    await waitFor(
        tab,
        'the run to end',
        () => {
            const { runs = '0', state } = document.documentElement.dataset;
            return Number(runs) > 0 && ['drawn', 'failed', 'not-compiled', 'unavailable'].includes(state);
        },
        null,
        90000,
    );
    return readSite(tab);
}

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

suite.test(
    "Site draws a heap block and its arrows: a linked list's nodes, each next pointing at the one before",
    async (t) => {
        const tab = await suite.open(suite.server.url('index.html') + codeFragment(LIST));
        if (!(await compilerReady(t, tab))) return;
        const shown = await firstOutcome(tab);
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
    },
);
