// The DWARF reader, on the lesson's module as the site compiles it (its
// own Clang 21) and as the one-file page's build compiles it (the
// toolchain's Clang 14): main's variables with their types and scopes,
// each loop's own k, and the line table's statement rows of the lesson.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { before, describe, test } from 'node:test';
import { TextEncoder } from 'node:util';

import { readProgram } from '../../web/common/dwarf_program.js';
import { compileForTrace } from '../../web/common/compile_debug.js';
import { CLANG14_LESSON, lesson, siteCompiler, skipUnlessBuilt, skipUnlessClang14 } from './trace_setup.mjs';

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
            assert.deepEqual(myArray.type.element, { kind: 'base', name: 'std::int32_t', size: 4, encoding: 'signed' });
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
        const { runClang } = await siteCompiler();
        const built = await compileForTrace(runClang, lesson());
        assert.ok(built.ok, built.diagnostics);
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
});
