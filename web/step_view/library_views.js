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

import { drawLibraryValue, hideForTheEye } from './library_picture.js';
import { NO_MEMORY, memoryOf, u32 } from './library_memory.js';
import { stringPlaces, stringValue, stringViewValue } from './library_strings.js';
import {
    addressText,
    blockName,
    byMembers,
    differs,
    elementsAt,
    heldMembers,
    heldOf,
    isPointer,
    library,
    memberOf,
    placeAt,
    templateOf,
} from './library_values.js';
import { withWords } from './library_words.js';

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
    const at = (address, element, count, block) => placeAt(place, address, element, count, block);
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
    if (view === stringValue) return stringPlaces(place, memory);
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

export const LIBRARY_VIEWS = { step: libraryStep, draw: drawLibraryValue, drawn: hideForTheEye };
