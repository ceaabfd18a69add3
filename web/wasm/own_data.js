// Keeps a learner's own variables in the module that the trace's build
// links, where the linker would drop them: wasm-ld drops every data
// segment nothing uses (--gc-sections, its default), and with it the
// variable's value, and the debug information keeps such a variable at
// the placeholder address 0xffffffff. A segment whose flags say "retain"
// (what Clang writes for __attribute__((retain))) is kept whatever uses
// it; this sets that flag on the program's own variables' segments, in
// the object, before the link. What the segment points at (the literal of
// a `const char* name = "x"`) is kept with it; nothing of the library's
// is kept that was not kept before.
//
// A variable is the program's own where its segment is no COMDAT group's
// (an inline or template variable of a header is) and its name is no
// name reserved for the implementation: the library's are in namespace
// std or start with __ or _ and a capital, and the compiler's own
// (string literals, guard variables, virtual tables, type information)
// are named .L…, _ZGV… and _ZT…. A `static` variable nothing uses is not
// among them: Clang leaves it out of the object, and of the debug
// information, before any link.

import { FormatError, uleb } from '../bytes/byte_reader.js';
import { readLinking, SEGMENT_FLAG } from './linking.js';

const reserved = (name) => /^(__|_[A-Z])/.test(name) && !name.startsWith('_GLOBAL__N');

// The first name a mangled name's entity is under: `ratio` in _ZL5ratio,
// `ns` in _ZN2ns1xE, `main` in _ZZ4mainE5count (a static of main), `St` for
// std::; null for the compiler's own (_ZT…, _ZGV…).
function firstName(mangled) {
    const match = /^_Z(?:Z)?(?:L)?(?:N[rVK]*)?(?:L)?(St|\d+)/.exec(mangled);
    if (match === null) return null;
    if (match[1] === 'St') return 'St';
    const start = match.index + match[0].length;
    return mangled.slice(start, start + Number(match[1]));
}

export function isOwnName(name) {
    if (name.startsWith('.L')) return false;
    if (!name.startsWith('_Z')) return !reserved(name);
    const first = firstName(name);
    return first !== null && first !== 'St' && !reserved(first);
}

// A flags field written again in place, padded to the bytes it had.
function writeFlags(bytes, field, flags) {
    const width = field.flagsEnd - field.flagsAt;
    const encoded = uleb(flags, width);
    if (encoded.length !== width) throw new Error(`flags 0x${flags.toString(16)} do not fit ${width} bytes`);
    bytes.set(encoded, field.flagsAt);
}

// A copy of `object` (Clang's object file) whose own variables the link
// keeps; { object, kept: their symbols' names }. An object this cannot
// read is given back as it is: its unused variables are then dropped, as
// they always were, and the trace says so of each.
export function keepOwnData(object) {
    let linking;
    try {
        linking = readLinking(object);
    } catch (error) {
        if (error instanceof FormatError) return { object, kept: [] };
        throw error;
    }
    const bytes = new Uint8Array(object);
    const own = (symbol) => !linking.comdatSegments.has(symbol.segment) && isOwnName(symbol.name);
    const ownSegments = new Set();
    const kept = [];
    for (const symbol of linking.data) {
        if (!own(symbol)) continue;
        ownSegments.add(symbol.segment);
        kept.push(symbol.name);
    }
    for (const index of ownSegments) {
        const segment = linking.segments[index];
        writeFlags(bytes, segment, segment.flags | SEGMENT_FLAG.retain);
    }
    return { object: bytes, kept };
}
