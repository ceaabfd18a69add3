// The names a module gives its functions, from its "name" custom section:
// what a module linked without --strip-all keeps, and how the trace finds
// the allocator's own functions (malloc, operator new) in the module the
// compiler made.

import { ByteReader } from '../bytes/byte_reader.js';
import { customSection, readSections } from './sections.js';

// The subsection of function names, among the name section's subsections
// (module, function, local and others, each an id and a size).
const FUNCTION_NAMES = 1;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// Map from each function's name to its index in the function index space;
// empty where the module keeps no names. A name given twice keeps its first.
// With `only` (a Set of names), those names alone: the rest, whose length
// in bytes is none of theirs, are passed over without being decoded (a
// module with the C++ library names a thousand functions or more).
export function functionNames(bytes, sections = readSections(bytes), only = null) {
    const names = new Map();
    const contents = customSection(bytes, 'name', sections);
    if (contents === null) return names;
    const lengths = only === null ? null : new Set([...only].map((name) => encoder.encode(name).length));
    const reader = new ByteReader(contents);
    while (!reader.done()) {
        const id = reader.u8();
        const size = reader.uleb();
        const end = reader.at + size;
        if (id === FUNCTION_NAMES) {
            for (let count = reader.uleb(); count > 0; count--) {
                const index = reader.uleb();
                const spelled = reader.slice(reader.uleb());
                if (lengths !== null && !lengths.has(spelled.length)) continue;
                const name = decoder.decode(spelled);
                if (!names.has(name) && (only === null || only.has(name))) names.set(name, index);
            }
        }
        reader.at = end;
    }
    return names;
}
