// The names a module gives its functions, from its "name" custom section:
// what a module linked without --strip-all keeps, and how the trace finds
// the allocator's own functions (malloc, operator new) in the module the
// compiler made.

import { ByteReader } from '../bytes/byte_reader.js';
import { customSection, readSections } from './sections.js';

// The subsection of function names, among the name section's subsections
// (module, function, local and others, each an id and a size).
const FUNCTION_NAMES = 1;

// Map from each function's name to its index in the function index space;
// empty where the module keeps no names. A name given twice keeps its first.
export function functionNames(bytes, sections = readSections(bytes)) {
    const names = new Map();
    const contents = customSection(bytes, 'name', sections);
    if (contents === null) return names;
    const reader = new ByteReader(contents);
    while (!reader.done()) {
        const id = reader.u8();
        const size = reader.uleb();
        const end = reader.at + size;
        if (id === FUNCTION_NAMES) {
            for (let count = reader.uleb(); count > 0; count--) {
                const index = reader.uleb();
                const name = reader.name();
                if (!names.has(name)) names.set(name, index);
            }
        }
        reader.at = end;
    }
    return names;
}
