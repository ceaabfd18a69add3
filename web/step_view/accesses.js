// What a step's writes and reads touched (the reader's `writes` and
// `reads`: those made since the step before), for model.js to mark each
// element written or read; and the learner's writes that landed outside
// the variable they were meant for, said in words:
//
//   a[5] = 7 wrote 4 bytes one past the end of a: no variable lies there
//   a[i] = 0 wrote 4 bytes at 8 bytes past the end of a, into x
//
// A write is taken as meant for array `a` where the same instruction wrote
// inside `a` the time before (a loop that walks off its end), or where its
// line indexes `a` by name (`a[5] = 7`). The compiler's own slots in a
// frame (a function's return value, a range-for's iterators) are no
// variable, and are written by lines that do not name an array so; but
// for a variable-length array's own declaration (int vla[n]), whose line
// writes the compiler's slots for its count and the stack pointer.

import { counted } from '../words/numbers.js';

const overlaps = (access, at, size) => access.address < at + Math.max(size, 1) && at < access.address + access.size;

// Whether any of `accesses` touched [at, at + size).
export const touched = (accesses, at, size) => accesses.some((access) => overlaps(access, at, size));

const inside = (place, address) => address >= place.address && address < place.address + Math.max(place.size, 1);

const escaped = (name) => name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Whether the line's text indexes `name` or walks a pointer from it.
const names = (statement, name) =>
    new RegExp(`(^|[^\\w.])${escaped(name)}\\s*(\\[|\\+)|\\*\\s*\\(\\s*${escaped(name)}\\b`).test(statement);

// Whether the line's text names `name` at all.
const mentions = (statement, name) => new RegExp(`(^|[^\\w.])${escaped(name)}\\b`).test(statement);

// The array a write was meant for, among `places`, or null.
function meantFor(write, places) {
    const arrays = places.filter((place) => place.type.kind === 'array');
    if (write.before !== null) {
        const walked = arrays.find((place) => inside(place, write.before));
        if (walked !== undefined && !inside(walked, write.address)) return walked;
    }
    // A return's write is to the function's own slot for its value.
    if (/^return\b/.test(write.statement)) return null;
    const past = arrays.filter(
        (place) =>
            write.address >= place.address + place.size &&
            names(write.statement, place.path) &&
            !(place.variableLength && place.line === write.line),
    );
    return past.sort((a, b) => b.address - a.address)[0] ?? null;
}

// Where `write` landed from the end (or the start) of `array`, in words.
function whereFrom(write, array) {
    const end = array.address + array.size;
    if (write.address === end) return `one past the end of ${array.path}`;
    if (write.address > end) return `at ${counted(write.address - end)} bytes past the end of ${array.path}`;
    return `at ${counted(array.address - write.address)} bytes before the start of ${array.path}`;
}

// The learner's writes at this step that landed outside the array they
// were meant for: [{ words, array (its place), into (the place it landed
// in, or null), address, size, bytes }].
export function strayWrites(state, places) {
    const strays = [];
    for (const write of state.writes ?? []) {
        if (write.line === 0 || write.bytes === null) continue;
        const into = places.find((place) => overlaps(write, place.address, place.size)) ?? null;
        const array = meantFor(write, places);
        if (array === null || (into !== null && (into === array || mentions(write.statement, into.path)))) continue;
        const what = `${write.statement} wrote ${counted(write.size)} bytes ${whereFrom(write, array)}`;
        const words = into === null ? `${what}: no variable lies there` : `${what}, into ${into.path}`;
        strays.push({ words, array, into, address: write.address, size: write.size, bytes: write.bytes });
    }
    return strays;
}
