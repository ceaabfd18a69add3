// What to draw of one step of a trace, from its reader (readTrace of
// web/trace/step_state.js): the frames, innermost first, and each variable
// in scope as a value the view can draw without knowing the trace's
// storage.
//
//   stepModel(reader, index, { state, before }) -> { index, count, line, output, capped,
//       fault (at the last step, the release that stopped the run), limits,
//       changed: [name], frames: [{ name, id (the trace's own),
//       scope, line, innermost, variables, variablesLeftOut, refused }], framesLeftOut,
//       globals: [variable], globalsLeftOut, globalsRefused, blocks: [block], blocksLeftOut,
//       leftOut: { cells, arrows } }
//   variable: { name, type, address, size, set, changed, written, read, value }, and
//       staticIn (its function's name) for a function's static, and
//       variableLength for a variable-length array (variable_length.js)
//   block: { id, name (block 1), address, size, form, line, type (null
//       where no typed pointer reaches it), alsoAs (the other pointer
//       types at its start: char*), freed, neverFreed (at
//       the run's last step), unreachable (null, or the numbers of the
//       unreachable blocks that alone hold its address), changed, value }
//
// A value is drawn from the variable's bytes by its type:
//
//   { kind: 'unset' }                         its declaration has not run
//   { kind: 'number', text, bytes }           integers, floats, bool; a
//        bit-field's also `bits` (its bits, as binary) and `firstBit`; an
//        enumeration's also `enumerator` (named_values.js)
//   { kind: 'function', pointer, name, bytes }   a pointer to a function:
//        the table index it holds, and that function's name (or null)
//   { kind: 'char', text, code, bytes }       the character and its code
//   { kind: 'pointer', pointer, bytes, target, arrow }   target: what it points at,
//        { kind: element | variable | past-end | inside | null | none,
//          name, scope (the frame, f0 for main, g, or h for the heap),
//          alsoAt, offset, freedAt (its block was released at that line) }
//        or { kind: dangling, name (the block released), freedAt, now (the
//          block that lies there now) }; arrow: whether its arrow is drawn
//        or { kind: undrawn, name (a block past those drawn), offset into
//          it, freedAt }
//   { kind: 'array', count, elements, leftOut, notKept }
//        each element { index, name, address, size, changed, written, read, value }
//   { kind: 'struct', members: [{ name, address, changed, written, read, value }], leftOut }
//        and `union: true` for a union, its members each read from its
//        same first bytes
//   { kind: 'indeterminate', bytes }          never written since its frame or
//                                             block began: its bytes mean nothing
//   { kind: 'opaque', why, bytes }            a type the trace cannot read
//   { kind: 'library', ... }                  a library type by what it holds
//        (library_views.js), where the step is read with its views
//   { kind: 'freed', line }                   a block released at that line
//
// `bytes` are the first BYTES_DRAWN of the value, as two hex digits each,
// with `bytesLeftOut`. What a step draws is bounded as a whole, whatever the
// program: the picture is drawn on the page's own thread, and a program
// decides how many variables, frames, elements and members it has. A step
// draws its innermost FRAMES_DRAWN frames, VARIABLES_DRAWN variables,
// CELLS_DRAWN boxes of values (elements and members counted, the innermost
// frame's first, then outwards, then those outside any function, then the
// heap's) and ARROWS_DRAWN arrows; an array draws at most ELEMENTS_DRAWN
// elements of them (counted over its rows too). Each array, struct and
// frame says how many it left out; `leftOut` says whether the step's boxes
// ran out, and how many pointers have no arrow drawn.
//
// `written` marks what a write touched since the step before, `read` what
// the learner's code read; `changed`, only bytes a write changed that held
// a written value before. `strays`: accesses.js's writes that landed
// outside the array they were meant for.

import { strayWrites, touched } from './accesses.js';
import { ELEMENTS_DRAWN, hasBox, giveArrows, isAggregate, keptBack, stepBudget, takeRoom } from './budget.js';
import { bitField, bitsDiffer } from './bit_fields.js';
import { readHeap } from './heap_model.js';
import { enumValue, functionValue } from './named_values.js';
import { withArraysOfTheirLength } from './variable_length.js';

// The most bytes drawn of any one value: 2,000 elements of 16 KiB would
// otherwise be 32 million boxes of bytes (and ELEMENTS_DRAWN, budget.js's,
// the most elements of any one array).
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

// A frame's variables (or the globals), where two of them share a name
// (an inner x in a block, beside the outer x it hides) each of those told
// apart by where it was declared: its scope is the frame's and that line
// (f0@6), so that its boxes, and the arrows to them, are its own.
function toldApart(variables, scope) {
    const count = new Map();
    for (const v of variables) count.set(v.name, (count.get(v.name) ?? 0) + 1);
    return variables.map((v) => (count.get(v.name) > 1 ? { ...v, scope: `${scope}@${v.line}` } : v));
}

// The step's variables, each frame's and those outside any function,
// shadows told apart.
function variablesOf(state) {
    return {
        frames: state.frames.map((frame, i) => toldApart(frame.variables, scopeOf(state, i))),
        globals: toldApart(state.globals, 'g'),
    };
}

// Every place a pointer may point at this step: each variable outside any
// function, then of each frame from main inwards, with its name as the
// source writes it (the heap's blocks are heap_model.js's).
function placesOf(state, told) {
    const places = [];
    const add = (variable, scope) =>
        places.push({
            ...variable,
            path: variable.name,
            scope: variable.scope ?? scope,
            ...(variable.scope === undefined ? {} : { declaredAt: variable.line }),
        });
    for (const variable of told.globals) add(variable, 'g');
    for (let i = state.frames.length - 1; i >= 0; i--) {
        for (const variable of told.frames[i]) add(variable, scopeOf(state, i));
    }
    return places;
}

const same = (a, b) => a !== null && b !== null && (a.name === b.name || a.size === b.size);
const stripConst = (type) => (type === null ? null : { ...type, name: type.name.replace(/^(const|volatile) /, '') });

// What lies at `address` within `type` at `start`, reached as `path`: the
// innermost element or member that begins there and is of the pointer's
// target type (or anything, for void*), or the place it falls inside.
function within(type, start, path, address, pointee) {
    const named = (t) => pointee !== null && t !== null && stripConst(t).name === stripConst(pointee).name;
    // A union's member of the pointer's own type is what it points at,
    // rather than the union of the same size.
    const toMember = type.union === true && !named(type) && type.members.some((m) => named(m.type));
    if (address === start && !toMember && (pointee === null || same(stripConst(pointee), stripConst(type)))) {
        return { kind: path.includes('[') ? 'element' : 'variable', name: path };
    }
    if (type.kind === 'array' && type.element.size > 0) {
        const index = Math.floor((address - start) / type.element.size);
        return within(type.element, start + index * type.element.size, `${path}[${index}]`, address, pointee);
    }
    if (type.kind === 'struct') {
        // No pointer points at a bit-field. Of a union's members, all at
        // its start, the one of the pointer's type.
        const holding = type.members.filter(
            (m) =>
                m.bits === undefined &&
                address >= start + m.offset &&
                address < start + m.offset + Math.max(m.type?.size ?? 0, 1),
        );
        const member = (type.union ? holding.find((m) => named(m.type)) : undefined) ?? holding[0];
        if (member !== undefined && member.type !== null) {
            return within(member.type, start + member.offset, `${path}.${member.name}`, address, pointee);
        }
    }
    if (address === start) return { kind: path.includes('[') ? 'element' : 'variable', name: path };
    return { kind: 'inside', name: path, offset: address - start };
}

// A place's scope, and where a name is shared, the line that declared it.
const whereOf = (place) =>
    place.declaredAt === undefined ? { scope: place.scope } : { scope: place.scope, declaredAt: place.declaredAt };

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
        return { kind: 'past-end', name: ended.path, ...whereOf(ended), ...also };
    }
    // A place in a block under another name (a vector's elements, `v`)
    // says its block, which may have been freed under the pointer.
    if (held !== null) return { ...held, ...whereOf(holder), ...(holder.block ? { block: holder.block } : {}) };
    const endOf = places.find((p) => p.type.kind === 'array' && address === p.address + p.size);
    if (endOf !== undefined) return { kind: 'past-end', name: endOf.path, ...whereOf(endOf) };
    return { kind: 'none' };
}

// What a pointer that points at nothing drawn holds: one of the blocks past
// those drawn, where it lies in one; else nothing.
function undrawnTarget(target, pointer, reading) {
    if (target.kind !== 'none' || reading.blockHolding === null) return target;
    const block = reading.blockHolding(pointer);
    if (block === null) return target;
    const freed = block.freed === null ? {} : { freedAt: block.freed.line };
    return { kind: 'undrawn', name: `block ${block.id}`, offset: pointer - block.address, ...freed };
}

function pointerValue(type, bytes, reading) {
    const pointer = Number(integerOf(bytes, false));
    const pointee = type.target ?? null;
    const found = reading.heap.dangling(pointerTarget(pointer, pointee, reading.places), pointer, reading.since);
    const target = undrawnTarget(found, pointer, reading);
    const value = { kind: 'pointer', pointer, ...drawnBytes(bytes), target, arrow: false };
    if (hasBox(target)) reading.pointers.push({ value, scope: reading.scope });
    return value;
}

// A value's bytes, and which of them were ever written (null: all), as
// the reader gives them; `was` is the same at the step before, or null.
const held = (bytes, written) => ({ bytes, written });

// The part of `value` from `from`, `length` bytes long, or null.
function part(value, from, length) {
    if (value === null || value.bytes === null || from + length > value.bytes.length) return null;
    const written = value.written === null ? null : value.written.subarray(from, from + length);
    return held(value.bytes.subarray(from, from + length), written);
}

const neverWritten = (value) => value.written !== null && value.written.every((byte) => byte === 0);

// Whether a write changed any byte that was written before: a value seen
// for the first time, or never written before, has not changed.
function changedBytes(now, was) {
    if (now === null || was === null || was.bytes === null) return false;
    for (let i = 0; i < Math.min(now.bytes.length, was.bytes.length); i++) {
        if ((was.written === null || was.written[i] === 1) && now.bytes[i] !== was.bytes[i]) return true;
    }
    return false;
}

// The marks of the bytes [address, address + size) at this step: written,
// read, changed.
function marks(reading, address, size, now, was) {
    return {
        changed: reading.compare && changedBytes(now, was),
        written: touched(reading.writes, address, size),
        read: touched(reading.reads, address, size),
    };
}

// `now` and `was`: the value at this step and the step before (held), or
// null. Each value drawn is a place the step has a box for.
function valueOf(type, now, was, address, path, reading) {
    reading.drawnPlaces.add(`${reading.scope}:${path}`);
    const { bytes } = now;
    // An array says how many of its elements were not kept (a
    // variable-length array past the bytes read below its frame).
    if (type.kind !== 'array' && bytes.length < Math.min(type.size, 1)) {
        return { kind: 'opaque', why: 'its bytes were not kept', bytes: [] };
    }
    if (type.kind !== 'array' && type.kind !== 'struct' && neverWritten(now)) {
        // A type the trace cannot read still says why it draws no value.
        const why = ['base', 'pointer', 'reference', 'enum', 'function-pointer'].includes(type.kind)
            ? {}
            : { why: type.why };
        return { kind: 'indeterminate', ...drawnBytes(bytes), ...why };
    }
    switch (type.kind) {
        case 'base':
            return baseValue(type, bytes);
        case 'pointer':
        case 'reference':
            return pointerValue(type, bytes, reading);
        case 'enum':
            return enumValue(type, integerOf(bytes, type.signed), drawnBytes(bytes));
        case 'function-pointer':
            return functionValue(type, Number(integerOf(bytes, false)), drawnBytes(bytes));
        case 'array':
            return arrayValue(type, now, was, address, path, reading);
        case 'struct':
            return (
                reading.library?.value(type, bytes, was?.bytes ?? null, address, path, reading, READERS) ??
                structValue(type, now, was, address, path, reading)
            );
        default:
            return { kind: 'opaque', why: type.why ?? 'the trace does not read this type', ...drawnBytes(bytes) };
    }
}

function arrayValue(type, now, was, address, path, reading) {
    const size = type.element.size;
    const elements = [];
    for (let index = 0; index < type.count; index++) {
        const own = part(now, index * size, size);
        if (own === null) break;
        if (!takeRoom(type.element, reading)) break;
        const before = part(was, index * size, size);
        const name = `${path}[${index}]`;
        const at = address + index * size;
        elements.push({
            index,
            name,
            address: at,
            size,
            ...marks(reading, at, size, own, before),
            value: valueOf(type.element, own, before, at, name, reading),
        });
    }
    // Past the trace's cut of a variable's bytes, its elements were not
    // kept; of those kept, the ones past the bound were not drawn.
    const kept = size > 0 ? Math.min(type.count, Math.floor(now.bytes.length / size)) : type.count;
    const notKept = type.count - kept;
    const leftOut = kept - elements.length;
    return { kind: 'array', count: type.count, elementType: type.element.name, elements, leftOut, notKept };
}

function structValue(type, now, was, address, path, reading) {
    const members = [];
    for (const member of type.members) {
        if (!takeRoom(member.type, reading)) break;
        members.push(memberModel(member, now, was, address, path, reading));
    }
    const union = type.union ? { union: true } : {};
    return { kind: 'struct', ...union, members, leftOut: type.members.length - members.length };
}

function memberModel(member, now, was, address, path, reading) {
    if (member.bits !== undefined) return bitFieldModel(member, now, was, address, reading);
    const size = member.type?.size ?? 0;
    const own = part(now, member.offset, size);
    const before = part(was, member.offset, size);
    const name = `${path}.${member.name}`;
    const at = address + member.offset;
    const value =
        member.type === null || own === null
            ? { kind: 'opaque', why: 'its bytes were not kept', bytes: [] }
            : valueOf(member.type, own, before, at, name, reading);
    return {
        name: member.name,
        type: member.type?.name ?? 'void',
        address: at,
        ...marks(reading, at, size, own, before),
        value,
    };
}

// A bit-field: its value from its bits, at the byte its first bit is in.
function bitFieldModel(member, now, was, address, reading) {
    const bits = bitField(member, now.bytes);
    // An enumeration's bit-field reads by its enumerators too.
    const { text, ...drawn } = bits ?? {};
    const named = bits !== null && member.type?.kind === 'enum' ? enumValue(member.type, text, drawn) : bits;
    const value = named ?? { kind: 'opaque', why: 'its bytes were not kept', bytes: [] };
    const at = address + member.offset;
    const size = Math.max(1, member.type?.size ?? 1);
    return {
        name: member.name,
        type: member.type?.name ?? 'void',
        address: at,
        changed: reading.compare && was !== null && bitsDiffer(member, now.bytes, was.bytes),
        written: touched(reading.writes, at, size),
        read: touched(reading.reads, at, size),
        value,
    };
}

// What the library's views (library_views.js) read their members with.
// They hand in a member's bytes as they are, or as held values with
// which were written: their bytes are taken as written where they do not
// say, as the library's code wrote them.
const asHeld = (value) => (value === null || !(value instanceof Uint8Array) ? value : held(value, null));
const READERS = {
    valueOf: (type, now, was, ...rest) => valueOf(type, asHeld(now), asHeld(was), ...rest),
    structValue: (type, now, was, ...rest) => structValue(type, asHeld(now), asHeld(was), ...rest),
    pointerTarget,
};

// Each variable's bytes in a step's state, and which were written, by its
// slot (the trace's own for each variable of each frame: an inner x in a
// block is not the outer x), to find what changed since.
function bytesByVariable(state) {
    const bySlot = new Map();
    const keep = (v) => bySlot.set(v.slot, held(v.bytes, v.written ?? null));
    state.globals.forEach(keep);
    state.frames.forEach((frame) => frame.variables.forEach(keep));
    return bySlot;
}

function variableModel(variable, previous, reading, scope) {
    reading.scope = variable.scope ?? scope;
    const earlier = previous === null ? null : (previous.get(variable.slot) ?? null);
    const base = {
        name: variable.name,
        slot: variable.slot,
        ...(variable.scope === undefined ? {} : { scope: variable.scope, declaredAt: variable.line }),
        type: variable.type.name,
        address: variable.address,
        size: variable.size,
        ...(variable.staticIn === undefined ? {} : { staticIn: variable.staticIn }),
        ...(variable.variableLength ? { variableLength: true } : {}),
    };
    if (!variable.set) return { ...base, set: false, changed: false, value: { kind: 'unset' } };
    reading.budget = ELEMENTS_DRAWN;
    reading.compare = previous !== null;
    reading.since = variable.since;
    // A value of one box takes it, if there is one left: it is drawn
    // whatever, as the step's variables are bounded on their own.
    if (!isAggregate(variable.type)) reading.step.cells = Math.max(0, reading.step.cells - 1);
    const now = held(variable.bytes, variable.written ?? null);
    return {
        ...base,
        set: true,
        cut: variable.cut,
        ...marks(reading, variable.address, variable.size, now, earlier),
        value: valueOf(variable.type, now, earlier, variable.address, variable.name, reading),
    };
}

// The first of `variables` the step still has room for, and how many it
// has no room for.
function boundedVariables(variables, scope, previous, reading) {
    const room = Math.min(variables.length, reading.step.variables);
    reading.step.variables -= room;
    const drawn = variables.slice(0, room).map((v) => variableModel(v, previous, reading, scope));
    return { drawn, leftOut: variables.length - room };
}

const UNTYPED = { kind: 'bytes', name: 'bytes', why: 'no pointer of a type points at its start' };

// A block drawn (heap_model.js's): its values by its type, or its bytes;
// `previous`: each block's bytes at the step before, by its number.
function blockModel({ block, type, alsoAs, unreachable }, previous, reading, last) {
    const name = `block ${block.id}`;
    reading.drawnPlaces.add(`h:${name}`);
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
        unreachable,
        cut: block.cut,
    };
    if (block.freed !== null) return { ...base, changed: false, value: { kind: 'freed', line: block.freed.line } };
    if (block.bytes === null) {
        const why = 'its bytes were not kept: the trace reads the first 1,024 blocks of a step';
        return { ...base, changed: false, value: { kind: 'opaque', why, bytes: [] } };
    }
    const earlier = previous?.get(block.id) ?? null;
    reading.scope = 'h';
    reading.budget = ELEMENTS_DRAWN;
    reading.compare = earlier !== null;
    reading.since = block.since;
    const now = held(block.bytes, block.written ?? null);
    const value = valueOf(type ?? { ...UNTYPED, size: block.size }, now, earlier, block.address, name, reading);
    return { ...base, ...marks(reading, block.address, block.size, now, earlier), value };
}

// A write past an array's end, for the view: what it wrote, read as the
// array's element (where it wrote one whole), and its bytes.
function strayModel({ words, array, into, address, size, bytes }) {
    const element = array.type.element;
    const whole = bytes.length === element.size && (element.kind === 'base' || element.kind === 'pointer');
    const value = whole ? valueOf(element, held(bytes, null), null, address, '', noReading()) : null;
    return {
        words,
        array: { scope: array.scope, path: array.path },
        into: into === null ? null : { scope: into.scope, path: into.path },
        address,
        size,
        text: value === null ? '' : value.kind === 'pointer' ? addressText(value.pointer) : value.text,
        ...drawnBytes(bytes),
    };
}

// What a value is read against where it points nowhere that matters.
const noReading = () => ({
    places: [],
    heap: { dangling: (target) => target },
    budget: 0,
    step: stepBudget(),
    compare: false,
    scope: 'g',
    pointers: [],
    drawnPlaces: new Set(),
    writes: [],
    reads: [],
    blockHolding: null,
});

// The names of what carries `mark` (written, read): an array or a struct
// whose every part carries it by its own name, else its parts that do.
function markedNames(values, mark) {
    const names = [];
    const visit = (name, item) => {
        if (!item[mark]) return;
        const { value } = item;
        const parts = value.kind === 'array' ? value.elements : value.kind === 'struct' ? value.members : null;
        if (parts === null || (parts.length > 0 && parts.every((p) => p[mark]) && !(value.leftOut > 0))) {
            names.push(name);
            return;
        }
        // An element's name is its path already; a member's is its own.
        for (const p of parts) visit(value.kind === 'array' ? p.name : `${name}.${p.name}`, p);
    };
    for (const value of values) visit(value.name, value);
    // A name two variables of a frame share is told by its declaration.
    return names.map((name) => {
        const whole = values.find((v) => v.name === name && v.declaredAt !== undefined && v[mark]);
        return whole === undefined ? name : `${name} (declared at line ${whole.declaredAt})`;
    });
}

// Step `index` of the trace `reader` reads, counted from 0. `state` is
// the reader's state of that step and `before` that of the step before
// (null at the first): a view that already holds them hands them in.
// `views`: the library's types drawn by what they hold (library_views.js's
// LIBRARY_VIEWS), or null to draw them by their members.
export function stepModel(
    reader,
    index,
    {
        state: read = reader.state(index),
        before: readBefore = index > 0 ? reader.state(index - 1) : null,
        views = null,
    } = {},
) {
    const state = withArraysOfTheirLength(read);
    const before = withArraysOfTheirLength(readBefore);
    const previous = before === null ? null : bytesByVariable(before);
    // What each value is read against: the places a pointer may point at,
    // the elements a variable may still draw, what the step may still
    // draw, and whether to mark changes.
    const heap = readHeap(state);
    const told = variablesOf(state);
    const library = views === null ? null : views.step(state, before);
    const places = [...placesOf(state, told), ...heap.places];
    const reading = {
        places: library === null ? places : library.places(places),
        heap,
        library,
        budget: ELEMENTS_DRAWN,
        step: stepBudget(),
        compare: false,
        scope: 'g',
        pointers: [],
        drawnPlaces: new Set(),
        writes: state.writes ?? [],
        reads: state.reads ?? [],
        // Where blocks were left out, a pointer may point into one of them.
        blockHolding: heap.leftOut > 0 && reader.blockHolding ? (address) => reader.blockHolding(index, address) : null,
    };
    const forGlobals = keptBack(state.globals.filter((v) => v.set));
    const forHeap = keptBack(
        heap.drawn.map(({ block, type }) => ({ type: type ?? { kind: 'bytes', size: block.size } })),
    );
    reading.step.cells -= forGlobals + forHeap;
    const frames = state.frames.slice(0, FRAMES_DRAWN).map((frame, i) => {
        const { drawn, leftOut } = boundedVariables(told.frames[i], scopeOf(state, i), previous, reading);
        return {
            name: frame.name,
            id: frame.id,
            scope: scopeOf(state, i),
            line: frame.line,
            innermost: i === 0,
            variables: drawn,
            variablesLeftOut: leftOut,
            refused: frame.refused ?? [],
        };
    });
    reading.step.cells += forGlobals;
    const globals = boundedVariables(told.globals, 'g', previous, reading);
    reading.step.cells += forHeap;
    const blocksBefore =
        before === null
            ? null
            : new Map((before.blocks ?? []).map((block) => [block.id, held(block.bytes, block.written ?? null)]));
    // The run's own last step: not where a cap, or the learner's Stop, cut
    // the trace; and only where the program ended on its own are its
    // blocks never freed.
    const final = index === reader.count - 1 && !reader.capped.steps && !reader.capped.bytes && !reader.stopped;
    const fault = final && reader.fault ? reader.fault.text : null;
    const last = final && fault === null && reader.ended;
    const blocks = heap.drawn.map((drawn) => blockModel(drawn, blocksBefore, reading, last));
    const all = [...globals.drawn, ...frames.flatMap((f) => f.variables), ...blocks];
    const changed = all
        .filter((v) => v.changed)
        .map((v) => (v.declaredAt === undefined ? v.name : `${v.name} (declared at line ${v.declaredAt})`));
    return {
        index,
        count: reader.count,
        line: state.line,
        output: state.output,
        capped: reader.capped,
        fault,
        limits: reader.limits,
        changed,
        written: markedNames(all, 'written'),
        read: markedNames(all, 'read'),
        frames,
        framesLeftOut: Math.max(0, state.frames.length - FRAMES_DRAWN),
        globals: globals.drawn,
        globalsLeftOut: globals.leftOut,
        globalsRefused: state.globalsRefused ?? [],
        blocks,
        blocksLeftOut: heap.leftOut,
        leftOut: { cells: reading.step.cellsSpent, arrows: giveArrows(reading) },
        strays: strayWrites(state, places).map((stray) => strayModel(stray)),
    };
}
