// The module's table of functions, from its element section: which
// function each index of the table holds. A pointer to a function holds
// such an index (the linker puts each function whose address is taken in
// the table), so this is what it points at.

import { ByteReader } from '../bytes/byte_reader.js';
import { readSections } from './sections.js';

const ELEMENT_SECTION = 9;
const I32_CONST = 0x41;
const END = 0x0b;

// Map from each table index to the function (its index in the function
// index space) it holds; empty where the module has no element section.
// Read are the segments that the linker writes (active, at a constant
// offset, of function indices); one of another form ends the reading, and
// the indices it would give are not known.
export function tableFunctions(bytes, sections = readSections(bytes)) {
    const table = new Map();
    const section = sections.find((candidate) => candidate.id === ELEMENT_SECTION);
    if (section === undefined) return table;
    const reader = new ByteReader(bytes, section.contentStart, section.end);
    for (let count = reader.uleb(); count > 0; count--) {
        const flags = reader.uleb();
        if (flags !== 0 && flags !== 2) return table;
        if (flags === 2) reader.uleb();
        if (reader.u8() !== I32_CONST) return table;
        const offset = reader.sleb();
        if (reader.u8() !== END) return table;
        if (flags === 2 && reader.u8() !== 0) return table;
        for (let i = 0, n = reader.uleb(); i < n; i++) table.set(offset + i, reader.uleb());
    }
    return table;
}
