// A library type's value in words (library_views.js's): what it holds (its
// elements, its text, or for an iterator the element it points at), what
// it is (size 5, capacity 8; length 11, its characters inside the object),
// and what this step did to it; within an array or a struct, what it is
// stands in parentheses after it ({"Ada" (length 3, its characters inside
// the object), ...}); and a line of how the library holds it, after the
// variable's own, with one for each such value it holds.
//
//   v (std::vector<int>) = {1, 4, 9, 16, 25}, size 5, capacity 8
//   v is held as: __begin_ (offset 0) = 0x100d00 → v[0], ...; its bytes 00 0d 10 00 ...

import { targetWords, valueWords } from './words.js';

export const bitWords = ({ from, count }) => (count === 1 ? `bit ${from}` : `bits ${from} to ${from + count - 1}`);

// How the library holds a value: each member, at its offset, and its bytes.
function heldWords(held) {
    const members = held.members.map((member) => {
        const at = member.bits === null ? `offset ${member.offset}` : `byte ${member.offset}, ${bitWords(member.bits)}`;
        return `${member.name} (${at}) = ${valueWords(member.value)}`;
    });
    return `${members.join(', ')}; its bytes ${held.bytes.join(' ')}`;
}

// The lines of how the values within `value` are held.
function innerHeld(value) {
    if (value?.kind === 'array') return value.elements.flatMap((element) => element.value.heldLines ?? []);
    if (value?.kind === 'struct') return value.members.flatMap((member) => member.value.heldLines ?? []);
    return [];
}

// `value` with its words: said (on its own line), saidInner (within
// another value), heldLines; `path` is its name as the step writes it.
export function withWords(value, path) {
    let said = value.text;
    if (said === null && value.bare) said = targetWords(value.shown.target).replace(/^,? /, '');
    said ??= valueWords(value.shown);
    const facts = [...value.facts];
    if (value.view === 'string' || value.view === 'string_view') facts.push(value.where);
    const notes = value.notes.map((note) => `; ${note}`).join('');
    const factText = facts.filter((part) => part !== '').join(', ');
    const about = `${factText}${notes}`.replace(/^; /, '');
    const own = value.held === null ? [] : [`${path} is held as: ${heldWords(value.held)}`];
    return {
        ...value,
        said: `${[said, factText].filter((part) => part !== '').join(', ')}${notes}`,
        saidInner: about === '' ? said : `${said} (${about})`,
        heldLines: [...own, ...innerHeld(value.shown)],
    };
}
