// The one reader of a recorded trace (recorder.js's finish()): the only
// code that knows how a trace is stored. The view, the text form and the
// trace's delivery to the tests all read a trace through it.
//
//   const reader = readTrace(trace)
//   reader.count         how many steps were recorded
//   reader.capped        { steps, bytes }: which of the trace's caps stopped it
//   reader.stopped       whether it was cut where its run was stopped from outside,
//                        its last step not the run's own (web/trace/part_joiner.js)
//   reader.fault         { line, text }: the release that would have corrupted the
//                        heap, which stopped the program at the last step; or null
//   reader.ended         whether the program ended on its own: returned from main or
//                        called exit (trace.ended, run.js's)
//   reader.limits        the caps themselves
//   reader.lineAt(k)     step k's line, from 0
//   reader.state(k)      step k whole:
//
//   { index, line, output, globals: [variable], globalsRefused, frames: [{ id, name, line,
//     first (the frame's first step), variables: [variable], refused }], blocks: [block],
//     blocksNotRead, writes: [access], reads: [access] }, each variable { name, slot, line,
//     type, address, size, set, bytes, written, cut, since }, and a function's static
//     among the globals with `staticIn`, its function's name; `refused` (and
//     `globalsRefused`) the variables the DWARF reader left out, each { name, line, why }
//   block: { id, address, size, form, line, depth, step, freed, reusedBy,
//     neverFreed, bytes, written, since, cut }
//   access: { address, size, line (the learner's line that made it, 0 for
//     the library), statement (that line's text), bytes (a learner's
//     write: what it left, its first 64), before (the address the same
//     instruction wrote or read the time before, or null) }
//
// frames run from the innermost, the one whose line it is, out to main;
// each frame's `id` is the trace's own, so that a function called twice
// is two frames, never one changed, and so is each variable's `slot`: an
// inner x in a block is not the outer x of its frame. `line` is where the
// variable is declared. `set` is false for a variable whose
// declaration has not run yet (then `bytes` is null); `cut` is true where
// its bytes were cut to the trace's limit for one variable (its first 4
// KiB are kept). `since` is the step its bytes were first seen as they are
// (-1 where not set). `output` is how many characters had been written.
//
// `blocks` are those the allocator had handed out by the step, numbered
// from 1 in the order handed out: `form` how (new[], malloc), `line` where,
// `depth` how many of the learner's frames were on the stack then;
// `freed` { line, form } once released, else null; `reusedBy` the number of
// the first block handed out since over its memory, once there is one
// (else 0); `neverFreed` where no release of it was recorded at all;
// `bytes` as a step last read them (null where none were kept: a block
// past the trace's count of blocks read a step). A step reads back the
// first 1,024 blocks still drawn, and the latest 1,024 over whose memory
// another now lies; `blocksNotRead` counts the drawn ones left.
//
// `written` says which of a value's bytes were ever written since its
// frame or block began: null where all were (a global's, calloc's), else
// one byte each, 1 where written. `writes` and `reads` are those made
// since the step before, which this step is the first to show: the
// first 4,096 of each (the library's writes to its own frames are not
// recorded; reads are the learner's code's only).
//   reader.blockHolding(k, address)   the block that holds `address` at step k
//                                     (as in `blocks`), whether or not the step
//                                     reads it back; or null

import { indexBlocks } from './block_index.js';

// The latest change to `slot` at or before step `index`, or -1: a binary
// search in the slot's own changes.
function latestChange(index, slot, bySlot) {
    const { start, list } = bySlot;
    let low = start[slot];
    let high = start[slot + 1] - 1;
    let found = -1;
    while (low <= high) {
        const middle = (low + high) >> 1;
        if (bySlot.step[list[middle]] <= index) {
            found = list[middle];
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

// Each slot's changes in order, made once for a trace by its reader.
function changesBySlot(trace) {
    const { changes, slotCount } = trace;
    const start = new Uint32Array(slotCount + 1);
    for (let i = 0; i < changes.count; i++) start[changes.slot[i] + 1]++;
    for (let slot = 0; slot < slotCount; slot++) start[slot + 1] += start[slot];
    const fill = start.slice(0, slotCount);
    const list = new Uint32Array(changes.count);
    for (let i = 0; i < changes.count; i++) list[fill[changes.slot[i]]++] = i;
    return { start, list, step: changes.step };
}

// Which bytes of a change were written: null for all of them, else a mask
// (kept after its bytes), or none.
function writtenOf(trace, change) {
    const state = trace.changes.written?.[change] ?? 1;
    const length = trace.changes.length[change];
    if (state === 1) return null;
    if (state === 0) return new Uint8Array(length);
    const offset = trace.changes.offset[change] + length;
    return trace.bytes.subarray(offset, offset + length);
}

// The most accesses a step reads back, of its writes and of its reads.
const ACCESSES_READ_BACK = 4096;

const NO_ACCESSES = { count: 0, step: new Int32Array(0) };

// The first record of `records` at step `index` or later: a binary
// search, for records are kept in the order of their steps.
function firstAt(records, index) {
    let low = 0;
    let high = records.count;
    while (low < high) {
        const middle = (low + high) >> 1;
        if (records.step[middle] < index) low = middle + 1;
        else high = middle;
    }
    return low;
}

// For each record, the one before it from the same instruction (site), or
// -1; the library's records have none.
function previousBySite(records) {
    const previous = new Int32Array(records.count).fill(-1);
    const latest = new Map();
    for (let i = 0; i < records.count; i++) {
        const site = records.site[i];
        if (site < 0) continue;
        if (latest.has(site)) previous[i] = latest.get(site);
        latest.set(site, i);
    }
    return previous;
}

// The writes or reads that step `index` is the first to show.
function accessesAt(trace, records, previous, index) {
    const found = [];
    const memory = trace.memory ?? { sites: [], statements: {} };
    for (let i = firstAt(records, index); i < records.count && records.step[i] === index; i++) {
        if (found.length >= ACCESSES_READ_BACK) break;
        const site = records.site[i];
        const line = site >= 0 ? (memory.sites[site]?.line ?? 0) : 0;
        const kept = records.kept?.[i] ?? 0xffffffff;
        const size = Math.min(records.size[i], 64);
        found.push({
            address: records.address[i],
            size: records.size[i],
            line,
            statement: memory.statements[line] ?? '',
            bytes: kept === 0xffffffff ? null : records.bytes.subarray(kept, kept + size),
            before: previous[i] < 0 ? null : records.address[previous[i]],
        });
    }
    return found;
}

// One variable as it stood at step `index`: `base` is its frame's base.
function variableAt(trace, index, variable, slot, base, bySlot) {
    const address = variable.place.address ?? (base + variable.place.frameOffset) >>> 0;
    const change = latestChange(index, slot, bySlot);
    const set = change >= 0 && trace.changes.offset[change] !== 0xffffffff;
    const offset = trace.changes.offset[change];
    const bytes = set ? trace.bytes.subarray(offset, offset + trace.changes.length[change]) : null;
    return {
        name: variable.name,
        slot,
        line: variable.line,
        ...(variable.staticIn === undefined ? {} : { staticIn: variable.staticIn }),
        type: variable.type,
        address,
        size: variable.type.size,
        set,
        bytes,
        written: set ? writtenOf(trace, change) : null,
        cut: variable.type.size > trace.limits.variableBytes,
        since: set ? trace.changes.step[change] : -1,
    };
}

// The most blocks a step reads back of those drawn (the earliest), and of
// those released with their memory handed out again (the latest): a
// program may hold a million.
const BLOCKS_READ_BACK = 1024;

const NO_BLOCKS = { count: 0 };

// The blocks handed out by step `index` that the step reads back.
function blocksAt(trace, index, bySlot, reuser) {
    const blocks = trace.blocks ?? NO_BLOCKS;
    const shown = [];
    const reused = [];
    for (let i = 0; i < blocks.count && blocks.step[i] <= index; i++) {
        const freedStep = blocks.freedStep[i];
        const over = freedStep >= 0 && freedStep <= index && reuser[i] >= 0 && blocks.step[reuser[i]] <= index;
        (over ? reused : shown).push(i);
    }
    const read = [...shown.slice(0, BLOCKS_READ_BACK), ...reused.slice(-BLOCKS_READ_BACK)].sort((a, b) => a - b);
    const found = read.map((i) => blockAt(trace, index, i, bySlot, reuser));
    return { blocks: found, blocksNotRead: shown.length - Math.min(shown.length, BLOCKS_READ_BACK) };
}

function blockAt(trace, index, i, bySlot, reuser) {
    const { blocks } = trace;
    const freedStep = blocks.freedStep[i];
    const freed = freedStep >= 0 && freedStep <= index;
    const reused = freed && reuser[i] >= 0 && blocks.step[reuser[i]] <= index;
    const change = latestChange(index, blocks.slot[i], bySlot);
    const offset = change < 0 ? 0 : trace.changes.offset[change];
    return {
        id: i + 1,
        address: blocks.address[i],
        size: blocks.size[i],
        form: blocks.forms[blocks.form[i]],
        line: blocks.line[i],
        depth: blocks.depth[i],
        step: blocks.step[i],
        freed: freed ? { line: blocks.freedLine[i], form: blocks.forms[blocks.freedForm[i]] } : null,
        reusedBy: reused ? reuser[i] + 1 : 0,
        neverFreed: freedStep === -1,
        bytes: change < 0 ? null : trace.bytes.subarray(offset, offset + trace.changes.length[change]),
        written: change < 0 ? null : writtenOf(trace, change),
        since: change < 0 ? -1 : trace.changes.step[change],
        cut: blocks.size[i] > trace.limits.variableBytes,
    };
}

// Each frame's first step (-1 for one no step saw), found once for a trace.
function firstSteps(trace) {
    const first = new Int32Array(trace.frames.count).fill(-1);
    for (let i = 0; i < trace.steps.count; i++) {
        const frame = trace.steps.frame[i];
        if (frame >= 0 && first[frame] < 0) first[frame] = i;
    }
    return first;
}

function frameAt(trace, index, frame, place, { bySlot, first }) {
    const fn = trace.functions[trace.frames.function[frame]];
    const base = trace.frames.base[frame];
    const slot0 = trace.frames.slot[frame];
    const live = place < 0 ? [] : trace.places[place].variables;
    const variables = live.map((i) => variableAt(trace, index, fn.variables[i], slot0 + i, base, bySlot));
    const line = place < 0 ? fn.line : trace.places[place].line;
    return { id: frame, name: fn.name, line, first: first[frame], variables, refused: fn.refused ?? [] };
}

// Step `index`, counted from 0: its frames from the innermost out.
function stateAt(trace, index, { bySlot, reuser, first, previous }) {
    if (!(index >= 0 && index < trace.steps.count)) throw new RangeError(`the trace has no step ${index}`);
    const frames = [];
    let frame = trace.steps.frame[index];
    let place = trace.steps.place[index];
    while (frame >= 0) {
        frames.push(frameAt(trace, index, frame, place, { bySlot, first }));
        place = trace.frames.callerPlace[frame];
        frame = trace.frames.parent[frame];
    }
    const globals = trace.globals.map((variable, slot) => variableAt(trace, index, variable, slot, 0, bySlot));
    const { blocks, blocksNotRead } = blocksAt(trace, index, bySlot, reuser);
    const { line, output } = trace.steps;
    const globalsRefused = trace.globalsRefused ?? [];
    const writes = accessesAt(trace, trace.writes ?? NO_ACCESSES, previous.writes, index);
    const reads = accessesAt(trace, trace.reads ?? NO_ACCESSES, previous.reads, index);
    return {
        index,
        line: line[index],
        output: output[index],
        globals,
        globalsRefused,
        frames,
        blocks,
        blocksNotRead,
        writes,
        reads,
    };
}

export function readTrace(trace) {
    const blocks = indexBlocks(trace.blocks ?? NO_BLOCKS);
    const found = {
        bySlot: changesBySlot(trace),
        reuser: blocks.reuser,
        first: firstSteps(trace),
        previous: {
            writes: previousBySite(trace.writes ?? NO_ACCESSES),
            reads: previousBySite(trace.reads ?? NO_ACCESSES),
        },
    };
    return {
        count: trace.steps.count,
        capped: { ...trace.capped },
        stopped: trace.stopped === true,
        fault: trace.fault ?? null,
        ended: trace.ended === true,
        limits: { ...trace.limits },
        lineAt: (k) => trace.steps.line[k],
        state: (k) => stateAt(trace, k, found),
        blockHolding(k, address) {
            const i = blocks.holding(k, address);
            return i < 0 ? null : blockAt(trace, k, i, found.bySlot, found.reuser);
        },
    };
}
