// The "linking" custom section of a WebAssembly object file (what Clang
// writes with -c, for wasm-ld), read as far as the trace's build needs:
// its data segments by name and flags, its data symbols by name, flags
// and segment, and which segments belong to a COMDAT group (the inline
// and template entities every object may define again). A segment's
// flags are given with where they lie in the object, so that they can be
// changed in place.

import { ByteReader, FormatError } from '../bytes/byte_reader.js';
import { customSection, readSections } from './sections.js';

const LINKING_VERSION = 2;
const SUBSECTION = { segmentInfo: 5, comdatInfo: 7, symbolTable: 8 };
const SYMBOL_KIND = { data: 1, section: 3 };
const COMDAT_DATA = 0;

const SYMBOL_FLAG = { undefined: 0x10, explicitName: 0x40 };
export const SEGMENT_FLAG = { retain: 0x4 };

// { segments: [{ name, flags, flagsAt, flagsEnd }], data: [{ name, flags,
// segment }], comdatSegments: Set of segment indices }. data holds the
// defined data symbols; flagsAt..flagsEnd is where a segment's flags lie
// in `object`, as LEB128.
export function readLinking(object) {
    const contents = customSection(object, 'linking', readSections(object));
    if (contents === null) throw new FormatError('this object has no linking section');
    const start = contents.byteOffset - object.byteOffset;
    const reader = new ByteReader(object, start, start + contents.length);
    const version = reader.uleb();
    if (version !== LINKING_VERSION) throw new FormatError(`a linking section of version ${version}`);
    const found = { segments: [], data: [], comdatSegments: new Set() };
    while (!reader.done()) {
        const type = reader.u8();
        const size = reader.uleb();
        const part = new ByteReader(object, reader.at, reader.at + size);
        reader.skip(size);
        if (type === SUBSECTION.segmentInfo) found.segments = segmentsOf(part);
        else if (type === SUBSECTION.symbolTable) found.data = dataSymbolsOf(part);
        else if (type === SUBSECTION.comdatInfo) found.comdatSegments = comdatSegmentsOf(part);
    }
    return found;
}

// A flags field: its value, and where its bytes lie.
function flagsField(reader) {
    const flagsAt = reader.at;
    const flags = reader.uleb();
    return { flags, flagsAt, flagsEnd: reader.at };
}

function segmentsOf(reader) {
    return Array.from({ length: reader.uleb() }, () => {
        const name = reader.name();
        reader.uleb(); // alignment
        return { name, ...flagsField(reader) };
    });
}

// Every symbol is read past; the defined data symbols are kept.
function dataSymbolsOf(reader) {
    const data = [];
    for (let count = reader.uleb(); count > 0; count--) {
        const kind = reader.u8();
        const flags = reader.uleb();
        const defined = (flags & SYMBOL_FLAG.undefined) === 0;
        if (kind === SYMBOL_KIND.data) {
            const name = reader.name();
            if (!defined) continue;
            const segment = reader.uleb();
            reader.uleb(); // offset in the segment
            reader.uleb(); // size
            data.push({ name, flags, segment });
        } else {
            reader.uleb(); // the function's, global's, table's or tag's index, or the section's
            const named = kind !== SYMBOL_KIND.section && (defined || flags & SYMBOL_FLAG.explicitName);
            if (named) reader.name();
        }
    }
    return data;
}

function comdatSegmentsOf(reader) {
    const segments = new Set();
    for (let group = reader.uleb(); group > 0; group--) {
        reader.name();
        reader.uleb(); // flags
        for (let entry = reader.uleb(); entry > 0; entry--) {
            const kind = reader.u8();
            const index = reader.uleb();
            if (kind === COMDAT_DATA) segments.add(index);
        }
    }
    return segments;
}
