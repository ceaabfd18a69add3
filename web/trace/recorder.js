// Answers a traced module's hooks (hooks.js) as it runs, and records the
// trace: per step the line, the frames on the stack, each variable in
// scope with its bytes, how much output had been written, and the blocks
// the allocator handed out (heap_recorder.js).
//
// Stored compactly, for a run of 10,000 steps to record in a few hundred
// milliseconds: a variable's bytes are kept only where they changed since
// the step before (one shared pool of bytes, with offsets), and a frame
// once, with its caller. step_state.js reads a step back whole.
//
// Several hooks on one line in a row make one step, which shows the state
// at the last of them (a loop's test, after its init or its k++), except
// where a hook repeats: that is a loop on one line going round, and each
// time round is a step.

import { Columns } from './columns.js';
import { createHeapRecorder } from './heap_recorder.js';
import { HOOKS_MODULE } from './hooks.js';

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

// The trace's storage: the steps; the frames (their function, caller, the
// caller's place when it called, frame base and first slot: each variable
// of a frame has a slot, the globals the first ones); the changes (the
// step, the slot, and its bytes as an offset into the pool, or UNSET, in
// the order recorded, each with the slot's change before it); per slot its
// latest change (-1: none yet) and where it stands; and the pool of bytes.
function createStore(globalCount) {
    const steps = new Columns(
        { line: Int32Array, place: Int32Array, frame: Int32Array, output: Float64Array, changes: Uint32Array },
        1024,
    );
    const frames = new Columns(
        { function: Int32Array, parent: Int32Array, callerPlace: Int32Array, base: Uint32Array, slot: Uint32Array },
        256,
    );
    const changes = new Columns(
        { step: Uint32Array, slot: Uint32Array, offset: Uint32Array, length: Uint32Array, previous: Int32Array },
        4096,
    );
    const slots = new Columns({ last: Int32Array, state: Uint8Array }, Math.max(1024, globalCount));
    slots.count = globalCount;
    slots.of.last.fill(-1);
    slots.of.state.fill(SLOT.set, 0, globalCount);
    const pool = new Columns({ bytes: Uint8Array }, 65536);

    // Slots for a frame's `count` variables, none of them set yet: the first one.
    function newSlots(count) {
        const first = slots.count;
        slots.reserve(first + count);
        slots.count += count;
        slots.of.last.fill(-1, first, slots.count);
        slots.of.state.fill(SLOT.unset, first, slots.count);
        return first;
    }

    function addChange(step, slot, offset, length) {
        const change = changes.add();
        const { of } = changes;
        of.previous[change] = slots.of.last[slot];
        of.step[change] = step;
        of.slot[change] = slot;
        of.offset[change] = offset;
        of.length[change] = length;
        slots.of.last[slot] = change;
    }

    // The slot's bytes as they are now in memory, kept where they changed.
    function keepBytes(step, slot, memory, address, size) {
        const last = slots.of.last[slot];
        if (
            last >= 0 &&
            changes.of.offset[last] !== UNSET &&
            sameBytes(memory, address, changes.of.offset[last], size)
        ) {
            return;
        }
        const offset = pool.count;
        pool.reserve(offset + size);
        pool.of.bytes.set(memory.subarray(address, address + size), offset);
        pool.count += size;
        addChange(step, slot, offset, size);
    }

    function sameBytes(memory, address, offset, size) {
        const kept = pool.of.bytes;
        for (let i = 0; i < size; i++) if (memory[address + i] !== kept[offset + i]) return false;
        return true;
    }

    function markUnset(step, slot) {
        const last = slots.of.last[slot];
        if (last >= 0 && changes.of.offset[last] !== UNSET) addChange(step, slot, UNSET, 0);
    }

    // Takes back the changes of step `index`, the latest, to record it again.
    function undoStep(index) {
        const first = steps.of.changes[index];
        for (let change = changes.count - 1; change >= first; change--) {
            slots.of.last[changes.of.slot[change]] = changes.of.previous[change];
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
            steps: steps.finish('line', 'place', 'frame', 'output', 'changes'),
            frames: frames.finish('function', 'parent', 'callerPlace', 'base', 'slot'),
            changes: changes.finish('step', 'slot', 'offset', 'length'),
            bytes: pool.of.bytes.slice(0, pool.count),
            slotCount: slots.count,
        };
    }

    const changeCount = () => changes.count;

    // The slot's bytes, first kept at step `from`, shown from step `to`
    // (earlier) on: a parameter holds its value from its call's first step,
    // though only the prologue, which runs after that step's hook, stores it
    // where the frame keeps it.
    function keptFrom(slot, from, to) {
        const last = slots.of.last[slot];
        const { of } = changes;
        if (last >= 0 && of.previous[last] === -1 && of.step[last] === from && of.offset[last] !== UNSET) {
            of.step[last] = to;
        }
    }

    return {
        steps,
        frames,
        slots,
        newSlots,
        keepBytes,
        markUnset,
        keptFrom,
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
    for (let i = 0; i < variables.length; i++) {
        const slot = slot0 + i;
        if (!live.includes(i) || hooks === 1) {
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
// lies at its own address). A variable keeps at most `cap` bytes.
function variableReader(store, index, memory, cap) {
    return (base, variable, slot) => {
        const size = Math.min(variable.type.size, cap);
        const address = variable.place.address ?? (base + variable.place.frameOffset) >>> 0;
        if (store.slots.of.state[slot] === SLOT.set && address + size <= memory.length) {
            store.keepBytes(index, slot, memory, address, size);
        } else {
            store.markUnset(index, slot);
        }
    };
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

// The trace: plain data (typed arrays), which a worker can post; the
// second argument is what the recorder says of the run: its limits, the caps it reached,
// the fault that stopped it, and how many hooks it called.
function traceOf({ places, functions, globals = [] }, { limits, capped, fault, hooks }, store, heap) {
    return {
        places,
        functions,
        globals,
        limits: { ...limits },
        capped: { ...capped },
        fault,
        hooks,
        ...store.finish(),
        blocks: heap.finish(store.steps.count),
    };
}

// At the step after a call's first, its parameters, now stored where
// the frame keeps them, are what they were at that first step too.
function parametersFromFirstStep(store, top, variables, index) {
    const slot0 = store.frames.of.slot[top.frame];
    variables.forEach((variable, i) => variable.parameter && store.keptFrom(slot0 + i, index, top.first));
}

// The heap's recorder for a trace's `store`, its hooks told where the
// learner's code stands (`stack`); `added` and `onFault` as
// heap_recorder.js takes them.
function heapOf(store, stack, tables, { added, onFault }) {
    return createHeapRecorder(store, () => lineNow(stack, tables.places), {
        depthNow: () => stack.length,
        variableAt: (address) => variableAt(address, stack, tables, store.frames),
        added,
        checked: tables.heapChecked === true,
        onFault,
    });
}

// `tables`: rewrite.js's { places, functions, globals, heapChecked }. `onFull(trace)`
// hears the trace once a cap stops the recording, while the program runs
// on: a run that never ends is stopped from outside, and its trace would
// be lost with it.
export function createTraceRecorder(tables, limits = TRACE_LIMITS, onFull = () => {}) {
    const { places, functions, globals = [] } = tables;
    const store = createStore(globals.length);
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
    // The heap's records count against the bytes too, between two steps.
    const heap = heapOf(store, stack, tables, {
        added: () => recording && keepWithinBytes(),
        onFault(text, line) {
            fault = { line, text };
        },
    });

    function enter(fn) {
        // Once the trace is full, frames are only counted in and out.
        const frame = recording ? newFrame(store, stack.at(-1), fn, functions[fn].variables.length) : -1;
        stack.push({ frame, fn, place: -1, hooks: 0, first: -1 });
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
    }

    function step(place, base) {
        hits++;
        const top = stack.at(-1);
        if (top === undefined) return;
        top.place = place;
        top.hooks++;
        if (!recording || top.frame < 0) return;
        frames.of.base[top.frame] = base >>> 0;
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
        if (store.usedBytes() + heap.usedBytes() <= limits.bytes) return;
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
        heap.stop();
        onFull(finish());
    }

    function recordStep(index, top, line, place) {
        const { of } = steps;
        of.line[index] = line;
        of.place[index] = place;
        of.frame[index] = top.frame;
        of.output[index] = output;
        of.changes[index] = store.changeCount();
        const variables = functions[top.fn].variables;
        advanceStates(variables, places[place].variables, frames.of.slot[top.frame], slots.of.state, top.hooks, line);
        const bytes = new Uint8Array(memory.buffer);
        readVariables(variableReader(store, index, bytes, limits.variableBytes), stack, tables, frames);
        heap.atStep(index, bytes, limits.variableBytes);
        if (top.first === index - 1) parametersFromFirstStep(store, top, variables, index);
    }

    const finish = () => traceOf(tables, { limits, capped, fault, hooks: hits }, store, heap);

    return {
        imports: {
            [HOOKS_MODULE]: {
                step,
                enter,
                leave,
                heap_enter: heap.enter,
                heap_leave: (result, kind) => heap.leave(result, kind, memory.buffer),
            },
        },
        useMemory(exported) {
            memory = exported;
        },
        // How much output the program has written so far.
        noteOutput(length) {
            output = length;
        },
        finish,
    };
}
