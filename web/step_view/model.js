// What to draw of one step of a trace, from its reader (readTrace of
// web/trace/step_state.js): the frames, innermost first, and each variable
// in scope as a value the view can draw without knowing the trace's
// storage.
//
//   stepModel(reader, index, { state, before }) -> { index, count, line, output, capped,
//       limits, changed: [name], frames: [{ name, id (the trace's own),
//       scope, line, innermost, variables }], framesLeftOut,
//       globals: [variable], blocks: [block], blocksLeftOut }
//   variable: { name, type, address, size, set, changed, value }
//   block: { id, name (block 1), address, size, form, line, type (null
//       where no typed pointer reaches it), alsoAs (the other pointer
//       types at its start: char*), freed, neverFreed (at
//       the run's last step), changed, value }
//
// A value is drawn from the variable's bytes by its type:
//
//   { kind: 'unset' }                         its declaration has not run
//   { kind: 'number', text, bytes }           integers, floats, bool
//   { kind: 'char', text, code, bytes }       the character and its code
//   { kind: 'pointer', pointer, bytes, target }   target: what it points at,
//        { kind: element | variable | past-end | inside | null | none,
//          name, scope (the frame, f0 for main, g, or h for the heap),
//          alsoAt, offset, freedAt (its block was released at that line) }
//        or { kind: dangling, name (the block released), freedAt, now (the
//          block that lies there now) }
//   { kind: 'array', count, elements, leftOut, notKept }
//        each element { index, name, address, size, changed, value }
//   { kind: 'struct', members: [{ name, address, changed, value }] }
//   { kind: 'opaque', why, bytes }            a type the trace cannot read
//   { kind: 'library', ... }                  a library type by what it holds
//        (library_views.js), where the step is read with its views
//   { kind: 'freed', line }                   a block released at that line
//
// `bytes` are the first BYTES_DRAWN of the value, as two hex digits each,
// with `bytesLeftOut`; an array draws at most ELEMENTS_DRAWN elements
// (counted over its rows too), and says how many it left out.

import { readHeap } from './heap_model.js';

// The most elements drawn of the arrays in one step, and the most bytes of
// any one value: a program decides how large its arrays are, and the
// picture is drawn on the page's own thread. 2,000 elements of 16 KiB
// would otherwise be 32 million boxes of bytes.
export const ELEMENTS_DRAWN = 256;
export const BYTES_DRAWN = 64;

// The most frames drawn, the innermost ones: a recursion 1,000 deep is
// 1,000 frames, and the ones nearest the current line are what it shows.
export const FRAMES_DRAWN = 32;

export const addressText = (address) => `0x${(address >>> 0).toString(16)}`;

const hex = (byte) => byte.toString(16).padStart(2, '0');

function drawnBytes(bytes) {
    const drawn = Array.from(bytes.subarray(0, BYTES_DRAWN), hex);
    return { bytes: drawn, bytesLeftOut: bytes.length - drawn.length };
}

const view = (bytes) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

function integerOf(bytes, signed) {
    const data = view(bytes);
    switch (bytes.length) {
        case 1:
            return signed ? data.getInt8(0) : data.getUint8(0);
        case 2:
            return signed ? data.getInt16(0, true) : data.getUint16(0, true);
        case 4:
            return signed ? data.getInt32(0, true) : data.getUint32(0, true);
        default:
            return signed ? data.getBigInt64(0, true) : data.getBigUint64(0, true);
    }
}

// A float as the shortest text that reads back as the same float.
function floatText(bytes) {
    if (bytes.length === 8) return String(view(bytes).getFloat64(0, true));
    const value = view(bytes).getFloat32(0, true);
    for (let digits = 1; digits <= 9; digits++) {
        const text = String(Number(value.toPrecision(digits)));
        if (Math.fround(Number(text)) === value) return text;
    }
    return String(value);
}

const ESCAPES = { 0: '\\0', 7: '\\a', 8: '\\b', 9: '\\t', 10: '\\n', 11: '\\v', 12: '\\f', 13: '\\r', 39: "\\'" };

// A character as C++ source would write it: 'H', '\n', '\xc3'.
function charText(code, size) {
    const unsigned = size === 1 ? code & 0xff : code;
    if (ESCAPES[unsigned] !== undefined) return `'${ESCAPES[unsigned]}'`;
    if (unsigned >= 0x20 && unsigned < 0x7f) return `'${String.fromCharCode(unsigned)}'`;
    if (size > 1 && unsigned > 0x9f && unsigned <= 0x10ffff && !(unsigned >= 0xd800 && unsigned < 0xe000)) {
        return `'${String.fromCodePoint(unsigned)}'`;
    }
    return `'\\x${unsigned.toString(16)}'`;
}

function baseValue(type, bytes) {
    const { bytes: drawn, bytesLeftOut } = drawnBytes(bytes);
    if (type.encoding === 'float') return { kind: 'number', text: floatText(bytes), bytes: drawn, bytesLeftOut };
    if (type.encoding === 'bool') {
        const byte = bytes[0];
        const text = byte === 0 ? 'false' : byte === 1 ? 'true' : `true (its byte is ${byte})`;
        return { kind: 'number', text, bytes: drawn, bytesLeftOut };
    }
    const number = integerOf(bytes, type.signed);
    if (type.encoding === 'char') {
        const code = Number(number);
        return { kind: 'char', text: charText(code, type.size), code, bytes: drawn, bytesLeftOut };
    }
    return { kind: 'number', text: String(number), bytes: drawn, bytesLeftOut };
}

// A frame's scope in the picture's places: f0 for main, counting inwards,
// so that a frame keeps its name however deep the calls below it go.
const scopeOf = (state, i) => `f${state.frames.length - 1 - i}`;

// Every place a pointer may point at this step: each variable outside any
// function, then of each frame from main inwards, with its name as the
// source writes it (the heap's blocks are heap_model.js's).
function placesOf(state) {
    const places = [];
    for (const variable of state.globals) places.push({ ...variable, path: variable.name, scope: 'g' });
    for (let i = state.frames.length - 1; i >= 0; i--) {
        const scope = scopeOf(state, i);
        for (const variable of state.frames[i].variables) places.push({ ...variable, path: variable.name, scope });
    }
    return places;
}

const same = (a, b) => a !== null && b !== null && (a.name === b.name || a.size === b.size);
const stripConst = (type) => (type === null ? null : { ...type, name: type.name.replace(/^(const|volatile) /, '') });

// What lies at `address` within `type` at `start`, reached as `path`: the
// innermost element or member that begins there and is of the pointer's
// target type (or anything, for void*), or the place it falls inside.
function within(type, start, path, address, pointee) {
    if (address === start && (pointee === null || same(stripConst(pointee), stripConst(type)))) {
        return { kind: path.includes('[') ? 'element' : 'variable', name: path };
    }
    if (type.kind === 'array' && type.element.size > 0) {
        const index = Math.floor((address - start) / type.element.size);
        return within(type.element, start + index * type.element.size, `${path}[${index}]`, address, pointee);
    }
    if (type.kind === 'struct') {
        const member = type.members.find(
            (m) => address >= start + m.offset && address < start + m.offset + Math.max(m.type?.size ?? 0, 1),
        );
        if (member !== undefined && member.type !== null) {
            return within(member.type, start + member.offset, `${path}.${member.name}`, address, pointee);
        }
    }
    if (address === start) return { kind: path.includes('[') ? 'element' : 'variable', name: path };
    return { kind: 'inside', name: path, offset: address - start };
}

// What a pointer holding `address` points at, among `places`.
export function pointerTarget(address, pointee, places) {
    if (address === 0) return { kind: 'null' };
    // One past the end of an array of the pointer's own type: what the
    // loop `p != myArray + 5` stops at, whatever lies there.
    const ended = places.find(
        (p) =>
            p.type.kind === 'array' &&
            address === p.address + p.size &&
            (pointee === null || same(stripConst(pointee), stripConst(p.type.element))),
    );
    const holder = places.find((p) => address >= p.address && address < p.address + Math.max(p.size, 1));
    const held = holder === undefined ? null : within(holder.type, holder.address, holder.path, address, pointee);
    // Where something else begins right there, that is said too.
    if (ended !== undefined) {
        const also = held !== null && held.kind !== 'inside' ? { alsoAt: held.name } : {};
        return { kind: 'past-end', name: ended.path, scope: ended.scope, ...also };
    }
    // A place in a block under another name (a vector's elements, `v`)
    // says its block, which may have been freed under the pointer.
    if (held !== null) return { ...held, scope: holder.scope, ...(holder.block ? { block: holder.block } : {}) };
    const endOf = places.find((p) => p.type.kind === 'array' && address === p.address + p.size);
    if (endOf !== undefined) return { kind: 'past-end', name: endOf.path, scope: endOf.scope };
    return { kind: 'none' };
}

function pointerValue(type, bytes, reading) {
    const pointer = Number(integerOf(bytes, false));
    const pointee = type.target ?? null;
    const target = reading.heap.dangling(pointerTarget(pointer, pointee, reading.places), pointer, reading.since);
    return { kind: 'pointer', pointer, ...drawnBytes(bytes), target };
}

// `previous`: the same variable's bytes at the step before, or null.
function valueOf(type, bytes, previous, address, path, reading) {
    if (bytes.length < Math.min(type.size, 1)) return { kind: 'opaque', why: 'its bytes were not kept', bytes: [] };
    switch (type.kind) {
        case 'base':
            return baseValue(type, bytes);
        case 'pointer':
        case 'reference':
            return pointerValue(type, bytes, reading);
        case 'array':
            return arrayValue(type, bytes, previous, address, path, reading);
        case 'struct':
            return (
                reading.library?.value(type, bytes, previous, address, path, reading, READERS) ??
                structValue(type, bytes, previous, address, path, reading)
            );
        default:
            return { kind: 'opaque', why: type.why ?? 'the trace does not read this type', ...drawnBytes(bytes) };
    }
}

const slice = (bytes, from, length) =>
    bytes === null || from + length > bytes.length ? null : bytes.subarray(from, from + length);

function differs(a, b) {
    if (a === null || b === null) return a !== b;
    if (a.length !== b.length) return true;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return true;
    return false;
}

function arrayValue(type, bytes, previous, address, path, reading) {
    const size = type.element.size;
    const elements = [];
    for (let index = 0; index < type.count; index++) {
        if (reading.budget <= 0) break;
        const own = slice(bytes, index * size, size);
        if (own === null) break;
        const before = slice(previous, index * size, size);
        const name = `${path}[${index}]`;
        const at = address + index * size;
        if (type.element.kind !== 'array') reading.budget -= 1;
        elements.push({
            index,
            name,
            address: at,
            size,
            changed: reading.compare && differs(own, before),
            value: valueOf(type.element, own, before, at, name, reading),
        });
    }
    // Past the trace's cut of a variable's bytes, its elements were not
    // kept; of those kept, the ones past the bound were not drawn.
    const kept = size > 0 ? Math.min(type.count, Math.floor(bytes.length / size)) : type.count;
    const notKept = type.count - kept;
    const leftOut = kept - elements.length;
    return { kind: 'array', count: type.count, elementType: type.element.name, elements, leftOut, notKept };
}

function structValue(type, bytes, previous, address, path, reading) {
    const members = type.members.map((member) => {
        const size = member.type?.size ?? 0;
        const own = slice(bytes, member.offset, size);
        const before = slice(previous, member.offset, size);
        const name = `${path}.${member.name}`;
        const value =
            member.type === null || own === null
                ? { kind: 'opaque', why: 'its bytes were not kept', bytes: [] }
                : valueOf(member.type, own, before, address + member.offset, name, reading);
        return {
            name: member.name,
            type: member.type?.name ?? 'void',
            address: address + member.offset,
            changed: reading.compare && differs(own, before),
            value,
        };
    });
    return { kind: 'struct', members };
}

// What the library's views (library_views.js) read their members with.
const READERS = { valueOf, structValue, pointerTarget };

// Each variable's bytes in a step's state, by frame and name, to find what
// changed since.
function bytesByVariable(state) {
    const byKey = new Map();
    state.globals.forEach((v) => byKey.set(`g:${v.name}`, v.bytes));
    state.frames.forEach((frame) => frame.variables.forEach((v) => byKey.set(`${frame.id}:${v.name}`, v.bytes)));
    return byKey;
}

function variableModel(variable, key, previous, reading) {
    const earlier = previous === null ? null : (previous.get(key) ?? null);
    const base = { name: variable.name, type: variable.type.name, address: variable.address, size: variable.size };
    if (!variable.set) return { ...base, set: false, changed: false, value: { kind: 'unset' } };
    reading.budget = ELEMENTS_DRAWN;
    reading.compare = previous !== null;
    reading.since = variable.since;
    return {
        ...base,
        set: true,
        cut: variable.cut,
        changed: previous !== null && differs(variable.bytes, earlier),
        value: valueOf(variable.type, variable.bytes, earlier, variable.address, variable.name, reading),
    };
}

const UNTYPED = { kind: 'bytes', name: 'bytes', why: 'no pointer of a type points at its start' };

// A block drawn (heap_model.js's): its values by its type, or its bytes;
// `previous`: each block's bytes at the step before, by its number.
function blockModel({ block, type, alsoAs }, previous, reading, last) {
    const name = `block ${block.id}`;
    const base = {
        id: block.id,
        name,
        address: block.address,
        size: block.size,
        form: block.form,
        line: block.line,
        type: type?.name ?? null,
        alsoAs,
        freed: block.freed,
        neverFreed: last && block.neverFreed,
        cut: block.cut,
    };
    if (block.freed !== null) return { ...base, changed: false, value: { kind: 'freed', line: block.freed.line } };
    if (block.bytes === null) {
        const why = 'its bytes were not kept: the trace reads the first 1,024 blocks of a step';
        return { ...base, changed: false, value: { kind: 'opaque', why, bytes: [] } };
    }
    const earlier = previous?.get(block.id) ?? null;
    reading.budget = ELEMENTS_DRAWN;
    reading.compare = earlier !== null;
    reading.since = block.since;
    const value = valueOf(type ?? { ...UNTYPED, size: block.size }, block.bytes, earlier, block.address, name, reading);
    return { ...base, changed: earlier !== null && differs(block.bytes, earlier), value };
}

// Step `index` of the trace `reader` reads, counted from 0. `state` is
// the reader's state of that step and `before` that of the step before
// (null at the first): a view that already holds them hands them in.
// `views`: the library's types drawn by what they hold (library_views.js's
// LIBRARY_VIEWS), or null to draw them by their members.
export function stepModel(
    reader,
    index,
    { state = reader.state(index), before = index > 0 ? reader.state(index - 1) : null, views = null } = {},
) {
    const previous = before === null ? null : bytesByVariable(before);
    // What each value is read against: the places a pointer may point at,
    // the elements a variable may still draw, and whether to mark changes.
    const heap = readHeap(state);
    const library = views === null ? null : views.step(state, before);
    const places = [...placesOf(state), ...heap.places];
    const reading = {
        places: library === null ? places : library.places(places),
        heap,
        library,
        budget: ELEMENTS_DRAWN,
        compare: false,
    };
    const frames = state.frames.map((frame, i) => ({
        name: frame.name,
        id: frame.id,
        scope: scopeOf(state, i),
        line: frame.line,
        innermost: i === 0,
        variables: frame.variables.map((v) => variableModel(v, `${frame.id}:${v.name}`, previous, reading)),
    }));
    const globals = state.globals.map((v) => variableModel(v, `g:${v.name}`, previous, reading));
    const blocksBefore =
        before === null ? null : new Map((before.blocks ?? []).map((block) => [block.id, block.bytes]));
    const last = index === reader.count - 1 && !reader.capped.steps && !reader.capped.bytes;
    const blocks = heap.drawn.map((drawn) => blockModel(drawn, blocksBefore, reading, last));
    const framesLeftOut = Math.max(0, frames.length - FRAMES_DRAWN);
    const changed = [...globals, ...frames.flatMap((f) => f.variables), ...blocks]
        .filter((v) => v.changed)
        .map((v) => v.name);
    return {
        index,
        count: reader.count,
        line: state.line,
        output: state.output,
        capped: reader.capped,
        limits: reader.limits,
        changed,
        frames: frames.slice(0, FRAMES_DRAWN),
        framesLeftOut,
        globals,
        blocks,
        blocksLeftOut: heap.leftOut,
    };
}
