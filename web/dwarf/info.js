// Reads DWARF 4's .debug_abbrev and .debug_info into a tree of entries:
// each { offset, tag, attributes, children, parent }, attribute values by
// their DW_AT number (DW_AT_high_pc always as an address). References come out as offsets into .debug_info,
// strings as text (from .debug_str where the form says so), blocks and
// expressions as bytes. A subrange's bound given as a reference (a
// variable-length array's count, held by a variable) is { reference }:
// what it refers to, never to be taken for a number.
//
// Handled: every form of DWARF 4 but DW_FORM_ref_sig8 (type units), for
// units of 32-bit DWARF, versions 2 to 4, with 4-byte addresses. Refused, by
// name: DWARF 5 and its forms, 64-bit DWARF, type units.

import { ByteReader, FormatError, cStringAt } from '../bytes/byte_reader.js';

export const TAG = {
    arrayType: 0x01,
    classType: 0x02,
    enumerationType: 0x04,
    formalParameter: 0x05,
    lexicalBlock: 0x0b,
    member: 0x0d,
    pointerType: 0x0f,
    referenceType: 0x10,
    compileUnit: 0x11,
    structureType: 0x13,
    subroutineType: 0x15,
    unspecifiedParameters: 0x18,
    typedef: 0x16,
    unionType: 0x17,
    enumerator: 0x28,
    inheritance: 0x1c,
    inlinedSubroutine: 0x1d,
    ptrToMemberType: 0x1f,
    subrangeType: 0x21,
    baseType: 0x24,
    constType: 0x26,
    subprogram: 0x2e,
    variable: 0x34,
    volatileType: 0x35,
    restrictType: 0x37,
    namespace: 0x39,
    shapelessType: 0x3b,
    rvalueReferenceType: 0x42,
};

export const AT = {
    location: 0x02,
    name: 0x03,
    byteSize: 0x0b,
    bitSize: 0x0d,
    constValue: 0x1c,
    stmtList: 0x10,
    lowPc: 0x11,
    highPc: 0x12,
    compDir: 0x1b,
    containingType: 0x1d,
    upperBound: 0x2f,
    abstractOrigin: 0x31,
    artificial: 0x34,
    count: 0x37,
    dataMemberLocation: 0x38,
    declFile: 0x3a,
    declLine: 0x3b,
    declaration: 0x3c,
    encoding: 0x3e,
    frameBase: 0x40,
    // The declaration that a definition completes (a member function's).
    completes: 0x47,
    type: 0x49,
    ranges: 0x55,
    dataBitOffset: 0x6b,
    enumClass: 0x6d,
    linkageName: 0x6e,
    exportSymbols: 0x89,
};

const FORM = {
    addr: 0x01,
    block2: 0x03,
    block4: 0x04,
    data2: 0x05,
    data4: 0x06,
    data8: 0x07,
    string: 0x08,
    block: 0x09,
    block1: 0x0a,
    data1: 0x0b,
    flag: 0x0c,
    sdata: 0x0d,
    strp: 0x0e,
    udata: 0x0f,
    refAddr: 0x10,
    ref1: 0x11,
    ref2: 0x12,
    ref4: 0x13,
    ref8: 0x14,
    refUdata: 0x15,
    indirect: 0x16,
    secOffset: 0x17,
    exprloc: 0x18,
    flagPresent: 0x19,
    refSig8: 0x20,
};

// The forms whose value is an offset within the unit, which the tree
// holds as an offset within .debug_info.
const UNIT_REFERENCES = new Set([FORM.ref1, FORM.ref2, FORM.ref4, FORM.ref8, FORM.refUdata]);

// The attributes that are a number, or a reference to what holds it.
const BOUNDS = new Set([AT.count, AT.upperBound]);

// { code: { tag, hasChildren, attributeForms: [{ name, form }] } } for the table
// at `offset` of .debug_abbrev.
export function readAbbreviations(abbrev, offset) {
    const reader = new ByteReader(abbrev, offset);
    const table = new Map();
    for (;;) {
        const code = reader.uleb();
        if (code === 0) return table;
        const tag = reader.uleb();
        const hasChildren = reader.u8() === 1;
        const attributeForms = [];
        for (;;) {
            const name = reader.uleb();
            const form = reader.uleb();
            if (name === 0 && form === 0) break;
            attributeForms.push({ name, form });
        }
        table.set(code, { tag, hasChildren, attributeForms });
    }
}

function readForm(reader, form, unit, strings) {
    switch (form) {
        case FORM.addr:
            return unit.addressSize === 4 ? reader.u32() : reader.u64();
        case FORM.block1:
            return reader.slice(reader.u8());
        case FORM.block2:
            return reader.slice(reader.u16());
        case FORM.block4:
            return reader.slice(reader.u32());
        case FORM.block:
        case FORM.exprloc:
            return reader.slice(reader.uleb());
        case FORM.data1:
        case FORM.ref1:
        case FORM.flag:
            return finish(form, reader.u8(), unit);
        case FORM.data2:
        case FORM.ref2:
            return finish(form, reader.u16(), unit);
        case FORM.data4:
        case FORM.ref4:
        case FORM.refAddr:
        case FORM.secOffset:
            return finish(form, reader.u32(), unit);
        case FORM.data8:
        case FORM.ref8:
            return finish(form, reader.u64(), unit);
        case FORM.sdata:
            return reader.sleb();
        case FORM.udata:
        case FORM.refUdata:
            return finish(form, reader.uleb(), unit);
        case FORM.string:
            return reader.cString();
        case FORM.strp:
            if (strings === null) throw new FormatError('a string refers to .debug_str, which the module lacks');
            return cStringAt(strings, reader.u32());
        case FORM.flagPresent:
            return true;
        case FORM.indirect:
            return readForm(reader, reader.uleb(), unit, strings);
        case FORM.refSig8:
            throw new FormatError('a reference to a type unit (DW_FORM_ref_sig8), which this reader does not read');
        default:
            throw new FormatError(
                `the attribute form 0x${form.toString(16)} at byte ${reader.at} of .debug_info is not DWARF 4's`,
            );
    }
}

function finish(form, value, unit) {
    if (form === FORM.flag) return value !== 0;
    return UNIT_REFERENCES.has(form) ? unit.offset + value : value;
}

// The start every unit's header shares, in .debug_info as in .debug_line:
// its length (32-bit DWARF's; 64-bit DWARF is refused) and its version,
// 2 to 4. `what` opens the refusal: "the module has", "the line table
// is". { offset, end, version }, `end` the byte after the unit.
export function readUnitStart(reader, what) {
    const offset = reader.at;
    const length = reader.u32();
    if (length >= 0xfffffff0) throw new FormatError(`${what} 64-bit DWARF, which this reader does not read`);
    const end = reader.at + length;
    const version = reader.u16();
    if (version < 2 || version > 4) {
        throw new FormatError(`${what} DWARF ${version}; this reader reads DWARF 2 to 4 (compile with -gdwarf-4)`);
    }
    return { offset, end, version };
}

function readUnitHeader(reader) {
    const start = readUnitStart(reader, 'the module has');
    const abbrevOffset = reader.u32();
    const addressSize = reader.u8();
    return { ...start, abbrevOffset, addressSize };
}

// The compile units of .debug_info, each the root entry of its tree (a
// DW_TAG_compile_unit) with its unit's header as `unit`. `entries` maps
// each entry's offset to it, for references. A unit that `wanted(root)`
// turns down is read no further than its root: a module linked with a C
// library built with -g holds hundreds.
export function readInfo({ info, abbrev, strings = null }, wanted = () => true) {
    const reader = new ByteReader(info);
    const units = [];
    const entries = new Map();
    while (!reader.done()) {
        const unit = readUnitHeader(reader);
        const abbreviations = readAbbreviations(abbrev, unit.abbrevOffset);
        const root = readEntries(reader, unit, abbreviations, strings, entries, wanted);
        if (root !== null) {
            root.unit = unit;
            units.push(root);
        }
        reader.at = unit.end;
    }
    return { units, entries };
}

function readEntries(reader, unit, abbreviations, strings, entries, wanted) {
    let root = null;
    const open = [];
    while (reader.at < unit.end) {
        const offset = reader.at;
        const code = reader.uleb();
        if (code === 0) {
            open.pop();
            if (open.length === 0) break;
            continue;
        }
        const abbreviation = abbreviations.get(code);
        if (abbreviation === undefined)
            throw new FormatError(`the entry at ${offset} of .debug_info has no abbreviation ${code}`);
        const attributes = {};
        for (const { name, form } of abbreviation.attributeForms) {
            attributes[name] = readForm(reader, form, unit, strings);
            // DW_AT_high_pc is an address only as DW_FORM_addr; as a
            // constant it is the length from DW_AT_low_pc.
            if (name === AT.highPc && form !== FORM.addr) attributes[name] += attributes[AT.lowPc] ?? 0;
            if (BOUNDS.has(name) && (UNIT_REFERENCES.has(form) || form === FORM.refAddr)) {
                attributes[name] = { reference: attributes[name] };
            }
        }
        const parent = open.at(-1) ?? null;
        const entry = { offset, tag: abbreviation.tag, attributes, children: [], parent };
        entries.set(offset, entry);
        if (parent === null) {
            root = entry;
            if (!wanted(root)) return null;
        } else {
            parent.children.push(entry);
        }
        if (abbreviation.hasChildren) open.push(entry);
        else if (parent === null) break;
    }
    return root;
}
