// Records the allocator's calls as the program runs (the heap hooks of
// hooks.js, spliced in by allocator_rewrite.js): each block handed out,
// with its address, its size, the form that asked for it (new[], malloc)
// and the line; and when and where it was released. Its bytes are read at
// each step where they may have changed, kept where they did, like a
// variable's (the recorder's store and its slots).
//
// Only the outermost call counts: operator new calls malloc, delete[]
// calls delete, realloc may call malloc and free, and each is one call of
// the learner's. A block's step is the first step that sees it: what a
// call between two steps did shows at the next, so the calls since the
// step before are stamped with the step as it is recorded (again, where
// one line's hooks merge into one step).
//
// A release that would corrupt the heap (heap_faults.js) is refused
// before the allocator runs it: the program is stopped there, as the time
// limit stops it, with the sentence that says why.

import { StoppedAtFault } from '../run/run_module.js';
import { Columns } from './columns.js';
import { ALLOCATORS } from './allocators.js';
import { FORM_NAMES, createHeapLedger } from './heap_faults.js';
import { WRITTEN } from './write_recorder.js';

// What a block's record costs, counted against the trace's limit on bytes.
export const BLOCK_BYTES = 32;

// The most blocks whose bytes are read at one step, the earliest handed
// out of those still live: a program that holds a million blocks still
// records each step in the time a step takes.
export const BLOCKS_READ = 1024;

// A block's step or release step before a step has seen it.
const PENDING = -2;
const NEVER = -1;
// A release no step has seen yet, in the blocks handed out while the
// program runs (createHandOut): past every step they hold.
const PAST_EVERY_STEP = 0x7fffffff;

// Each kind's form, as an index into FORM_NAMES.
const FORM_OF = ALLOCATORS.map(({ form }) => FORM_NAMES.indexOf(form));

// What the trace keeps of each block.
const BLOCK_COLUMNS = {
    address: Uint32Array,
    size: Uint32Array,
    form: Uint8Array,
    line: Int32Array,
    depth: Uint8Array,
    step: Int32Array,
    slot: Int32Array,
    freedStep: Int32Array,
    freedLine: Int32Array,
    freedForm: Uint8Array,
};

// The blocks a step has seen, from those `pending`, stamped with `index`.
function stamp(of, pending, index) {
    for (const block of pending) {
        if (of.step[block] === PENDING) of.step[block] = index;
        if (of.freedStep[block] === PENDING) of.freedStep[block] = index;
    }
}

// The live blocks by address, in the order they were handed out, and
// those released (heap_faults.js): while the trace records, block n is the
// trace's block n - 1, read from its records.
function ledgerOf(blocks) {
    return createHeapLedger({
        count: () => blocks.count,
        form: (id) => blocks.of.form[id - 1],
        line: (id) => blocks.of.line[id - 1],
        size: (id) => blocks.of.size[id - 1],
        freedLine: (id) => blocks.of.freedLine[id - 1],
        latestAt(address) {
            let block = blocks.count - 1;
            while (block >= 0 && blocks.of.address[block] !== address) block--;
            return block + 1;
        },
    });
}

// The blocks handed out while the program runs, for a trace in parts
// (trace_parts.js): since(from, pending) gives the blocks a step has seen
// from block `from` on, as finish() gives them but for a release no step
// has seen yet, past every step they hold; the releases a step has seen
// since the last call of blocks handed out before, which no later call
// changes (freed: { count, block, step, line, form }); and `to`, where
// the next call starts. The recorder tells it each step (`stepSaw`) and
// each release (`released`).
function createHandOut(blocks) {
    const { of } = blocks;
    let seen = 0;
    let handing = false;
    let waiting = [];
    return {
        stepSaw() {
            seen = blocks.count;
        },
        released(block) {
            if (handing && block < seen) waiting.push(block);
        },
        since(from, pending) {
            if (!handing) waiting = pending.filter((block) => block < seen && of.freedStep[block] === PENDING);
            handing = true;
            const cut = blocks.cut(from, seen, ...Object.keys(BLOCK_COLUMNS));
            cut.freedStep = cut.freedStep.map((step) => (step === PENDING ? PAST_EVERY_STEP : step));
            const told = waiting.filter((block) => of.freedStep[block] !== PENDING);
            waiting = waiting.filter((block) => of.freedStep[block] === PENDING);
            const freed = {
                count: told.length,
                block: Int32Array.from(told),
                step: Int32Array.from(told, (block) => of.freedStep[block]),
                line: Int32Array.from(told, (block) => of.freedLine[block]),
                form: Uint8Array.from(told, (block) => of.freedForm[block]),
            };
            return { blocks: cut, freed, to: seen };
        },
    };
}

// `store`: the recorder's store (its slots and bytes); `lineNow()`: the
// line of the learner's code running now, or 0 outside it; `added()` is
// told of each block recorded, for the recorder to hold the trace to its
// bytes between two steps too (the library may hand out a million blocks
// within one line: std::list<int> l(1000000)). `checked`: whether every
// allocator the module has was rewritten, so that the ledger sees every
// block (else a release is never judged); `onFault(sentence, line)` hears
// the fault that stops the program, before it is thrown; `depthNow()` how
// many of the learner's frames are on the stack, kept with each block;
// `variableAt(address)` the name of the variable in scope that holds the
// address, or null, for a release of a variable's address to say so;
// `writes`, the recorder's writes (write_recorder.js): a block's bytes are
// not written as it begins, but calloc's, and those realloc kept.
export function createHeapRecorder(
    store,
    lineNow,
    {
        depthNow = () => 0,
        variableAt = () => null,
        added = () => {},
        checked = false,
        onFault = () => {},
        writes = null,
    } = {},
) {
    const blocks = new Columns(BLOCK_COLUMNS, 256);
    // The calls under way: their kind and arguments, the outermost first.
    const calls = [];
    let pending = [];
    let recording = true;
    const ledger = ledgerOf(blocks);
    const handOut = createHandOut(blocks);

    function allocate(kind, address, size, { from = address, kept = 0 } = {}) {
        if (address === 0) return;
        writes?.began(address, size, { zeroed: ALLOCATORS[kind].role === 'calloc', from, kept });
        if (recording) record(kind, address, size);
        ledger.allocated(address, FORM_OF[kind], lineNow());
    }

    function record(kind, address, size) {
        const block = blocks.add();
        const { of } = blocks;
        of.address[block] = address;
        of.size[block] = size;
        of.form[block] = FORM_OF[kind];
        of.line[block] = lineNow();
        // Past 255 frames deep, kept as 255: deeper than that, a step
        // judges no block unreachable (step_view/reachable.js).
        of.depth[block] = Math.min(depthNow(), 255);
        of.step[block] = PENDING;
        of.slot[block] = store.newSlots(1);
        of.freedStep[block] = NEVER;
        pending.push(block);
        added();
    }

    // Where the trace no longer records, a block it holds is still told
    // where it was released, for the ledger; it stays unreleased within
    // the trace.
    function release(kind, address) {
        const id = ledger.released(address, FORM_OF[kind], lineNow());
        if (id === 0 || id > blocks.count) return;
        const block = id - 1;
        const { of } = blocks;
        of.freedLine[block] = lineNow();
        of.freedForm[block] = FORM_OF[kind];
        if (!recording) return;
        of.freedStep[block] = PENDING;
        pending.push(block);
        handOut.released(block);
    }

    // The outermost call has ended with `result`.
    function ended({ kind, a, b, c }, result, memory) {
        const { role } = ALLOCATORS[kind];
        if (role === 'allocate') allocate(kind, result, a);
        else if (role === 'calloc') allocate(kind, result, Math.imul(a, b) >>> 0);
        else if (role === 'aligned') allocate(kind, result, b);
        else if (role === 'release') release(kind, a);
        else if (role === 'memalign' && result === 0 && a + 4 <= memory.byteLength) {
            // The allocator's own store of the block's address, which no hook sees.
            writes?.touched(a, 4);
            allocate(kind, new DataView(memory).getUint32(a, true), c);
        } else if (role === 'realloc') {
            // What realloc kept of the block it was given: its bytes up to its size.
            const old = ledger.live.get(a);
            const kept = old === undefined || old > blocks.count ? 0 : blocks.of.size[old - 1];
            if (a !== 0 && (result !== 0 || b === 0)) release(kind, a);
            allocate(kind, result, b, { from: a, kept });
        }
    }

    return {
        blocks,
        // Whether a call of the allocator is under way.
        busy: () => calls.length > 0,
        enter(kind, a, b, c) {
            const { role } = ALLOCATORS[kind];
            if (checked && calls.length === 0 && (role === 'release' || role === 'realloc')) {
                const line = lineNow();
                const sentence = ledger.fault(a >>> 0, FORM_OF[kind], line, variableAt);
                if (sentence !== null) {
                    onFault(sentence, line);
                    throw new StoppedAtFault(sentence);
                }
            }
            calls.push({ kind, a: a >>> 0, b: b >>> 0, c: c >>> 0 });
        },
        leave(result, kind, memory) {
            const call = calls.pop();
            if (calls.length === 0 && call !== undefined && call.kind === kind) {
                ended(call, result >>> 0, memory);
            }
            return result;
        },
        // Step `index` is being recorded: the calls since the step before
        // show from it, and each live block's bytes are read.
        atStep(index, memory, cap) {
            const { of } = blocks;
            stamp(of, pending, index);
            pending = [];
            handOut.stepSaw();
            let read = 0;
            for (const id of ledger.live.values()) {
                if (read++ >= BLOCKS_READ) break;
                const block = id - 1;
                const size = Math.min(of.size[block], cap);
                const at = of.address[block];
                if (at + size <= memory.length && !store.stands(of.slot[block], at, size)) {
                    const state = writes === null ? undefined : writes.writtenOf(at, size);
                    const mask = state === WRITTEN.some ? writes.writtenMask(at, size) : null;
                    store.keepBytes(index, of.slot[block], memory, at, size, state, mask);
                }
            }
        },
        // Once the trace is full, calls are no longer recorded.
        stop() {
            recording = false;
        },
        usedBytes: () => blocks.count * BLOCK_BYTES,
        // Blocks no step saw (handed out after the last) are past the last
        // step; one released after it, never released within the trace.
        finish(stepCount) {
            stamp(blocks.of, pending, stepCount);
            pending = [];
            const finished = blocks.finish(...Object.keys(BLOCK_COLUMNS));
            return { ...finished, forms: FORM_NAMES };
        },
        // While the program runs: createHandOut's.
        since: (from) => handOut.since(from, pending),
    };
}
