// std::string and std::string_view by what they hold (library_views.js
// reads the rest): the text, its length, where its characters are, and
// how the string holds them in each of its two forms. The site's libc++
// names them __rep_, a union of __l (__data_, __size_, and the bit fields
// __cap_ and __is_long_) and __s (__data_, and the bit fields __size_ and
// __is_long_); a string_view __data_ and __size_.

import { bitsOf, u32 } from './library_memory.js';
import { quotedText } from './library_text.js';
import {
    addressText,
    bitFieldOf,
    blockName,
    byMembers,
    elementsAt,
    heldMembers,
    heldOf,
    isPointer,
    library,
    memberOf,
    placeAt,
} from './library_values.js';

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

export function stringValue(type, bytes, previous, address, path, reading, model, step) {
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

export function stringViewValue(type, bytes, previous, address, path, reading, model, step) {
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

// Where a string's characters stand, as a place named as the string.
export function stringPlaces(place, memory) {
    const form = stringForm(place.type, place.bytes);
    if (form === null) return [];
    if (form.inside) return [placeAt(place, place.address + form.data, form.character, form.length, null)];
    const block = memory.blockAt(form.data);
    return block === null ? [] : [placeAt(place, form.data, form.character, form.length, block)];
}
