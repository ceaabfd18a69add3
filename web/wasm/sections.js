// The sections of a WebAssembly module: where each lies, the custom
// sections by name, the imported functions, the limits of its memory, and
// the code section's function bodies with their offsets. The module's
// header is checked here alone, and every malformed module is a
// FormatError.
//
// Offsets into the code section are counted from the start of its
// contents (the byte after its size), as DWARF for WebAssembly counts
// code addresses.

import { ByteReader, FormatError } from '../bytes/byte_reader.js';

export const SECTION = { custom: 0, type: 1, import: 2, function: 3, memory: 5, code: 10 };
const MAGIC = [0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00];

// [{ id, start, contentStart, end, name }]: start is the section's id byte,
// contentStart the byte after its size; name only for a custom section.
export function readSections(bytes) {
    if (bytes.length < 8 || MAGIC.some((byte, i) => bytes[i] !== byte)) {
        throw new FormatError('this is not a WebAssembly module of version 1');
    }
    const reader = new ByteReader(bytes, 8);
    const sections = [];
    while (!reader.done()) {
        const start = reader.at;
        const id = reader.u8();
        const size = reader.uleb();
        const contentStart = reader.at;
        const end = contentStart + size;
        if (end > bytes.length) throw new FormatError(`section ${id} at byte ${start} runs past the module's end`);
        const section = { id, start, contentStart, end, name: null };
        if (id === SECTION.custom) section.name = new ByteReader(bytes, contentStart, end).name();
        sections.push(section);
        reader.at = end;
    }
    return sections;
}

// The contents of the custom section `name`, or null.
export function customSection(bytes, name, sections = readSections(bytes)) {
    const section = sections.find((candidate) => candidate.id === SECTION.custom && candidate.name === name);
    if (section === undefined) return null;
    const reader = new ByteReader(bytes, section.contentStart, section.end);
    reader.name();
    return bytes.subarray(reader.at, section.end);
}

const IMPORT_KINDS = ['function', 'table', 'memory', 'global', 'tag'];

function skipImportDescription(reader, kind) {
    if (kind === 0) {
        reader.uleb();
    } else if (kind === 1) {
        reader.u8();
        skipLimits(reader);
    } else if (kind === 2) {
        skipLimits(reader);
    } else if (kind === 3) {
        reader.u8();
        reader.u8();
    } else if (kind === 4) {
        reader.u8();
        reader.uleb();
    } else {
        throw new FormatError(`an import of kind ${kind}, which this reader does not know`);
    }
}

function skipLimits(reader) {
    const flags = reader.u8();
    reader.uleb();
    if (flags & 1) reader.uleb();
}

const PAGE = 65536; // bytes in one WebAssembly page
const HAS_MAXIMUM = 0x01;
const IS_64_BIT = 0x04;

// `{ initial, maximum }` in bytes (maximum null where the module sets
// none) of the module's own memory, or null where it defines none (a
// module that imports its memory defines none). The browser's API tells a
// module's imports and exports, but not how far its memory may grow.
export function memoryLimits(bytes, sections = readSections(bytes)) {
    const section = sections.find((candidate) => candidate.id === SECTION.memory);
    if (section === undefined) return null;
    const reader = new ByteReader(bytes, section.contentStart, section.end);
    if (reader.uleb() === 0) return null;
    const flags = reader.u8();
    if (flags & IS_64_BIT) throw new FormatError("the module's memory is 64-bit");
    const initial = reader.uleb() * PAGE;
    const maximum = flags & HAS_MAXIMUM ? reader.uleb() * PAGE : null;
    return { initial, maximum };
}

// [{ module, name, kind, functionIndex }]: functionIndex for functions only.
export function readImports(bytes, sections = readSections(bytes)) {
    const section = sections.find((candidate) => candidate.id === SECTION.import);
    if (section === undefined) return [];
    const reader = new ByteReader(bytes, section.contentStart, section.end);
    const imports = [];
    let functions = 0;
    for (let count = reader.uleb(); count > 0; count--) {
        const module = reader.name();
        const name = reader.name();
        const kindByte = reader.u8();
        const kind = IMPORT_KINDS[kindByte];
        skipImportDescription(reader, kindByte);
        imports.push({ module, name, kind, functionIndex: kind === 'function' ? functions++ : null });
    }
    return imports;
}

// The code section: { section, bodies }, each body { index (in the
// function index space), start (its size), localsStart, codeStart (its
// first instruction), end (after its last byte), localCount } with offsets
// from the section's contents.
export function readCode(bytes, sections = readSections(bytes)) {
    const section = sections.find((candidate) => candidate.id === SECTION.code);
    if (section === undefined) throw new FormatError('the module has no code section');
    const importedFunctions = readImports(bytes, sections).filter(({ kind }) => kind === 'function').length;
    const base = section.contentStart;
    const reader = new ByteReader(bytes, base, section.end);
    const bodies = [];
    const count = reader.uleb();
    for (let i = 0; i < count; i++) {
        const start = reader.at - base;
        const size = reader.uleb();
        const localsStart = reader.at - base;
        const end = localsStart + size;
        let localCount = 0;
        for (let groups = reader.uleb(); groups > 0; groups--) {
            localCount += reader.uleb();
            reader.u8();
        }
        bodies.push({ index: importedFunctions + i, start, localsStart, codeStart: reader.at - base, end, localCount });
        reader.at = base + end;
    }
    return { section, bodies };
}

// Each defined function's type, { params, results } as value type bytes,
// by its index in the function index space (past the imported ones).
export function readFunctionTypes(bytes, sections = readSections(bytes)) {
    const reader = (id) => {
        const section = sections.find((candidate) => candidate.id === id);
        return section === undefined ? null : new ByteReader(bytes, section.contentStart, section.end);
    };
    const types = [];
    const typeReader = reader(SECTION.type);
    for (let count = typeReader?.uleb() ?? 0; count > 0; count--) {
        if (typeReader.u8() !== 0x60) throw new FormatError('a type that is not a function type');
        const params = Array.from({ length: typeReader.uleb() }, () => typeReader.u8());
        const results = Array.from({ length: typeReader.uleb() }, () => typeReader.u8());
        types.push({ params, results });
    }
    const importedFunctions = readImports(bytes, sections).filter(({ kind }) => kind === 'function').length;
    const byFunction = new Map();
    const functionReader = reader(SECTION.function);
    const count = functionReader?.uleb() ?? 0;
    for (let i = 0; i < count; i++) byFunction.set(importedFunctions + i, types[functionReader.uleb()]);
    return byFunction;
}
