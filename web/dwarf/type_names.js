// A type's name as C++ source writes it, from DWARF's entries alone:
// scoped (std::vector, the inline namespace of the library left out),
// library templates as a learner writes them (written_names.js), and the
// types built on others around their declarator: int (*)(int),
// int Point::*, char (*)[4], int* const. Naming needs no type's shape, so
// it names a type whose shape is still being read (a struct named through
// its own member's typedef).

import { AT, TAG } from './info.js';
import { writtenName } from './written_names.js';

const QUALIFIERS = { [TAG.constType]: 'const', [TAG.volatileType]: 'volatile' };

// The types a const after them qualifies: int* const, not const int*.
const POINTING = new Set([TAG.pointerType, TAG.referenceType, TAG.rvalueReferenceType, TAG.ptrToMemberType]);

// `entries`: .debug_info's entries by offset (info.js); `stdNames` as
// types.js's typeReader takes them. Returns { qualifiedName(entry),
// nameOf(offset) }.
export function typeNamer(entries, { stdNames = new Set() } = {}) {
    function qualifiedName(entry) {
        const name = entry.attributes[AT.name] ?? '(unnamed)';
        const scopes = [];
        for (let parent = entry.parent; parent !== null && parent.tag !== TAG.compileUnit; parent = parent.parent) {
            // An inline namespace (libc++'s std::__2) is not written.
            if (parent.attributes[AT.exportSymbols]) continue;
            scopes.unshift(parent.attributes[AT.name] ?? '(anonymous namespace)');
        }
        if (scopes.length === 0 && entry.tag === TAG.typedef && stdNames.has(name)) scopes.push('std');
        // A template's name spells its arguments in full, inline
        // namespace and all: std::__2::allocator<int> is std::allocator<int>,
        // and std::vector<int, std::allocator<int> > is std::vector<int>.
        return writtenName([...scopes, name].join('::').replace(/\bstd::__\d+::/g, 'std::'));
    }

    // A type's name as C++ writes it, from its entries alone, around
    // `declarator` (what is built on it: `*` for a pointer to it, `(*)` for
    // a pointer to a function): int (*)(int), int Point::*, char (*)[4],
    // int* const. It needs no shape, so it names a type whose shape is
    // still being read (a struct named through its own member's typedef).
    function nameOf(offset, declarator = '') {
        const entry = offset === undefined ? undefined : entries.get(offset);
        if (entry === undefined) return `void${declarator}`;
        const target = entry.attributes[AT.type];
        switch (entry.tag) {
            case TAG.pointerType:
                return pointing(target, '*', declarator);
            case TAG.referenceType:
                return pointing(target, '&', declarator);
            case TAG.rvalueReferenceType:
                return pointing(target, '&&', declarator);
            case TAG.ptrToMemberType:
                return pointing(target, ` ${nameOf(entry.attributes[AT.containingType])}::*`, declarator);
            case TAG.constType:
            case TAG.volatileType:
                // After a pointer, before a named type: int* const, const int.
                if (POINTING.has(entries.get(target)?.tag))
                    return nameOf(target, ` ${QUALIFIERS[entry.tag]}${declarator}`);
                return `${QUALIFIERS[entry.tag]} ${nameOf(target, declarator)}`;
            case TAG.arrayType: {
                const counts = entry.children.filter((child) => child.tag === TAG.subrangeType);
                const bounds = counts.map((child) => `[${subrangeCount(child.attributes) ?? ''}]`).join('');
                return nameOf(target, `${declarator}${bounds}`);
            }
            case TAG.subroutineType: {
                const parameters = entry.children
                    .filter((child) => child.tag === TAG.formalParameter)
                    .map((child) => nameOf(child.attributes[AT.type]));
                if (entry.children.some((child) => child.tag === TAG.unspecifiedParameters)) parameters.push('...');
                return `${nameOf(target)} ${declarator}(${parameters.join(', ')})`;
            }
            default:
                // A declarator in parentheses stands apart: char (*)[4].
                return `${qualifiedName(entry)}${declarator.startsWith('(') ? ' ' : ''}${declarator}`;
        }
    }

    // A pointer, a reference or a pointer to a member, `mark`, to `target`:
    // in parentheses where it points at a function or an array.
    function pointing(target, mark, declarator) {
        const tag = entries.get(target)?.tag;
        if (tag === TAG.subroutineType || tag === TAG.arrayType) return nameOf(target, `(${mark.trim()}${declarator})`);
        return nameOf(target, `${mark}${declarator}`);
    }

    return { qualifiedName, nameOf };
}

// A subrange's count: DW_AT_count, or DW_AT_upper_bound + 1 (C's lower
// bound is 0); null where it has neither.
export function subrangeCount(attributes) {
    if (typeof attributes[AT.count] === 'number') return attributes[AT.count];
    if (typeof attributes[AT.upperBound] === 'number') return attributes[AT.upperBound] + 1;
    return null;
}
