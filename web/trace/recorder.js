// Answers a traced module's hooks (hooks.js) as it runs, and records the
// trace: per step the line, the frames on the stack, each variable in
// scope with its bytes, how much output had been written and input read,
// the blocks the allocator handed out (heap_recorder.js), and the writes
// and reads of memory (write_recorder.js), which say what was never
// written.
//
// Stored compactly, for a run of 10,000 steps to record in a few hundred
// milliseconds: a variable's bytes are kept only where they changed since
// the step before (one shared pool of bytes, with offsets), and a frame
// once, with its caller. step_state.js reads a step back whole.
//
// Recorded by what changed: a step reads again only the variables (and
// the heap's blocks) that are new to it, or whose bytes a write has
// touched since they were last read (write_epochs.js), and takes the rest
// as the step before had them. A deep recursion's frames below the top
// cost a glance each.
//
// Several hooks on one line in a row make one step, which shows the state
// at the last of them (a loop's test, after its init or its k++), except
// where a hook repeats: that is a loop on one line going round, and each
// time round is a step.

import { Columns } from './columns.js';
import { createHeapRecorder } from './heap_recorder.js';
import { HOOKS_MODULE } from './hooks.js';
import { unrecordedSteps } from './unrecorded_steps.js';
import { createWriteEpochs } from './write_epochs.js';
import { WRITTEN, createWriteRecorder } from './write_recorder.js';
import { createPartCutter } from './trace_parts.js';

export const TRACE_LIMITS = { steps: 10000, bytes: 32 * 1024 * 1024, variableBytes: 4096 };

// What each kind of record costs, counted against the limit on bytes.
const STEP_BYTES = 20;
const CHANGE_BYTES = 16;
const FRAME_BYTES = 24;

// A change's offset into the pool where the variable is not yet set.
const UNSET = 0xffffffff;

// Where a variable (its slot) stands: its declaration has not run, its
// declaration's line is running (it is set once that line has run), set.
const SLOT = { unset: 0, declaring: 1, set: 2 };

// Whether the slot's bytes were all written when last kept: then they
// still are, for only a frame or a block that begins anew (over
// memory no live variable holds) clears what was written.
function allWritten(slots, changes, slot) {
    const last = slots.of.last[slot];
    return last >= 0 && changes.of.offset[last] !== UNSET && changes.of.written[last] === WRITTEN.all;
}

// The slot's bytes, first kept at step `from`, shown from step `to`
// (earlier) on: a parameter holds its value from its call's first step,
// though only the prologue, which runs after that step's hook, stores it
// where the frame keeps it.
function keptFrom(slots, changes, slot, from, to) {
    const last = slots.of.last[slot];
    const { of } = changes;
    if (last >= 0 && of.previous[last] === -1 && of.step[last] === from && of.offset[last] !== UNSET) {
        of.step[last] = to;
    }
}

// The slots, the globals' first (set from the start), and `newSlots(count)`,
// which adds a frame's `count`, none of them set yet, and says the first.
function slotTable(globalCount) {
    const slots = new Columns(
        { last: Int32Array, state: Uint8Array, seen: Uint32Array, at: Uint32Array },
        Math.max(1024, globalCount),
    );
    slots.count = globalCount;
    slots.of.last.fill(-1);
    slots.of.state.fill(SLOT.set, 0, globalCount);
    function newSlots(count) {
        const first = slots.count;
        slots.reserve(first + count);
        slots.count += count;
        slots.of.last.fill(-1, first, slots.count);
        slots.of.state.fill(SLOT.unset, first, slots.count);
        slots.of.seen.fill(0, first, slots.count);
        return first;
    }
    return { slots, newSlots };
}

// The trace's storage: the steps; the frames (their function, caller, the
// caller's place when it called, frame base and first slot: each variable
// of a frame has a slot, the globals the first ones); the changes (the
// step, the slot, and its bytes as an offset into the pool, or UNSET, in
// the order recorded, each with the slot's change before it); per slot its
// latest change (-1: none yet), where it stands, and the epoch and address
// it was last read at (0: not read since its latest change was taken
// back, or it was last not set); and the pool of bytes. `epochs`
// (write_epochs.js's) say what was written since: where every write of
// the program's is told (`writesSeen`), a step reads again only that.
function createStore(globalCount, writesSeen) {
    const epochs = createWriteEpochs(writesSeen);
    const steps = new Columns(
        {
            line: Int32Array,
            place: Int32Array,
            frame: Int32Array,
            output: Float64Array,
            input: Float64Array,
            changes: Uint32Array,
        },
        1024,
    );
    const frames = new Columns(
        { function: Int32Array, parent: Int32Array, callerPlace: Int32Array, base: Uint32Array, slot: Uint32Array },
        256,
    );
    const changes = new Columns(
        {
            step: Uint32Array,
            slot: Uint32Array,
            offset: Uint32Array,
            length: Uint32Array,
            written: Uint8Array,
            previous: Int32Array,
        },
        4096,
    );
    const { slots, newSlots } = slotTable(globalCount);
    const pool = new Columns({ bytes: Uint8Array }, 65536);

    function addChange(step, slot, offset, length, written = WRITTEN.all) {
        const change = changes.add();
        const { of } = changes;
        of.previous[change] = slots.of.last[slot];
        of.step[change] = step;
        of.slot[change] = slot;
        of.offset[change] = offset;
        of.length[change] = length;
        of.written[change] = written;
        slots.of.last[slot] = change;
    }

    // Whether the slot's latest change holds these bytes, written as they are.
    function unchanged(last, memory, address, size, state, mask) {
        if (last < 0 || changes.of.offset[last] === UNSET || changes.of.written[last] !== state) return false;
        const offset = changes.of.offset[last];
        if (!sameBytes(memory, address, offset, size)) return false;
        return mask === null || sameBytes(mask, 0, offset + size, size);
    }

    // The slot's bytes as they are now in memory, kept where they, or
    // which of them were ever written (`state`: WRITTEN.all, WRITTEN.none,
    // or WRITTEN.some with `mask`, kept after the bytes), changed.
    function keepBytes(step, slot, memory, address, size, state = WRITTEN.all, mask = null) {
        slots.of.seen[slot] = epochs.now();
        slots.of.at[slot] = address;
        if (unchanged(slots.of.last[slot], memory, address, size, state, mask)) return;
        const offset = pool.count;
        const length = mask === null ? size : 2 * size;
        pool.reserve(offset + length);
        pool.of.bytes.set(memory.subarray(address, address + size), offset);
        if (mask !== null) pool.of.bytes.set(mask, offset + size);
        pool.count += length;
        addChange(step, slot, offset, size, state);
    }

    function sameBytes(memory, address, offset, size) {
        const kept = pool.of.bytes;
        for (let i = 0; i < size; i++) if (memory[address + i] !== kept[offset + i]) return false;
        return true;
    }

    // Whether the slot's latest change holds its bytes at `address` as they
    // are: it was kept, or found to hold, since the bytes were last written.
    function stands(slot, address, size) {
        const seen = slots.of.seen[slot];
        return seen !== 0 && slots.of.at[slot] === address && !epochs.writtenAfter(address, size, seen);
    }

    function markUnset(step, slot) {
        slots.of.seen[slot] = 0;
        const last = slots.of.last[slot];
        if (last >= 0 && changes.of.offset[last] !== UNSET) addChange(step, slot, UNSET, 0);
    }

    // Takes back the changes of step `index`, the latest, to record it again.
    function undoStep(index) {
        const first = steps.of.changes[index];
        for (let change = changes.count - 1; change >= first; change--) {
            slots.of.last[changes.of.slot[change]] = changes.of.previous[change];
            slots.of.seen[changes.of.slot[change]] = 0;
        }
        for (let change = first; change < changes.count; change++) {
            if (changes.of.offset[change] !== UNSET) {
                pool.count = Math.min(pool.count, changes.of.offset[change]);
                break;
            }
        }
        changes.count = first;
    }

    const usedBytes = () =>
        steps.count * STEP_BYTES + changes.count * CHANGE_BYTES + frames.count * FRAME_BYTES + pool.count;

    // The trace: plain data (typed arrays), which a worker can post.
    function finish() {
        return {
            steps: steps.finish('line', 'place', 'frame', 'output', 'input', 'changes'),
            frames: frames.finish('function', 'parent', 'callerPlace', 'base', 'slot'),
            changes: changes.finish('step', 'slot', 'offset', 'length', 'written'),
            bytes: pool.of.bytes.slice(0, pool.count),
            slotCount: slots.count,
        };
    }

    const changeCount = () => changes.count;

    return {
        steps,
        frames,
        slots,
        changes,
        pool,
        newSlots,
        keepBytes,
        stands,
        epochs,
        allWritten: (slot) => allWritten(slots, changes, slot),
        markUnset,
        keptFrom: (slot, from, to) => keptFrom(slots, changes, slot, from, to),
        changeCount,
        undoStep,
        usedBytes,
        finish,
    };
}

// The innermost frame's variables (their slots from `slot0` on), as the
// hook at `line` finds them: not yet set until their declaration's line
// has run, and again once out of scope (not among `live`, the indices of
// those in scope here). At a frame's first hook (`hooks` 1) its prologue
// has not run: nothing is set.
function advanceStates(variables, live, slot0, state, hooks, line) {
    const inScope = liveSet(live);
    for (let i = 0; i < variables.length; i++) {
        const slot = slot0 + i;
        if (!inScope.has(i) || hooks === 1) {
            state[slot] = SLOT.unset;
        } else if (state[slot] === SLOT.declaring) {
            state[slot] = SLOT.set;
        } else if (state[slot] === SLOT.unset) {
            const variable = variables[i];
            if (variable.parameter || line > variable.line) state[slot] = SLOT.set;
            else if (line === variable.line) state[slot] = SLOT.declaring;
        }
    }
}

// The indices in scope at a place, as a set, made once for each place's list:
// a main of 4,000 locals asks of each of them at every step.
const liveSets = new WeakMap();
function liveSet(live) {
    let set = liveSets.get(live);
    if (set === undefined) {
        set = new Set(live);
        liveSets.set(live, set);
    }
    return set;
}

// The line of the learner's code running now, the top frame's: where an
// allocator was called from.
function lineNow(stack, places) {
    const top = stack.at(-1);
    return top === undefined || top.place < 0 ? 0 : places[top.place].line;
}

// The name of the variable that `address` lies in, among the globals and
// those in scope in each live frame (`stack`), or null.
function variableAt(address, stack, { places, functions, globals = [] }, frames) {
    const holds = (variable, start) => address >= start && address < start + Math.max(variable.type.size ?? 0, 1);
    const global = globals.find((variable) => holds(variable, variable.place.address));
    if (global !== undefined) return global.name;
    for (const live of [...stack].reverse()) {
        if (live.place < 0 || live.frame < 0) continue;
        const base = frames.of.base[live.frame];
        const inFrame = functions[live.fn].variables;
        for (const i of places[live.place].variables) {
            const variable = inFrame[i];
            const start = variable.place.address ?? (base + variable.place.frameOffset) >>> 0;
            if (holds(variable, start)) return variable.name;
        }
    }
    return null;
}

// Whether the frame `top` leaves with a declaration of its last step's
// line still running, which is then set: a function of one line (int r =
// x * x; return r;) has run its line through as it returns, and its last
// step, where it is the trace's latest, is to show it so. Sets them.
function settled(store, top, fn) {
    const { steps, frames, slots } = store;
    const last = steps.count - 1;
    if (last < 0 || steps.of.frame[last] !== top.frame || top.hooks <= 1) return false;
    const slot0 = frames.of.slot[top.frame];
    let declaring = false;
    for (let i = 0; i < fn.variables.length; i++) {
        if (slots.of.state[slot0 + i] !== SLOT.declaring) continue;
        slots.of.state[slot0 + i] = SLOT.set;
        declaring = true;
    }
    return declaring;
}

// Reads each variable at step `index` from `memory` into the store:
// read(base, variable, slot), `base` its frame base (0 for a global, which
// lies at its own address). A variable keeps at most `cap` bytes. A global
// or a static is written from the start (its bytes are the program's, or
// zeros); a frame's variable as `writes` (write_recorder.js's) says. One
// whose bytes no write has touched since it was last read stands as it was.
function variableReader(store, index, memory, cap, writes) {
    return (base, variable, slot) => {
        const size = Math.min(variable.type.size, cap);
        const address = variable.place.address ?? (base + variable.place.frameOffset) >>> 0;
        if (store.slots.of.state[slot] === SLOT.set && address + size <= memory.length) {
            if (store.stands(slot, address, size)) return;
            const known = variable.place.address !== undefined || store.allWritten(slot);
            const state = known ? WRITTEN.all : writes.writtenOf(address, size);
            const mask = state === WRITTEN.some ? writes.writtenMask(address, size) : null;
            store.keepBytes(index, slot, memory, address, size, state, mask);
        } else {
            store.markUnset(index, slot);
        }
    };
}

// Step `index`'s own fields: its line, place, innermost frame, the output
// by then, and its first change (the next to be recorded).
function stampStep({ steps, changeCount }, index, { line, place, frame, output, input }) {
    const { of } = steps;
    of.line[index] = line;
    of.place[index] = place;
    of.frame[index] = frame;
    of.output[index] = output;
    of.input[index] = input;
    of.changes[index] = changeCount();
}

// The recorders of the heap and of the writes, which count against the
// trace's bytes between two steps too (`within()` holds it to them).
// `added` and `onFault` as heap_recorder.js takes them; the heap's hooks
// are told where the learner's code stands (`stack`, its top's place
// brought up to date first past the caps: `unrecorded`, unrecorded_steps.js's);
// `epochs` (write_epochs.js's) are stamped by every write.
function memoryRecorders(store, tables, stack, { added, onFault, epochs }) {
    const { places, globals = [], memory = {} } = tables;
    let heap = null;
    const unrecorded = unrecordedSteps(stack);
    const line = () => {
        unrecorded.now();
        return lineNow(stack, places);
    };
    const writes = createWriteRecorder(memory, {
        lineNow: line,
        floor: () => floorOf(stack, store.frames),
        added,
        globals,
        inAllocator: () => heap.busy(),
        epochs,
    });
    heap = createHeapRecorder(store, line, {
        depthNow: () => stack.length,
        variableAt(address) {
            unrecorded.now();
            return variableAt(address, stack, tables, store.frames);
        },
        added,
        checked: tables.heapChecked === true,
        onFault,
        writes,
    });
    return { heap, writes, unrecorded };
}

// Once its prologue has run (its second hook), a frame's base is known:
// its variables' bytes are not written since it began, but for what it
// wrote since it was entered (its parameters).
function beginFrame(top, base, variables, writes) {
    top.begun = true;
    for (const variable of variables) {
        const offset = variable.place.frameOffset;
        if (offset !== undefined) writes.began((base + offset) >>> 0, variable.type.size);
    }
    writes.replay(top.writes);
}

// The base of the innermost frame whose base the trace knows (begun), or
// Infinity: the library's own frames lie below it.
function floorOf(stack, frames) {
    for (let i = stack.length - 1; i >= 0; i--) {
        if (stack[i].begun) return frames.of.base[stack[i].frame];
    }
    return Infinity;
}

// A frame for a call of function `fn`, with slots for its `count`
// variables, called from `caller` (the stack's top, if any).
function newFrame(store, caller, fn, count) {
    const { frames } = store;
    const frame = frames.add();
    frames.of.function[frame] = fn;
    frames.of.parent[frame] = caller === undefined ? -1 : caller.frame;
    frames.of.callerPlace[frame] = caller === undefined ? -1 : caller.place;
    frames.of.slot[frame] = store.newSlots(count);
    return frame;
}

// Reads, with `read` (variableReader's), the globals and each live
// frame's variables in scope where the frame stands.
function readVariables(read, stack, { places, functions, globals = [] }, frames) {
    for (let i = 0; i < globals.length; i++) read(0, globals[i], i);
    for (const live of stack) {
        if (live.place < 0) continue;
        const inFrame = functions[live.fn].variables;
        const slot0 = frames.of.slot[live.frame];
        const base = frames.of.base[live.frame];
        for (const i of places[live.place].variables) read(base, inFrame[i], slot0 + i);
    }
}

// The tables a trace carries: what its steps' numbers stand for, and the
// variables the DWARF reader left out (said under their frames).
const tablesOf = ({ places, functions, globals = [], globalsRefused = [] }) => ({
    places,
    functions,
    globals,
    globalsRefused,
});

// `tables`: rewrite.js's { places, functions, globals, globalsRefused }. `onFull(trace)`

// The trace: plain data (typed arrays), which a worker can post; the
// second argument is what the recorder says of the run: its limits, the caps it reached,
// the fault that stopped it, and how many step hooks it heard (past the
// caps, one step in hooks.js's STEPS_UNRECORDED calls its hook).
function traceOf(tables, { limits, capped, fault, hooks }, { store, heap, writes }) {
    return {
        ...tablesOf(tables),
        memory: tables.memory ?? { sites: [], statements: {} },
        limits: { ...limits },
        capped: { ...capped },
        fault,
        hooks,
        ...store.finish(),
        blocks: heap.finish(store.steps.count),
        ...writes.finish(store.steps.count),
    };
}

// At the step after a call's first, its parameters, now stored where
// the frame keeps them, are what they were at that first step too.
function parametersFromFirstStep(store, top, variables, index) {
    const slot0 = store.frames.of.slot[top.frame];
    variables.forEach((variable, i) => variable.parameter && store.keptFrom(slot0 + i, index, top.first));
}

// The hooks the rewritten module imports: the steps' and the frames', the
// allocator's and the accesses'; `memoryNow()` the module's memory.
function hookImports({ step, enter, leave }, heap, writes, memoryNow) {
    return {
        [HOOKS_MODULE]: {
            step,
            enter,
            leave,
            heap_enter: heap.enter,
            heap_leave: (result, kind) => heap.leave(result, kind, memoryNow().buffer),
            write: writes.write,
            read: writes.read,
        },
    };
}

// `tables`: rewrite.js's { places, functions, globals, globalsRefused, memory, heapChecked,
// writesSeen }. `onFull(trace)`
// hears the trace once a cap stops the recording, while the program runs
// on: a run that never ends is stopped from outside, and its trace would
// be lost with it. `inputRead()`: how many bytes of standard input the
// program has read so far.
export function createTraceRecorder(tables, limits = TRACE_LIMITS, onFull = () => {}, inputRead = () => 0) {
    const { places, functions, globals = [] } = tables;
    const store = createStore(globals.length, tables.writesSeen === true);
    const { steps, frames, slots } = store;
    let memory = null;
    let output = 0;
    // Per live frame: its frame (-1 once the trace is full), its function,
    // its place now, how many hooks it has seen, and its first step.
    const stack = [];
    // The places of the step being recorded, while one line's hooks merge.
    let group = [];
    let hits = 0;
    const capped = { steps: false, bytes: false };
    let recording = true;
    // The release that stopped the program, where one did: { line, text }.
    let fault = null;
    // The heap's records and the writes count against the bytes too,
    // between two steps.
    const { heap, writes, unrecorded } = memoryRecorders(store, tables, stack, {
        added: () => recording && keepWithinBytes(),
        onFault: (text, line) => void (fault = { line, text }),
        epochs: store.epochs,
    });

    function enter(fn) {
        unrecorded.now();
        // Once the trace is full, frames are only counted in and out.
        const frame = recording ? newFrame(store, stack.at(-1), fn, functions[fn].variables.length) : -1;
        stack.push({ frame, fn, place: -1, hooks: 0, writes: writes.mark(), begun: false, first: -1 });
    }

    function leave() {
        const top = stack.at(-1);
        if (recording && top !== undefined && top.frame >= 0 && settled(store, top, functions[top.fn])) {
            // Its last step, the latest, shows the line run through.
            const last = steps.count - 1;
            store.undoStep(last);
            recordStep(last, top, steps.of.line[last], steps.of.place[last]);
            keepWithinBytes(last);
        }
        stack.pop();
        group = [];
        unrecorded.left();
    }

    function step(place, base) {
        hits++;
        const top = stack.at(-1);
        if (top === undefined) return;
        top.place = place;
        top.hooks++;
        if (!recording || top.frame < 0) return;
        frames.of.base[top.frame] = base >>> 0;
        if (!top.begun && top.hooks >= 2) beginFrame(top, base >>> 0, functions[top.fn].variables, writes);
        const line = places[place].line;
        const index = stepIndex(top, line, place);
        if (index === null) return;
        if (top.hooks === 1) top.first = index;
        recordStep(index, top, line, place);
        keepWithinBytes(index);
    }

    // The recording stopped where the trace went past its bytes, and step
    // `index`, the latest (if one is given), taken back.
    function keepWithinBytes(index = null) {
        if (store.usedBytes() + heap.usedBytes() + writes.usedBytes() <= limits.bytes) return;
        capped.bytes = true;
        if (index !== null) {
            store.undoStep(index);
            steps.count--;
        }
        stopRecording();
    }

    // The step this hook records: the latest again, where it merges with
    // it (its changes taken back), else a new one; null once the cap on
    // steps is reached.
    function stepIndex(top, line, place) {
        const last = steps.count - 1;
        const merges =
            last >= 0 && steps.of.frame[last] === top.frame && steps.of.line[last] === line && !group.includes(place);
        if (merges) {
            store.undoStep(last);
            group.push(place);
            return last;
        }
        if (steps.count >= limits.steps) {
            capped.steps = true;
            stopRecording();
            return null;
        }
        group = [place];
        return steps.add();
    }

    function stopRecording() {
        recording = false;
        unrecorded.stop();
        heap.stop();
        writes.stop();
        onFull(finish());
    }

    function recordStep(index, top, line, place) {
        stampStep(store, index, { line, place, frame: top.frame, output, input: inputRead() });
        const variables = functions[top.fn].variables;
        advanceStates(variables, places[place].variables, frames.of.slot[top.frame], slots.of.state, top.hooks, line);
        const bytes = new Uint8Array(memory.buffer);
        writes.atStep(index, bytes);
        const read = variableReader(store, index, bytes, limits.variableBytes, writes);
        readVariables(read, stack, tables, frames);
        heap.atStep(index, bytes, limits.variableBytes);
        if (top.first === index - 1) parametersFromFirstStep(store, top, variables, index);
        store.epochs.next();
    }

    const finish = () => traceOf(tables, { limits, capped, fault, hooks: hits }, { store, heap, writes });
    const head = { ...tablesOf(tables), memory: tables.memory ?? { sites: [], statements: {} }, limits: { ...limits } };
    const cutPart = createPartCutter(head, { store, heap, writes });

    return {
        imports: hookImports({ step, enter, leave }, heap, writes, () => memory),
        // The module's memory, and its exports (its recording flag and place now, unrecorded_steps.js).
        useMemory(exported, exports = {}) {
            memory = exported;
            unrecorded.use(exports);
        },
        // How much output the program has written so far.
        noteOutput(length) {
            output = length;
        },
        // A WASI call returned (run_module.js's onHostCall).
        hostCall: (name, args, result) => memory !== null && writes.hostCall(name, args, result, memory.buffer),
        finish,
        // While it records, between two hooks: what was recorded since the
        // last call (trace_parts.js).
        part: () => cutPart(hits),
    };
}
