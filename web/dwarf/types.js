// Turns DWARF type entries into the trace's types, each named as C++
// source writes it:
//
//   { kind: 'base', name, size, encoding, signed }   encoding: integer,
//        float, bool, char (a plain, signed or unsigned char, and so
//        std::uint8_t); signed: whether its bytes read as two's complement
//   { kind: 'pointer', name, size, target }  target null for void*
//   { kind: 'reference', name, size, target }
//   { kind: 'function-pointer', name, size }   int (*)(int): its value
//        is an index into the module's table of functions (the trace's
//        function_table.js gives the type `functions`, their names by
//        that index)
//   { kind: 'array', name, size, count, element }   int[2][3] is an array
//        of 2 arrays of 3
//   { kind: 'vla', name, size: 0, element, countEntry }   a variable-length
//        array (int[n]), its count held by the compiler's own variable
//        at the entry `countEntry` (program.js gives it its place)
//   { kind: 'struct', name, size, members: [{ name, offset, type, bits }] }
//        bits, of a bit-field only: { offset, size }, its bits counted from
//        bit 0 of the struct's first byte (offset is then the byte its
//        first bit is in)
//   { kind: 'struct', union: true, ... }   a union: its members all at its
//        start, each reading the same bytes
//   { kind: 'struct', ..., bases, bitFields }   bases: [{ offset, type }]
//        and bitFields: [{ name, bitOffset, bitSize, type }], each only
//        where there are any: what the library's types are read by
//        (step_view's library_views.js)
//   { kind: 'enum', name, size, signed, scoped, enumerators: [{ name, value }] }
//        value as text (the number, as model.js writes an integer)
//   { kind: 'unknown', name, size, why }
//
// A typedef takes its target's shape under its own name (std::int32_t is
// a base type of 4 signed bytes); const and volatile add to the name.
// Handled: base types, typedefs, pointers, references, pointers to
// functions, arrays with their subranges' counts or (one dimension) a
// variable's, structs, classes and unions with their data members and
// bit-fields, enumerations, const, volatile. Anything else (pointers to
// members, std::nullptr_t, functions) is 'unknown', with its name and size
// and why: the trace keeps its bytes and draws no value it cannot be sure
// of. A typedef of a struct keeps the struct's own name as `of` (using
// Numbers = std::vector<int>).

import { AT, TAG } from './info.js';
import { subrangeCount, typeNamer } from './type_names.js';

const POINTER_SIZE = 4;

// DW_ATE_*: how a base type's bytes read.
const ENCODINGS = {
    0x02: { encoding: 'bool', signed: false },
    0x04: { encoding: 'float', signed: true },
    0x05: { encoding: 'integer', signed: true },
    0x06: { encoding: 'char', signed: true },
    0x07: { encoding: 'integer', signed: false },
    0x08: { encoding: 'char', signed: false },
    0x10: { encoding: 'char', signed: false },
};

const QUALIFIERS = { [TAG.constType]: 'const', [TAG.volatileType]: 'volatile' };

// `entries`: .debug_info's entries by offset (info.js).
// `stdNames`: names of the C library that the learner's source writes
// with std:: (std::int32_t): DWARF names the C library's typedef at the
// global scope, whatever the source wrote.
export function typeReader(entries, { stdNames = new Set() } = {}) {
    const cache = new Map();
    const { qualifiedName, nameOf } = typeNamer(entries, { stdNames });

    function typeOf(offset) {
        if (offset === undefined) return null;
        if (cache.has(offset)) return cache.get(offset);
        const entry = entries.get(offset);
        if (entry === undefined) return unknown(`a type at ${offset}`, 0, 'its entry is missing');
        return read(entry);
    }

    function read(entry) {
        const type = {};
        cache.set(entry.offset, type);
        Object.assign(type, shapeOf(entry, type));
        return type;
    }

    function shapeOf(entry, placeholder) {
        const attributes = entry.attributes;
        switch (entry.tag) {
            case TAG.baseType:
                return baseType(attributes);
            case TAG.typedef:
                return renamed(typeOf(attributes[AT.type]), qualifiedName(entry));
            case TAG.constType:
            case TAG.volatileType:
                return qualified(typeOf(attributes[AT.type]), QUALIFIERS[entry.tag]);
            case TAG.pointerType:
                return pointerLike('pointer', entry, placeholder);
            case TAG.referenceType:
                return pointerLike('reference', entry, placeholder);
            case TAG.rvalueReferenceType:
                return pointerLike('reference', entry, placeholder);
            case TAG.arrayType:
                return arrayType(entry);
            case TAG.structureType:
            case TAG.classType:
                return structType(entry, placeholder);
            case TAG.ptrToMemberType:
                return memberPointer(entry);
            case TAG.unionType:
                return structType(entry, placeholder, { union: true });
            case TAG.enumerationType:
                return enumType(entry, typeOf, qualifiedName);
            default:
                return unknown(
                    nameOf(entry.offset),
                    attributes[AT.byteSize] ?? 0,
                    `the trace does not read ${tagWord(entry.tag)}`,
                );
        }
    }

    function pointerLike(kind, entry, placeholder) {
        Object.assign(placeholder, { kind, size: entry.attributes[AT.byteSize] ?? POINTER_SIZE });
        const toFunction = entries.get(entry.attributes[AT.type])?.tag === TAG.subroutineType;
        if (toFunction && kind === 'pointer') {
            return { kind: 'function-pointer', name: nameOf(entry.offset), size: placeholder.size };
        }
        const target = typeOf(entry.attributes[AT.type]);
        if (toFunction) return unknown(nameOf(entry.offset), placeholder.size, 'the trace does not read a function');
        return { kind, name: nameOf(entry.offset), size: placeholder.size, target };
    }

    // A pointer to a member, data or function, by its name: its value is
    // an offset or an index, not an address.
    function memberPointer(entry) {
        const toFunction = entries.get(entry.attributes[AT.type])?.tag === TAG.subroutineType;
        const size = entry.attributes[AT.byteSize] ?? (toFunction ? 2 * POINTER_SIZE : POINTER_SIZE);
        return unknown(nameOf(entry.offset), size, 'the trace does not read pointers to members');
    }

    function arrayType(entry) {
        const element = typeOf(entry.attributes[AT.type]);
        const subranges = entry.children.filter((child) => child.tag === TAG.subrangeType);
        const counts = subranges.map((child) => subrangeCount(child.attributes));
        const held = subranges.map((child) => child.attributes[AT.count]?.reference);
        if (held.some((reference) => reference !== undefined)) return variableLength(entry, element, held);
        if (counts.length === 0 || counts.some((count) => count === null)) {
            return unknown(`${element?.name ?? 'void'}[]`, 0, 'the array has no count');
        }
        let type = element;
        for (let i = counts.length - 1; i >= 0; i--) type = arrayOf(type, counts[i], counts.slice(i));
        return type;
    }

    // An array whose count a variable holds: int vla[n]. Of one dimension
    // only, of elements of a size known before the run.
    function variableLength(entry, element, held) {
        const name = nameOf(entry.offset);
        if (held.length > 1 || held[0] === undefined) {
            return unknown(
                name,
                0,
                'a variable-length array of more than one dimension, which the trace does not read',
            );
        }
        if (element === null || !(element.size > 0) || element.kind === 'unknown') {
            return unknown(name, 0, 'a variable-length array of elements the trace does not read');
        }
        return { kind: 'vla', name, size: 0, element, countEntry: held[0] };
    }

    function arrayOf(element, count, counts) {
        const base = element.kind === 'array' ? element.name.slice(0, element.name.indexOf('[')) : element.name;
        const name = `${base}${counts.map((c) => `[${c}]`).join('')}`;
        return { kind: 'array', name, size: count * element.size, count, element };
    }

    function structType(entry, placeholder, { union = false } = {}) {
        const name = union ? nameOf(entry.offset) : qualifiedName(entry);
        const size = entry.attributes[AT.byteSize] ?? 0;
        if (entry.attributes[AT.declaration]) {
            return unknown(name, size, 'the program declares it but never defines it here');
        }
        // The members are filled into the placeholder's own list: a type
        // read meanwhile that names this struct (a typedef of it, a const
        // of it, through a member that points back at it) takes its shape
        // while the members are still being read, and must see them all.
        const members = [];
        const kind = { kind: 'struct', ...(union ? { union } : {}) };
        Object.assign(placeholder, { ...kind, name, size, members });
        const { bases, bitFields } = readMembers(entry, members, typeOf, entries, union);
        return { ...kind, name, size, members, ...bases, ...bitFields };
    }

    return typeOf;
}

// Fills `members` with the entry's data members and bit-fields, and
// gives its bases and bit-fields as the library's types read them,
// each as a field to spread where there are any.
function readMembers(entry, members, typeOf, entries, union = false) {
    const bases = [];
    const bitFields = [];
    for (const child of entry.children) {
        const { attributes } = child;
        if (child.tag === TAG.inheritance && typeof attributes[AT.dataMemberLocation] === 'number') {
            bases.push({ offset: attributes[AT.dataMemberLocation], type: typeOf(attributes[AT.type]) });
        }
        if (child.tag !== TAG.member || attributes[AT.declaration]) continue;
        const member = memberOf(child, typeOf, entries, union);
        if (member === null) continue;
        members.push(member);
        if (member.bits !== undefined) {
            const { offset: bitOffset, size: bitSize } = member.bits;
            bitFields.push({ name: member.name, bitOffset, bitSize, type: member.type });
        }
    }
    return {
        bases: bases.length > 0 ? { bases } : {},
        bitFields: bitFields.length > 0 ? { bitFields } : {},
    };
}

// A data member, or a bit-field with its bits; null for a member held
// at a place DWARF gives as an expression. A union's members lie at its
// start, where DWARF gives them no place.
function memberOf(child, typeOf, entries, union) {
    const name = child.attributes[AT.name] ?? anonymousName(child, entries);
    const type = typeOf(child.attributes[AT.type]);
    const bitSize = child.attributes[AT.bitSize];
    const bitOffset = child.attributes[AT.dataBitOffset];
    if (typeof bitSize === 'number' && typeof bitOffset === 'number') {
        return { name, offset: bitOffset >> 3, type, bits: { offset: bitOffset, size: bitSize } };
    }
    const offset = child.attributes[AT.dataMemberLocation] ?? (union ? 0 : undefined);
    return typeof offset === 'number' ? { name, offset, type } : null;
}

// An anonymous union's or struct's member, by the members it holds,
// which the source reaches as if they were the outer struct's own:
// (anonymous union: i, f).
function anonymousName(child, entries) {
    const inner = entries.get(child.attributes[AT.type]);
    const word = inner?.tag === TAG.unionType ? 'union' : 'struct';
    const names = (inner?.children ?? [])
        .filter((m) => m.tag === TAG.member && m.attributes[AT.name] !== undefined)
        .map((m) => m.attributes[AT.name]);
    return `(anonymous ${word}: ${names.join(', ')})`;
}

// An enumeration: its enumerators' values as text, read as its
// underlying type reads (signed where DWARF names none).
function enumType(entry, typeOf, qualifiedName) {
    const name = qualifiedName(entry);
    const size = entry.attributes[AT.byteSize] ?? 0;
    if (entry.attributes[AT.declaration]) {
        return unknown(name, size, 'the program declares it but never defines it here');
    }
    if (size !== 1 && size !== 2 && size !== 4 && size !== 8)
        return unknown(name, size, `an enumeration of ${size} bytes`);
    const signed = typeOf(entry.attributes[AT.type])?.signed ?? true;
    const enumerators = entry.children
        .filter((child) => child.tag === TAG.enumerator && child.attributes[AT.constValue] !== undefined)
        .map((child) => ({
            name: child.attributes[AT.name] ?? '(unnamed)',
            value: enumeratorText(child.attributes[AT.constValue], size, signed),
        }));
    return { kind: 'enum', name, size, signed, scoped: entry.attributes[AT.enumClass] === true, enumerators };
}

// An enumerator's value as text, as the enumeration's bytes read: DWARF
// gives a signed one as a number of the constant's own form, which may
// hold its bytes unsigned.
function enumeratorText(value, size, signed) {
    const bits = BigInt(size * 8);
    let number = BigInt.asUintN(Number(bits), BigInt(value));
    if (signed) number = BigInt.asIntN(Number(bits), number);
    return String(number);
}

function baseType(attributes) {
    const name = attributes[AT.name] ?? '(unnamed)';
    const size = attributes[AT.byteSize] ?? 0;
    const known = ENCODINGS[attributes[AT.encoding]];
    if (known === undefined) return unknown(name, size, 'its encoding is not one the trace reads');
    const { encoding, signed } = known;
    if (encoding === 'float' && size !== 4 && size !== 8) return unknown(name, size, `a float of ${size} bytes`);
    if (encoding !== 'float' && size > 8) return unknown(name, size, `an integer of ${size} bytes`);
    return { kind: 'base', name, size, encoding, signed };
}

function renamed(target, name) {
    if (target === null) return unknown(name, 0, 'a name for void');
    if (target.kind === 'struct') return { ...target, name, of: target.of ?? target.name };
    return { ...target, name };
}

function qualified(target, qualifier) {
    if (target === null) return { kind: 'unknown', name: `${qualifier} void`, size: 0, why: 'void has no value' };
    // Written before a named type, after a pointer: const int, int* const.
    const name =
        target.kind === 'pointer' || target.kind === 'reference'
            ? `${target.name} ${qualifier}`
            : `${qualifier} ${target.name}`;
    return { ...target, name };
}

function unknown(name, size, why) {
    return { kind: 'unknown', name, size, why };
}

const TAG_WORDS = {
    [TAG.subroutineType]: 'function types',
    [TAG.shapelessType]: 'std::nullptr_t and the types DWARF gives no shape',
    [TAG.restrictType]: 'restrict-qualified types',
    [TAG.ptrToMemberType]: 'pointers to members',
};

function tagWord(tag) {
    return TAG_WORDS[tag] ?? `types of DWARF tag 0x${tag.toString(16)}`;
}
