// The trace handed out in parts while the program runs: each part holds
// what was recorded since the part before, so that a run stopped from
// outside (the learner's Stop ends its worker, which is busy inside
// WebAssembly and hears nothing) keeps its trace as far as the last part,
// and the parts cost no more in all than the trace itself
// (part_joiner.js joins them into one).
//
// A part holds only records no later hook changes: the changes and bytes
// of the steps before the latest (the latest may yet merge with the next
// hook's, or be recorded again as its frame returns), and those steps but
// the last of them (a call's second step gives its parameters' bytes to
// its first, in a change of its own), the frames they stand in, the blocks
// and the accesses a step has seen, and the releases of blocks handed out
// before. Every row keeps its place: a part's rows
// follow on from the last part's, so that the joined trace's steps,
// changes and offsets are those the recorder gave them.

import { FORM_NAMES } from './heap_faults.js';

// A change's offset where it unsets its variable (recorder.js's).
const UNSET = 0xffffffff;

// Where the bytes of the changes from `first` on start: at the first of
// them that keeps bytes, or, where none does, at the end of the pool.
function bytesFrom(changes, first, poolCount) {
    for (let change = first; change < changes.count; change++) {
        if (changes.of.offset[change] !== UNSET) return changes.of.offset[change];
    }
    return poolCount;
}

// `head`: what every part's trace carries whole (its tables, memory,
// limits), handed out with the first part; `store`, `heap` and `writes`,
// the recorder's (recorder.js, heap_recorder.js, write_recorder.js).
// Returns part(hooks): the next part, `hooks` the hooks called so far.
export function createPartCutter(head, { store, heap, writes }) {
    const sent = { steps: 0, frames: 0, changes: 0, bytes: 0, blocks: 0, writes: null };
    let first = true;
    return (hooks) => {
        const { steps, frames, changes, pool, slots } = store;
        const stepsTo = Math.max(sent.steps, steps.count - 2);
        const changesTo = steps.count > 0 ? steps.of.changes[steps.count - 1] : sent.changes;
        const bytesTo = Math.max(sent.bytes, bytesFrom(changes, changesTo, pool.count));
        // A step's frame (and so all before it: its callers, and those
        // that have returned) has its base by the time the next step is.
        let framesTo = sent.frames;
        for (let step = sent.steps; step < stepsTo; step++) framesTo = Math.max(framesTo, steps.of.frame[step] + 1);
        const heapPart = heap.since(sent.blocks);
        const accesses = writes.since(sent.writes);
        const part = {
            head: first ? { ...head, forms: FORM_NAMES } : null,
            steps: steps.cut(sent.steps, stepsTo, 'line', 'place', 'frame', 'output', 'input', 'changes'),
            frames: frames.cut(sent.frames, framesTo, 'function', 'parent', 'callerPlace', 'base', 'slot'),
            changes: changes.cut(sent.changes, changesTo, 'step', 'slot', 'offset', 'length', 'written'),
            bytes: pool.of.bytes.slice(sent.bytes, bytesTo),
            blocks: heapPart.blocks,
            freed: heapPart.freed,
            writes: accesses.writes,
            reads: accesses.reads,
            slotCount: slots.count,
            hooks,
        };
        first = false;
        Object.assign(sent, {
            steps: stepsTo,
            frames: framesTo,
            changes: changesTo,
            bytes: bytesTo,
            blocks: heapPart.to,
            writes: accesses.mark,
        });
        return part;
    };
}
