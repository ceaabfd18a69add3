// The one reader of a recorded trace (recorder.js's finish()): the only
// code that knows how a trace is stored. The view, the text form and the
// trace's delivery to the tests all read a trace through it.
//
//   const reader = readTrace(trace)
//   reader.count         how many steps were recorded
//   reader.capped        { steps, bytes }: which of the trace's caps stopped it
//   reader.limits        the caps themselves
//   reader.lineAt(k)     step k's line, from 0
//   reader.state(k)      step k whole:
//
//   { index, line, output, globals: [variable], frames: [{ id, name, line,
//     variables: [variable] }] }, each variable { name, type, address,
//     size, set, bytes, cut }
//
// frames run from the innermost, the one whose line it is, out to main;
// each frame's `id` is the trace's own, so that a function called twice
// is two frames, never one changed. `set` is false for a variable whose
// declaration has not run yet (then `bytes` is null); `cut` is true where
// its bytes were cut to the trace's limit for one variable (its first 4
// KiB are kept). `output` is how many characters had been written.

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

// One variable as it stood at step `index`: `base` is its frame's base.
function variableAt(trace, index, variable, slot, base, bySlot) {
    const address = variable.place.address ?? (base + variable.place.frameOffset) >>> 0;
    const change = latestChange(index, slot, bySlot);
    const set = change >= 0 && trace.changes.offset[change] !== 0xffffffff;
    const offset = trace.changes.offset[change];
    const bytes = set ? trace.bytes.subarray(offset, offset + trace.changes.length[change]) : null;
    return {
        name: variable.name,
        type: variable.type,
        address,
        size: variable.type.size,
        set,
        bytes,
        cut: variable.type.size > trace.limits.variableBytes,
    };
}

function frameAt(trace, index, frame, place, bySlot) {
    const fn = trace.functions[trace.frames.function[frame]];
    const base = trace.frames.base[frame];
    const slot0 = trace.frames.slot[frame];
    const live = place < 0 ? [] : trace.places[place].variables;
    const variables = live.map((i) => variableAt(trace, index, fn.variables[i], slot0 + i, base, bySlot));
    return { id: frame, name: fn.name, line: place < 0 ? fn.line : trace.places[place].line, variables };
}

// Step `index`, counted from 0: its frames from the innermost out.
function stateAt(trace, index, bySlot) {
    if (!(index >= 0 && index < trace.steps.count)) throw new RangeError(`the trace has no step ${index}`);
    const frames = [];
    let frame = trace.steps.frame[index];
    let place = trace.steps.place[index];
    while (frame >= 0) {
        frames.push(frameAt(trace, index, frame, place, bySlot));
        place = trace.frames.callerPlace[frame];
        frame = trace.frames.parent[frame];
    }
    const globals = trace.globals.map((variable, slot) => variableAt(trace, index, variable, slot, 0, bySlot));
    return { index, line: trace.steps.line[index], output: trace.steps.output[index], globals, frames };
}

export function readTrace(trace) {
    const bySlot = changesBySlot(trace);
    return {
        count: trace.steps.count,
        capped: { ...trace.capped },
        limits: { ...trace.limits },
        lineAt: (k) => trace.steps.line[k],
        state: (k) => stateAt(trace, k, bySlot),
    };
}
