// The library's types drawn by what they hold, read from DWARF by their
// members' names as the libc++ that the site's compiler ships names them:
//
//   std::vector<T>      __begin_, __end_, __cap_: its elements, in the
//                       block __begin_ points at, with its size and capacity
//   std::string         __rep_, a union of __l (__data_, __size_, __cap_,
//                       __is_long_) and __s (__data_, __size_, __is_long_):
//                       its text, its length, where its characters are
//   std::string_view    __data_, __size_
//   std::array<T, N>    __elems_: a row, as a plain array
//   iterators           __i_: a pointer to the element
//   std::unique_ptr<T>  __ptr_; std::shared_ptr<T> __ptr_ and __cntrl_
//   std::tuple          __base_, whose bases each hold one __value_
//
// A type whose members are not the ones named here is drawn by its
// members, with a sentence saying so. The offsets are DWARF's own; only
// shared_ptr's use count is read where libc++ lays it out (the word after
// the control block's table pointer), for the program's DWARF declares the
// control block's type without its members.
//
// A library value is { kind: 'library', view (vector, string, ...),
// shown (a value of model.js's kinds, drawn as they are: the elements as
// an array, an iterator as a pointer), text (its words where they are not
// shown's: a string's quoted text), bare (say a pointer's target without
// its address), facts (size 5, capacity 8), where (its elements in block
// 2), notes (what happened at this step), held: { members: [{ name,
// offset, length, bits, value }], bytes } (how the library holds it, each
// member at its offset and its bytes) }.
//
// The site alone draws them: the one-file page's programs use no library
// type, and its page carries none of this (view.js takes it as `views`).

import { drawLibraryValue } from './library_picture.js';
import { NO_MEMORY, bitsOf, memoryOf, u32 } from './library_memory.js';
import { quotedText } from './library_text.js';
import { withWords } from './library_words.js';

const hex = (byte) => byte.toString(16).padStart(2, '0');
const addressText = (address) => `0x${(address >>> 0).toString(16)}`;

// The template a type is an instance of, however the program named it.
const templateOf = (type) => (type.of ?? type.name).replace(/^(?:(?:const|volatile) )+/, '');

const memberOf = (type, name) => type.members?.find((member) => member.name === name) ?? null;
const bitFieldOf = (type, name) => type.bitFields?.find((field) => field.name === name) ?? null;
const isPointer = (member) => member !== null && member.type?.kind === 'pointer' && member.type.size === 4;

function differs(a, b) {
    if (a === null || b === null) return a !== b;
    if (a.length !== b.length) return true;
    return a.some((byte, i) => byte !== b[i]);
}

const blockName = (block) => `block ${block.id}`;

// Each member of the object that holds bytes of its own, at its offset:
// what the library holds it as (an allocator of no bytes is left out).
function heldMembers(type, bytes, previous, address, path, reading, model) {
    const struct = model.structValue(type, bytes, previous, address, path, reading);
    return type.members
        .map((member, i) => ({ member, value: struct.members[i].value }))
        .filter(({ member }) => !(member.type?.kind === 'struct' && member.type.members.length === 0))
        .map(({ member, value }) => ({
            name: member.name,
            offset: member.offset,
            length: member.type?.size ?? 0,
            bits: null,
            value,
        }));
}

const heldOf = (members, bytes) => ({ members, bytes: Array.from(bytes, hex) });

// Drawn by its members, where its layout is not the one known.
function byMembers(view, type, bytes, previous, address, path, reading, model, why) {
    const shown = model.structValue(type, bytes, previous, address, path, reading);
    const notes = [`${templateOf(type)} is drawn by its members: ${why}`];
    return library(view, path, { shown, notes });
}

const library = (view, path, fields) =>
    withWords(
        {
            kind: 'library',
            view,
            shown: null,
            text: null,
            bare: false,
            facts: [],
            where: '',
            notes: [],
            held: null,
            ...fields,
        },
        path,
    );

// `count` elements of `element` from `start`, named `path[i]`, read from
// the step's memory; compared with the step before's.
function elementsAt(element, start, count, path, reading, model, step) {
    const size = element.size;
    const elements = [];
    let notKept = 0;
    for (let index = 0; index < count; index++) {
        if (reading.budget <= 0) break;
        const at = start + index * size;
        const own = step.memory.read(at, size);
        if (own === null) {
            notKept = count - index;
            break;
        }
        const before = step.before.read(at, size);
        const name = `${path}[${index}]`;
        if (element.kind !== 'array') reading.budget -= 1;
        const value = model.valueOf(element, own, before, at, name, reading);
        elements.push({ index, name, address: at, size, changed: reading.compare && differs(own, before), value });
    }
    const leftOut = count - notKept - elements.length;
    return { kind: 'array', count, elementType: element.name, elements, leftOut, notKept };
}

// The slots past a vector's size, up to its capacity: their addresses,
// within the elements a step may draw.
function reservedSlots(start, count, size, reading) {
    const drawn = Math.max(0, Math.min(count, reading.budget));
    reading.budget -= drawn;
    return { count, addresses: Array.from({ length: drawn }, (_, i) => start + i * size) };
}

// std::vector<bool> packs its elements as bits, in words of its own.
const bitVectorValue = (type, bytes, previous, address, path, reading, model) =>
    byMembers('vector', type, bytes, previous, address, path, reading, model, 'it packs its elements as bits');

function vectorValue(type, bytes, previous, address, path, reading, model, step) {
    const [begin, end, cap] = ['__begin_', '__end_', '__cap_'].map((name) => memberOf(type, name));
    const element = begin?.type?.target ?? null;
    const named = [begin, end, cap].every(isPointer) && element !== null && element.size > 0;
    if (!named || end.type.target !== element || cap.type.target !== element) {
        const why = "its members are not the __begin_, __end_ and __cap_ of the site's libc++";
        return byMembers('vector', type, bytes, previous, address, path, reading, model, why);
    }
    const [first, last, limit] = [begin, end, cap].map((member) => u32(bytes, member.offset));
    const size = (last - first) / element.size;
    const capacity = (limit - first) / element.size;
    if (!(Number.isInteger(size) && Number.isInteger(capacity) && size >= 0 && capacity >= size)) {
        const why = `its pointers hold no vector (__begin_ ${addressText(first)}, __end_ ${addressText(last)}, __cap_ ${addressText(limit)})`;
        return byMembers('vector', type, bytes, previous, address, path, reading, model, why);
    }
    const shown = elementsAt(element, first, size, path, reading, model, step);
    shown.reserved = reservedSlots(last, capacity - size, element.size, reading);
    const block = step.memory.blockAt(first);
    const where =
        capacity === 0 ? 'no elements, and no block for them' : block ? `its elements in ${blockName(block)}` : '';
    const notes = [];
    const before = previous === null || previous.length < bytes.length ? null : u32(previous, begin.offset);
    if (before !== null && before !== 0 && before !== first && block !== null) {
        const old = step.memory.blockOf(before);
        if (old !== null && old.freed !== null) {
            notes.push(
                `its elements moved from ${blockName(old)} to ${blockName(block)}, and ${blockName(old)} was freed`,
            );
        }
    }
    const held = heldOf(heldMembers(type, bytes, previous, address, path, reading, model), bytes);
    return library('vector', path, { shown, facts: [`size ${size}`, `capacity ${capacity}`], where, notes, held });
}

// std::basic_string's two forms, by their members' names: where its
// characters are, how many, and whether it is the long form.
function stringForm(type, bytes) {
    const rep = memberOf(type, '__rep_');
    const long = rep === null ? null : memberOf(rep.type, '__l');
    const short = rep === null ? null : memberOf(rep.type, '__s');
    if (long === null || short === null) return null;
    const [longData, longSize] = ['__data_', '__size_'].map((name) => memberOf(long.type, name));
    const [shortData, longFlag] = [memberOf(short.type, '__data_'), bitFieldOf(long.type, '__is_long_')];
    const [shortSize, capField] = [bitFieldOf(short.type, '__size_'), bitFieldOf(long.type, '__cap_')];
    const fields = [longData, longSize, shortData, longFlag, shortSize, capField];
    if (fields.includes(null) || !isPointer(longData) || shortData.type?.kind !== 'array') return null;
    const at = (member, field) => rep.offset + member.offset + field.offset;
    const bitsAt = (member, field) => bitsOf(bytes, (rep.offset + member.offset) * 8 + field.bitOffset, field.bitSize);
    const isLong = bitsAt(long, longFlag) === 1;
    const character = shortData.type.element;
    const parts = { rep, long, short, longData, longSize, shortData, longFlag, shortSize, capField, at, bitsAt };
    if (isLong) {
        const data = u32(bytes, at(long, longData));
        const length = u32(bytes, at(long, longSize));
        return { isLong, character, data, length, parts };
    }
    const data = at(short, shortData);
    return { isLong, character, data, inside: true, length: bitsAt(short, shortSize), parts };
}

// How a string holds its text, member by member, in the form it is in.
function stringHeld(form, bytes, address, path, reading, model) {
    const { rep, long, short, longData, longSize, shortData, longFlag, shortSize, capField, at } = form.parts;
    const number = (value) => ({ kind: 'number', text: String(value), bytes: [] });
    const bit = (member, field, name) => {
        const from = (rep.offset + member.offset) * 8 + field.bitOffset;
        const value = number(bitsOf(bytes, from, field.bitSize));
        const length = ((from + field.bitSize - 1) >> 3) - (from >> 3) + 1;
        return { name, offset: from >> 3, length, bits: { from: from & 7, count: field.bitSize }, value };
    };
    const side = form.isLong ? long : short;
    const prefix = `${rep.name}.${side.name}`;
    const members = [];
    if (form.isLong) {
        const pointer = model.valueOf(
            longData.type,
            bytes.subarray(at(long, longData), at(long, longData) + 4),
            null,
            address,
            path,
            reading,
        );
        members.push(
            { name: `${prefix}.__data_`, offset: at(long, longData), length: 4, bits: null, value: pointer },
            {
                name: `${prefix}.__size_`,
                offset: at(long, longSize),
                length: longSize.type.size,
                bits: null,
                value: number(form.length),
            },
            bit(long, capField, `${prefix}.__cap_`),
        );
    } else {
        const characters = shortData.type.size;
        const text = {
            kind: 'number',
            text: quotedText(bytes.subarray(at(short, shortData)), form.character.size, form.length),
            bytes: [],
        };
        members.push({
            name: `${prefix}.__data_`,
            offset: at(short, shortData),
            length: characters,
            bits: null,
            value: text,
        });
        members.push(bit(short, shortSize, `${prefix}.__size_`));
    }
    members.push(bit(long, longFlag, `${prefix}.__is_long_`));
    return heldOf(members, bytes);
}

// A string's characters, as many as the trace kept (4 KiB of a block).
function charactersOf(form, bytes, step) {
    const length = form.length * form.character.size;
    if (form.inside) return bytes.subarray(form.data, form.data + length);
    return form.length === 0 ? new Uint8Array(0) : step.memory.readUpTo(form.data, length);
}

function stringValue(type, bytes, previous, address, path, reading, model, step) {
    const form = stringForm(type, bytes);
    if (form === null) {
        const why = "its members are not the __rep_, __l and __s of the site's libc++";
        return byMembers('string', type, bytes, previous, address, path, reading, model, why);
    }
    const start = form.inside ? address + form.data : form.data;
    const characters = charactersOf(form, bytes, step);
    const text = characters === null ? null : quotedText(characters, form.character.size, form.length);
    const block = form.inside ? null : step.memory.blockAt(form.data);
    const freed = form.inside || block !== null ? null : step.memory.blockOf(form.data);
    let where = 'its characters inside the object';
    if (!form.inside) where = `its characters in ${block === null ? addressText(form.data) : blockName(block)}`;
    if (freed?.freed) where = `its characters in ${blockName(freed)}, freed at line ${freed.freed.line}`;
    const notes = [];
    const earlier = previous === null || previous.length !== bytes.length ? null : stringForm(type, previous);
    if (earlier !== null && earlier.isLong !== form.isLong) {
        notes.push(
            form.isLong
                ? `at this step its characters moved from inside the object to ${block === null ? 'the heap' : blockName(block)}: it is in its long form now`
                : 'at this step its characters moved back inside the object: it is in its short form now',
        );
    }
    const shown = elementsAt(form.character, start, form.length, path, reading, model, step);
    const held = stringHeld(form, bytes, address, path, reading, model);
    return library('string', path, { shown, text: text ?? '', facts: [`length ${form.length}`], where, notes, held });
}

function stringViewValue(type, bytes, previous, address, path, reading, model, step) {
    const [data, size] = [memberOf(type, '__data_'), memberOf(type, '__size_')];
    if (!isPointer(data) || size === null || size.type?.kind !== 'base') {
        const why = "its members are not the __data_ and __size_ of the site's libc++";
        return byMembers('string_view', type, bytes, previous, address, path, reading, model, why);
    }
    const character = data.type.target;
    const start = u32(bytes, data.offset);
    const length = u32(bytes, size.offset);
    const characters = length === 0 ? new Uint8Array(0) : step.memory.readUpTo(start, length * character.size);
    const target = model.pointerTarget(start, character, reading.places);
    const placed = ['element', 'variable', 'past-end'].includes(target.kind)
        ? target.name.replace(/\[\d+\]$/, '')
        : null;
    const where =
        characters === null
            ? `its characters at ${addressText(start)}, in memory the trace does not keep (a string literal's)`
            : `its characters in ${placed ?? addressText(start)}`;
    const text = characters === null ? null : quotedText(characters, character.size, length);
    const held = heldOf(heldMembers(type, bytes, previous, address, path, reading, model), bytes);
    const facts = [`length ${length}`];
    return library('string_view', path, { text: text ?? '', facts, where, held });
}

function arrayValue(type, bytes, previous, address, path, reading, model) {
    const elems = memberOf(type, '__elems_');
    if (elems === null || elems.type?.kind !== 'array') {
        return byMembers('array', type, bytes, previous, address, path, reading, model, 'it has no __elems_ array');
    }
    const own = bytes.subarray(elems.offset, elems.offset + elems.type.size);
    const before = previous === null ? null : previous.subarray(elems.offset, elems.offset + elems.type.size);
    const shown = model.valueOf(elems.type, own, before, address + elems.offset, path, reading);
    const held = heldOf(heldMembers(type, bytes, previous, address, path, reading, model), bytes);
    return library('array', path, { shown, held });
}

// An iterator, a unique_ptr: the pointer it holds, said by its target.
function pointerView(view, memberName, type, bytes, previous, address, path, reading, model) {
    const pointer = memberOf(type, memberName);
    if (!isPointer(pointer)) {
        const why = `it has no pointer ${memberName}`;
        return byMembers(view, type, bytes, previous, address, path, reading, model, why);
    }
    const own = bytes.subarray(pointer.offset, pointer.offset + 4);
    const shown = model.valueOf(pointer.type, own, null, address + pointer.offset, path, reading);
    const held = heldOf(heldMembers(type, bytes, previous, address, path, reading, model), bytes);
    // Into a string's own bytes, which hold no characters in its long
    // form: where they lay before they moved to a block.
    const inString = /^(.*)\.__rep_\b/.exec(shown.kind === 'pointer' ? (shown.target.name ?? '') : '');
    const text =
        inString === null
            ? null
            : `\u2192 the bytes of ${inString[1]}, where its characters lay in its short form: dangling, for they lie in a block now`;
    return library(view, path, { shown, text, bare: true, held });
}

function sharedValue(type, bytes, previous, address, path, reading, model, step) {
    const value = pointerView('shared_ptr', '__ptr_', type, bytes, previous, address, path, reading, model);
    const control = memberOf(type, '__cntrl_');
    if (value.shown?.kind !== 'pointer' || !isPointer(control)) return value;
    const at = u32(bytes, control.offset);
    const counts = at === 0 ? null : step.memory.read(at + 4, 4);
    const count = at === 0 ? 0 : counts === null ? null : u32(counts, 0) + 1;
    value.facts = [count === null ? 'its use count not kept by the trace' : `use count ${count}`];
    const { target } = value.shown;
    if (target.kind === 'inside' && target.scope === 'h' && step.memory.blockAt(at)?.address === at) {
        // make_shared's one block: the counts, and the object after them.
        value.text = `${target.offset} bytes into ${target.name}, after the counts make_shared keeps there`;
    }
    return withWords(value, path);
}

function tupleValue(type, bytes, previous, address, path, reading, model) {
    const base = memberOf(type, '__base_');
    const leaves = base?.type?.bases ?? (base?.type?.kind === 'struct' && base.type.members.length === 0 ? [] : null);
    if (base === null || leaves === null) {
        return byMembers('tuple', type, bytes, previous, address, path, reading, model, 'it has no __base_ of leaves');
    }
    const members = leaves.map((leaf, i) => {
        const held = memberOf(leaf.type, '__value_');
        const offset = base.offset + leaf.offset + (held?.offset ?? 0);
        const size = held?.type?.size ?? 0;
        const own = bytes.subarray(offset, offset + size);
        const before = previous === null ? null : previous.subarray(offset, offset + size);
        const name = `get<${i}>`;
        const value =
            held === null
                ? { kind: 'opaque', why: 'an empty type, of no bytes', bytes: [] }
                : model.valueOf(held.type, own, before, address + offset, `${path}.${name}`, reading);
        return {
            name,
            type: held?.type?.name ?? '',
            address: address + offset,
            changed: reading.compare && differs(own, before),
            value,
        };
    });
    return library('tuple', path, { shown: { kind: 'struct', members } });
}

const ITERATOR = /::(?:const_)?iterator$|^std::__wrap_iter</;

// The view for a type, by the template it is an instance of, or null.
function viewOf(type) {
    if (type.kind !== 'struct') return null;
    const name = templateOf(type);
    if (name.startsWith('std::vector<bool')) return bitVectorValue;
    if (name.startsWith('std::vector<')) return vectorValue;
    if (/^std::(?:w|u8|u16|u32)?string$|^std::basic_string</.test(name)) return stringValue;
    if (/^std::(?:w|u8|u16|u32)?string_view$|^std::basic_string_view</.test(name)) return stringViewValue;
    if (name.startsWith('std::array<')) return arrayValue;
    if (ITERATOR.test(name) || ITERATOR.test(type.name)) {
        return (...args) => pointerView('iterator', '__i_', ...args);
    }
    if (name.startsWith('std::unique_ptr<')) return (...args) => pointerView('unique_ptr', '__ptr_', ...args);
    if (name.startsWith('std::shared_ptr<')) return sharedValue;
    if (name.startsWith('std::tuple<')) return tupleValue;
    return null;
}

// The places a vector's elements, a string's characters and a
// std::array's elements stand at, by the object's own name, so that a
// pointer or an iterator into them says `v[3]` rather than `block 2[3]`
// or `scores.__elems_[3]`: each before the object's own place.
function placesFor(place, memory, depth = 0) {
    if (place.bytes === null || place.bytes === undefined || !place.set) return [];
    const view = viewOf(place.type);
    if (view === null) return depth < 3 ? memberPlaces(place, memory, depth) : [];
    const { type, bytes } = place;
    const arrayOf = (element, count) => ({
        kind: 'array',
        name: `${element.name}[${count}]`,
        count,
        element,
        size: count * element.size,
    });
    const at = (address, element, count, block) => ({
        name: place.name,
        path: place.path,
        scope: place.scope,
        address,
        size: count * element.size,
        type: arrayOf(element, count),
        ...(block ? { block: blockName(block) } : {}),
    });
    if (view === vectorValue) {
        const begin = memberOf(type, '__begin_');
        const end = memberOf(type, '__end_');
        if (!isPointer(begin) || !isPointer(end) || !(begin.type.target?.size > 0)) return [];
        const [first, last] = [u32(bytes, begin.offset), u32(bytes, end.offset)];
        const block = memory.blockAt(first);
        const count = (last - first) / begin.type.target.size;
        if (block === null || !Number.isInteger(count) || count < 0) return [];
        return [at(first, begin.type.target, count, block)];
    }
    if (view === stringValue) {
        const form = stringForm(type, bytes);
        if (form === null) return [];
        if (form.inside) return [at(place.address + form.data, form.character, form.length, null)];
        const block = memory.blockAt(form.data);
        return block === null ? [] : [at(form.data, form.character, form.length, block)];
    }
    if (view === arrayValue) {
        const elems = memberOf(type, '__elems_');
        if (elems === null || elems.type?.kind !== 'array') return [];
        return [{ ...at(place.address + elems.offset, elems.type.element, elems.type.count, null), type: elems.type }];
    }
    return [];
}

// The places of the library's types among a struct's members (a Team's
// std::vector<int> scores): `team.scores[0]`.
function memberPlaces(place, memory, depth) {
    if (place.type.kind !== 'struct') return [];
    return place.type.members.flatMap((member) => {
        const size = member.type?.size ?? 0;
        if (member.type === null || member.offset + size > place.bytes.length) return [];
        const inner = {
            ...place,
            name: `${place.name}.${member.name}`,
            path: `${place.path}.${member.name}`,
            address: place.address + member.offset,
            size,
            type: member.type,
            bytes: place.bytes.subarray(member.offset, member.offset + size),
        };
        return placesFor(inner, memory, depth + 1);
    });
}

// The library's views of one step: its places, and each value read.
function libraryStep(state, before) {
    const step = { memory: memoryOf(state), before: before === null ? NO_MEMORY : memoryOf(before) };
    return {
        places: (places) => places.flatMap((place) => [...placesFor(place, step.memory), place]),
        value(type, bytes, previous, address, path, reading, model) {
            const view = viewOf(type);
            return view === null ? null : view(type, bytes, previous, address, path, reading, model, step);
        },
    };
}

export const LIBRARY_VIEWS = { step: libraryStep, draw: drawLibraryValue };
