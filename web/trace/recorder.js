// Answers a traced module's hooks (trace_hooks.js) as it runs, and records
// the trace: per step the line, the frames on the stack, each variable in
// scope with its bytes, and how much output had been written.
//
// Stored compactly, for a run of 10,000 steps to record in a few hundred
// milliseconds: a variable's bytes are kept only where they changed since
// the step before (one shared pool of bytes, with offsets), and a frame
// once, with its caller. trace_state.js reads a step back whole.
//
// Several hooks on one line in a row make one step, which shows the state
// at the last of them (a loop's test, after its init or its k++), except
// where a hook repeats: that is a loop on one line going round, and each
// time round is a step.

import { HOOKS_MODULE } from './hooks.js';

export const TRACE_LIMITS = { steps: 10000, bytes: 32 * 1024 * 1024, variableBytes: 4096 };

// What each kind of record costs, counted against the limit on bytes.
const STEP_BYTES = 20;
const CHANGE_BYTES = 16;
const FRAME_BYTES = 24;

const UNSET = 0xffffffff;

function grown(array, length) {
    if (length <= array.length) return array;
    const larger = new array.constructor(Math.max(length, array.length * 2));
    larger.set(array);
    return larger;
}

// `rewritten`: trace_rewrite.js's { steps, functions }. `onFull(trace)`
// hears the trace once a cap stops the recording, while the program runs
// on: a run that never ends is stopped from outside, and its trace would
// be lost with it.
export function createTraceRecorder(rewritten, limits = TRACE_LIMITS, onFull = () => {}) {
    const { steps: places, functions, globals = [] } = rewritten;
    let memory = null;
    let output = 0;

    // The steps recorded.
    let stepCount = 0;
    let stepLine = new Int32Array(1024);
    let stepPlace = new Int32Array(1024);
    let stepFrame = new Int32Array(1024);
    let stepOutput = new Float64Array(1024);
    let stepChanges = new Uint32Array(1024);
    // Frames: their function, caller, the caller's place when it called,
    // frame base and first slot (each variable of a frame has a slot).
    let frameCount = 0;
    let frameFunction = new Int32Array(256);
    let frameParent = new Int32Array(256);
    let frameCallerPlace = new Int32Array(256);
    let frameBase = new Uint32Array(256);
    let frameSlot = new Uint32Array(256);
    // The globals take the first slots; each frame's variables follow.
    let slotCount = globals.length;
    // Changes: the step, slot, and the bytes (offset into the pool, or
    // UNSET: not yet set), in the order recorded.
    let changeCount = 0;
    let changeStep = new Uint32Array(4096);
    let changeSlot = new Uint32Array(4096);
    let changeOffset = new Uint32Array(4096);
    let changeLength = new Uint32Array(4096);
    let changePrevious = new Int32Array(4096);
    let pool = new Uint8Array(65536);
    let poolLength = 0;
    // Per slot, its latest change (-1: none yet) and its state: 0 not yet
    // set, 1 its declaration's line running, 2 set.
    let slotLast = new Int32Array(Math.max(1024, slotCount)).fill(-1);
    let slotState = new Uint8Array(Math.max(1024, slotCount)).fill(2, 0, slotCount);
    // Per live frame: how many hooks it has seen.
    const stack = [];
    let group = [];
    let hits = 0;
    const capped = { steps: false, bytes: false };
    let recording = true;

    const usedBytes = () => stepCount * STEP_BYTES + changeCount * CHANGE_BYTES + frameCount * FRAME_BYTES + poolLength;

    function enter(fn) {
        // Once the trace is full, frames are only counted in and out.
        if (!recording) {
            stack.push({ frame: -1, fn, place: -1, hooks: 0 });
            return;
        }
        const parent = stack.length === 0 ? -1 : stack[stack.length - 1].frame;
        const frame = frameCount++;
        frameFunction = grown(frameFunction, frameCount);
        frameParent = grown(frameParent, frameCount);
        frameCallerPlace = grown(frameCallerPlace, frameCount);
        frameBase = grown(frameBase, frameCount);
        frameSlot = grown(frameSlot, frameCount);
        frameFunction[frame] = fn;
        frameParent[frame] = parent;
        frameCallerPlace[frame] = parent < 0 ? -1 : stack[stack.length - 1].place;
        frameSlot[frame] = slotCount;
        slotCount += functions[fn].variables.length;
        slotLast = grown(slotLast, slotCount);
        slotState = grown(slotState, slotCount);
        slotLast.fill(-1, frameSlot[frame], slotCount);
        slotState.fill(0, frameSlot[frame], slotCount);
        stack.push({ frame, fn, place: -1, hooks: 0 });
    }

    function leave() {
        stack.pop();
        group = [];
    }

    function step(place, base) {
        hits++;
        const top = stack[stack.length - 1];
        if (top === undefined) return;
        top.place = place;
        top.hooks++;
        if (!recording || top.frame < 0) return;
        frameBase[top.frame] = base >>> 0;
        const line = places[place].line;
        const last = stepCount - 1;
        const merges = last >= 0 && stepFrame[last] === top.frame && stepLine[last] === line && !group.includes(place);
        if (merges) {
            undoStep(last);
            group.push(place);
        } else {
            if (stepCount >= limits.steps) {
                capped.steps = true;
                stopRecording();
                return;
            }
            group = [place];
            stepCount++;
        }
        recordStep(stepCount - 1, top, line, place);
        if (usedBytes() > limits.bytes) {
            capped.bytes = true;
            undoStep(stepCount - 1);
            stepCount--;
            stopRecording();
        }
    }

    function stopRecording() {
        recording = false;
        onFull(finish());
    }

    // Takes back the changes of the latest step, to record it again.
    function undoStep(index) {
        const first = stepChanges[index];
        for (let change = changeCount - 1; change >= first; change--)
            slotLast[changeSlot[change]] = changePrevious[change];
        if (changeCount > first) poolLength = Math.min(poolLength, firstPoolOffset(first));
        changeCount = first;
    }

    function firstPoolOffset(first) {
        for (let change = first; change < changeCount; change++) {
            if (changeOffset[change] !== UNSET) return changeOffset[change];
        }
        return poolLength;
    }

    function recordStep(index, top, line, place) {
        stepLine = grown(stepLine, index + 1);
        stepPlace = grown(stepPlace, index + 1);
        stepFrame = grown(stepFrame, index + 1);
        stepOutput = grown(stepOutput, index + 1);
        stepChanges = grown(stepChanges, index + 1);
        stepLine[index] = line;
        stepPlace[index] = place;
        stepFrame[index] = top.frame;
        stepOutput[index] = output;
        stepChanges[index] = changeCount;
        advanceStates(top, line, place);
        const bytes = new Uint8Array(memory.buffer);
        for (let i = 0; i < globals.length; i++) readVariable(index, null, globals[i], i, bytes);
        for (const live of stack) {
            if (live.place < 0) continue;
            const variables = functions[live.fn].variables;
            for (const i of places[live.place].variables)
                readVariable(index, live, variables[i], frameSlot[live.frame] + i, bytes);
        }
    }

    // The innermost frame's variables: not yet set until their
    // declaration's line has run, and again once out of scope. At a
    // frame's first hook its prologue has not run: nothing is set.
    function advanceStates(top, line, place) {
        const variables = functions[top.fn].variables;
        const live = places[place].variables;
        const slot0 = frameSlot[top.frame];
        for (let i = 0; i < variables.length; i++) {
            const slot = slot0 + i;
            if (!live.includes(i) || top.hooks === 1) {
                slotState[slot] = 0;
                continue;
            }
            const variable = variables[i];
            if (slotState[slot] === 1) slotState[slot] = 2;
            else if (slotState[slot] === 0) {
                if (variable.parameter || line > variable.line) slotState[slot] = 2;
                else if (line === variable.line) slotState[slot] = 1;
            }
        }
    }

    function readVariable(index, live, variable, slot, bytes) {
        const size = Math.min(variable.type.size, limits.variableBytes);
        const address = variable.place.address ?? (frameBase[live.frame] + variable.place.frameOffset) >>> 0;
        const set = slotState[slot] === 2 && address + size <= bytes.length;
        const last = slotLast[slot];
        if (!set) {
            if (last >= 0 && changeOffset[last] !== UNSET) addChange(index, slot, UNSET, 0);
            return;
        }
        if (last >= 0 && changeOffset[last] !== UNSET && sameBytes(bytes, address, changeOffset[last], size)) return;
        pool = grown(pool, poolLength + size);
        pool.set(bytes.subarray(address, address + size), poolLength);
        addChange(index, slot, poolLength, size);
        poolLength += size;
    }

    function sameBytes(bytes, address, offset, size) {
        for (let i = 0; i < size; i++) if (bytes[address + i] !== pool[offset + i]) return false;
        return true;
    }

    function addChange(index, slot, offset, length) {
        const change = changeCount++;
        changeStep = grown(changeStep, changeCount);
        changeSlot = grown(changeSlot, changeCount);
        changeOffset = grown(changeOffset, changeCount);
        changeLength = grown(changeLength, changeCount);
        changePrevious = grown(changePrevious, changeCount);
        changePrevious[change] = slotLast[slot];
        changeStep[change] = index;
        changeSlot[change] = slot;
        changeOffset[change] = offset;
        changeLength[change] = length;
        slotLast[slot] = change;
    }

    return {
        imports: { [HOOKS_MODULE]: { step, enter, leave } },
        useMemory(exported) {
            memory = exported;
        },
        // How much output the program has written so far.
        noteOutput(length) {
            output = length;
        },
        finish,
    };

    // The trace: plain data (typed arrays), which a worker can post.
    function finish() {
        return {
            places,
            functions,
            globals,
            limits: { ...limits },
            capped: { ...capped },
            hooks: hits,
            steps: {
                count: stepCount,
                line: stepLine.slice(0, stepCount),
                place: stepPlace.slice(0, stepCount),
                frame: stepFrame.slice(0, stepCount),
                output: stepOutput.slice(0, stepCount),
                changes: stepChanges.slice(0, stepCount),
            },
            frames: {
                count: frameCount,
                function: frameFunction.slice(0, frameCount),
                parent: frameParent.slice(0, frameCount),
                callerPlace: frameCallerPlace.slice(0, frameCount),
                base: frameBase.slice(0, frameCount),
                slot: frameSlot.slice(0, frameCount),
            },
            changes: {
                count: changeCount,
                step: changeStep.slice(0, changeCount),
                slot: changeSlot.slice(0, changeCount),
                offset: changeOffset.slice(0, changeCount),
                length: changeLength.slice(0, changeCount),
            },
            bytes: pool.slice(0, poolLength),
            slotCount,
        };
    }
}
