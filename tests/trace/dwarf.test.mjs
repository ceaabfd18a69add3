// The DWARF reader, on the lesson's module as the site compiles it (its
// own Clang 21, with its precompiled header) and as the one-file page's build compiles it (the
// toolchain's Clang 14): main's variables with their types and scopes,
// each loop's own k, and the line table's statement rows of the lesson.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { before, describe, test } from 'node:test';
import { TextEncoder } from 'node:util';

import { readInfo } from '../../web/dwarf/info.js';
import { readLineProgram } from '../../web/dwarf/line.js';
import { readProgram } from '../../web/dwarf/program.js';
import { compileForTrace } from '../../web/compile/compile_debug.js';
import {
    CLANG14_LESSON,
    lesson,
    mainVariables,
    siteCompiler,
    skipUnlessBuilt,
    skipUnlessClang14,
} from './trace_setup.mjs';

// The lesson's statements, line and column, in the order of their code.
const STATEMENT_ROWS = [
    [9, 0],
    [10, 15],
    [14, 18],
    [16, 15],
    [20, 14],
    [21, 19],
    [20, 29],
    [26, 26],
    [28, 15],
    [32, 14],
    [33, 19],
    [32, 29],
    [36, 15],
    [39, 14],
    [40, 19],
    [39, 29],
    [45, 10],
    [46, 19],
    [47, 9],
    [49, 5],
    [50, 1],
];

// main's variables: name, type as the lesson writes it, kind, size, the
// line of its declaration, and whether it lives in a loop's scope alone.
const MAIN_VARIABLES = [
    { name: 'myArray', type: 'std::int32_t[5]', kind: 'array', size: 20, line: 14, inLoop: false },
    { name: 'ptr', type: 'std::int32_t*', kind: 'pointer', size: 4, line: 26, inLoop: false },
    { name: 'k', type: 'int', kind: 'base', size: 4, line: 20, inLoop: true },
    { name: 'k', type: 'int', kind: 'base', size: 4, line: 32, inLoop: true },
    { name: 'k', type: 'int', kind: 'base', size: 4, line: 39, inLoop: true },
];

function claims(name, getModule, skip) {
    describe(`the lesson's DWARF as ${name} compiles it`, { skip }, () => {
        let program;
        before(async () => {
            program = readProgram(await getModule(), { source: lesson() });
        });

        test('main is the one function of main.cpp, its frame base a WebAssembly local', () => {
            assert.deepEqual(
                program.functions.map(({ name: fn, line, frameBase }) => ({ fn, line, place: frameBase.place })),
                [{ fn: 'main', line: 8, place: 'local' }],
            );
        });

        test("main's variables, with their types as the lesson writes them and the lines that declare them", () => {
            const [main] = program.functions;
            assert.deepEqual(
                main.variables.map((v) => ({
                    name: v.name,
                    type: v.type.name,
                    kind: v.type.kind,
                    size: v.type.size,
                    line: v.line,
                    inLoop: v.scope !== null,
                })),
                MAIN_VARIABLES,
            );
        });

        test('myArray holds 5 elements of 4 signed bytes, and ptr points at one', () => {
            const [myArray, ptr] = program.functions[0].variables;
            assert.equal(myArray.type.count, 5);
            assert.deepEqual(myArray.type.element, {
                kind: 'base',
                name: 'std::int32_t',
                size: 4,
                encoding: 'integer',
                signed: true,
            });
            assert.deepEqual(ptr.type.target, myArray.type.element);
        });

        test("each loop's k has its own scope and place, and the scopes follow one another", () => {
            const loops = program.functions[0].variables.filter((v) => v.name === 'k');
            const places = loops.map((k) => k.place.frameOffset);
            assert.equal(new Set(places).size, 3, `three places: ${places}`);
            const scopes = loops.map((k) => k.scope);
            scopes.forEach((scope) => assert.equal(scope.length, 1));
            assert.ok(scopes[0][0][1] <= scopes[1][0][0] && scopes[1][0][1] <= scopes[2][0][0], JSON.stringify(scopes));
        });

        test("the line table's statements are the lesson's, in the order of the code", () => {
            assert.deepEqual(
                program.rows.filter((row) => row.isStmt).map((row) => [row.line, row.column]),
                STATEMENT_ROWS,
            );
        });

        test('nothing was refused', () => {
            assert.deepEqual(program.refused, []);
        });
    });
}

claims(
    'the site',
    async () => {
        const { runClang, pch } = await siteCompiler();
        const built = await compileForTrace(runClang, lesson(), { pch });
        assert.ok(built.ok && built.usedPch, built.diagnostics);
        return built.module;
    },
    skipUnlessBuilt,
);
claims('Clang 14', async () => new Uint8Array(readFileSync(CLANG14_LESSON)), skipUnlessClang14);

describe('what the reader refuses', () => {
    test('a module without debug information, said so', () => {
        const empty = Uint8Array.of(0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00);
        assert.throws(() => readProgram(empty), /no DWARF debug information \(compile with -g -gdwarf-4/);
    });
    test('bytes that are no module, said so', () => {
        assert.throws(() => readProgram(new TextEncoder().encode('int main() {}')), /not a WebAssembly module/);
    });

    // A unit's start: its length (0xffffffff opens 64-bit DWARF), then its
    // version, little-endian; .debug_info's and .debug_line's alike.
    const SIXTY_FOUR_BIT = Uint8Array.of(0xff, 0xff, 0xff, 0xff, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00);
    const DWARF_5 = Uint8Array.of(0x02, 0x00, 0x00, 0x00, 0x05, 0x00);
    const UNITS = [
        {
            what: '64-bit DWARF in .debug_info',
            read: () => readInfo({ info: SIXTY_FOUR_BIT, abbrev: new Uint8Array(0) }),
            says: 'the module has 64-bit DWARF, which this reader does not read',
        },
        {
            what: 'DWARF 5 in .debug_info',
            read: () => readInfo({ info: DWARF_5, abbrev: new Uint8Array(0) }),
            says: 'the module has DWARF 5; this reader reads DWARF 2 to 4 (compile with -gdwarf-4)',
        },
        {
            what: 'a 64-bit line table',
            read: () => readLineProgram(SIXTY_FOUR_BIT, 0),
            says: 'the line table is 64-bit DWARF, which this reader does not read',
        },
        {
            what: 'a line table of DWARF 5',
            read: () => readLineProgram(DWARF_5, 0),
            says: 'the line table is DWARF 5; this reader reads DWARF 2 to 4 (compile with -gdwarf-4)',
        },
    ];
    for (const { what, read, says } of UNITS) {
        test(`${what}, said so`, () => assert.throws(read, { message: says }));
    }
});

const TYPES = `#include <cstdint>
#include <iostream>

struct Point {
    int x;
    double y;
    char tag[3];
};

union Either {
    int i;
    float f;
};

enum Colour { red, green };

int twice(int n);

int main()
{
    const int limit = 3;
    volatile char flag = 'y';
    int grid[2][3] = {{1, 2, 3}, {4, 5, 6}};
    Point p = {7, 2.5, {'a', 'b', 'c'}};
    Point* where = &p;
    int& alias = grid[1][2];
    Either e;
    e.i = 9;
    Colour c = green;
    bool done = true;
    static std::uint8_t counts[4] = {1, 2, 3, 4};
    int (*op)(int) = twice;
    int Point::*which = &Point::x;
    char (*row)[3] = &p.tag;
    std::cout << limit << flag << grid[0][0] << where->x << alias << e.i << c << done << +counts[0] << "\\n";
    std::cout << op(1) << p.*which << (*row)[0] << "\\n";
    return 0;
}

int twice(int n)
{
    return 2 * n;
}
`;

// A type's shape, its parts by name only, to a depth of two.
function shape(type, depth = 0) {
    const { kind, name, size } = type;
    const out = { kind, name, size };
    if (type.encoding !== undefined) Object.assign(out, { encoding: type.encoding, signed: type.signed });
    if (type.count !== undefined) Object.assign(out, { count: type.count, element: shape(type.element, depth + 1) });
    if (type.target !== undefined) out.target = type.target?.name ?? null;
    if (type.members !== undefined) out.members = type.members.map((m) => [m.name, m.offset, m.type.name]);
    if (type.union !== undefined) out.union = type.union;
    if (type.enumerators !== undefined) {
        Object.assign(out, { signed: type.signed, scoped: type.scoped });
        out.enumerators = type.enumerators.map((e) => [e.name, e.value]);
    }
    if (type.why !== undefined) out.why = type.why;
    return out;
}

describe('the types the reader reads, and those it names and refuses', { skip: skipUnlessBuilt }, () => {
    let variables;
    before(async () => {
        variables = await mainVariables(TYPES);
    });

    const int = { kind: 'base', name: 'int', size: 4, encoding: 'integer', signed: true };
    const cases = [
        ['limit', { kind: 'base', name: 'const int', size: 4, encoding: 'integer', signed: true }],
        ['flag', { kind: 'base', name: 'volatile char', size: 1, encoding: 'char', signed: true }],
        [
            'grid',
            {
                kind: 'array',
                name: 'int[2][3]',
                size: 24,
                count: 2,
                element: { kind: 'array', name: 'int[3]', size: 12, count: 3, element: int },
            },
        ],
        [
            'p',
            {
                kind: 'struct',
                name: 'Point',
                size: 24,
                members: [
                    ['x', 0, 'int'],
                    ['y', 8, 'double'],
                    ['tag', 16, 'char[3]'],
                ],
            },
        ],
        ['where', { kind: 'pointer', name: 'Point*', size: 4, target: 'Point' }],
        ['alias', { kind: 'reference', name: 'int&', size: 4, target: 'int' }],
        // A union is a struct whose members all lie at its start.
        [
            'e',
            {
                kind: 'struct',
                name: 'Either',
                size: 4,
                union: true,
                members: [
                    ['i', 0, 'int'],
                    ['f', 0, 'float'],
                ],
            },
        ],
        [
            'c',
            {
                kind: 'enum',
                name: 'Colour',
                size: 4,
                signed: false,
                scoped: false,
                enumerators: [
                    ['red', '0'],
                    ['green', '1'],
                ],
            },
        ],
        ['done', { kind: 'base', name: 'bool', size: 1, encoding: 'bool', signed: false }],
        ['op', { kind: 'function-pointer', name: 'int (*)(int)', size: 4 }],
        [
            'which',
            { kind: 'unknown', name: 'int Point::*', size: 4, why: 'the trace does not read pointers to members' },
        ],
        ['row', { kind: 'pointer', name: 'char (*)[3]', size: 4, target: 'char[3]' }],
        [
            'counts',
            {
                kind: 'array',
                name: 'std::uint8_t[4]',
                size: 4,
                count: 4,
                element: { kind: 'base', name: 'std::uint8_t', size: 1, encoding: 'char', signed: false },
            },
        ],
    ];
    for (const [name, expected] of cases) {
        test(`${name}: ${expected.name}`, () => {
            assert.deepEqual(shape(variables[name].type), expected);
        });
    }

    test('a static lives at a fixed address, the others in the frame', () => {
        assert.equal(typeof variables.counts.place.address, 'number');
        assert.equal(typeof variables.grid.place.frameOffset, 'number');
    });
});

// A struct named before its definition, by a typedef, or through a const
// pointer in its own members: each name of it has all its members.
const LINKED = `#include <iostream>

typedef struct Node NodeT;
struct Node {
    int value;
    NodeT* next;
};

struct Item {
    int value;
    const Item* link;
};

int main()
{
    NodeT second = {2, nullptr};
    NodeT first = {1, &second};
    Item last = {4, nullptr};
    const Item head = {3, &last};
    std::cout << first.next->value << head.link->value << "\\n";
    return 0;
}
`;

describe('a struct named before its definition', { skip: skipUnlessBuilt }, () => {
    let variables;
    before(async () => {
        variables = await mainVariables(LINKED);
    });

    const cases = [
        [
            'first',
            {
                kind: 'struct',
                name: 'NodeT',
                size: 8,
                members: [
                    ['value', 0, 'int'],
                    ['next', 4, 'NodeT*'],
                ],
            },
        ],
        [
            'second',
            {
                kind: 'struct',
                name: 'NodeT',
                size: 8,
                members: [
                    ['value', 0, 'int'],
                    ['next', 4, 'NodeT*'],
                ],
            },
        ],
        [
            'last',
            {
                kind: 'struct',
                name: 'Item',
                size: 8,
                members: [
                    ['value', 0, 'int'],
                    ['link', 4, 'const Item*'],
                ],
            },
        ],
        [
            'head',
            {
                kind: 'struct',
                name: 'const Item',
                size: 8,
                members: [
                    ['value', 0, 'int'],
                    ['link', 4, 'const Item*'],
                ],
            },
        ],
    ];
    for (const [name, expected] of cases) {
        test(`${name}: ${expected.name}, with all its members`, () => {
            assert.deepEqual(shape(variables[name].type), expected);
        });
    }

    test("a link's target has its members too", () => {
        const next = variables.first.type.members.find((member) => member.name === 'next');
        assert.deepEqual(
            next.type.target.members.map((member) => member.name),
            ['value', 'next'],
        );
    });
});
