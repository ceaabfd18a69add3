// What the library's views (library_views.js, library_strings.js) build
// their values with: a type's members by name, a value of the library's
// made with its words, one drawn by its members where its layout is not
// the one known, how the library holds it, elements read from the step's
// memory, and a place named as the object it stands for.

import { withWords } from './library_words.js';

export const hex = (byte) => byte.toString(16).padStart(2, '0');
export const addressText = (address) => `0x${(address >>> 0).toString(16)}`;

// The template a type is an instance of, however the program named it.
export const templateOf = (type) => (type.of ?? type.name).replace(/^(?:(?:const|volatile) )+/, '');

export const memberOf = (type, name) => type.members?.find((member) => member.name === name) ?? null;
export const bitFieldOf = (type, name) => type.bitFields?.find((field) => field.name === name) ?? null;
export const isPointer = (member) => member !== null && member.type?.kind === 'pointer' && member.type.size === 4;

export function differs(a, b) {
    if (a === null || b === null) return a !== b;
    if (a.length !== b.length) return true;
    return a.some((byte, i) => byte !== b[i]);
}

export const blockName = (block) => `block ${block.id}`;

// Each member of the object that holds bytes of its own, at its offset:
// what the library holds it as (an allocator of no bytes is left out).
export function heldMembers(type, bytes, previous, address, path, reading, model) {
    const struct = model.structValue(type, bytes, previous, address, path, reading);
    // The step's bounds may draw fewer members than the type has.
    return struct.members
        .map((drawn, i) => ({ member: type.members[i], value: drawn.value }))
        .filter(({ member }) => !(member.type?.kind === 'struct' && member.type.members.length === 0))
        .map(({ member, value }) => ({
            name: member.name,
            offset: member.offset,
            length: member.type?.size ?? 0,
            bits: null,
            value,
        }));
}

export const heldOf = (members, bytes) => ({ members, bytes: Array.from(bytes, hex) });

// Drawn by its members, where its layout is not the one known.
export function byMembers(view, type, bytes, previous, address, path, reading, model, why) {
    const shown = model.structValue(type, bytes, previous, address, path, reading);
    const notes = [`${templateOf(type)} is drawn by its members: ${why}`];
    return library(view, path, { shown, notes });
}

export const library = (view, path, fields) =>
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
export function elementsAt(element, start, count, path, reading, model, step) {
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

// A place for `count` elements of `element` at `address`, under the name
// of the object `place` that holds them; `block` the block they lie in.
export const placeAt = (place, address, element, count, block) => ({
    name: place.name,
    path: place.path,
    scope: place.scope,
    address,
    size: count * element.size,
    type: { kind: 'array', name: `${element.name}[${count}]`, count, element, size: count * element.size },
    ...(block ? { block: blockName(block) } : {}),
});
