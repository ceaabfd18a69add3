// The site's compile, in Node with the site's own compiler and
// precompiled header, loaded from the built site as the worker loads them:
// the lesson and learners' edits of it compile, or fail with Clang's own
// words and the lines they are about; the precompiled header is used only
// where the source includes its headers itself, and changes nothing of
// the module; and the programs run
// under Node's WASI, within their memory.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { compile } from '../../web/compile/compile.js';
import { compileHooks } from '../../web/compile/compile_debug.js';
import { prepareTrace } from '../../web/trace/prepare.js';
import { runTraced } from '../../web/trace/run.js';
import { includesAll } from '../../web/compile/includes.js';
import { loadCompiler } from '../../web/workers/compile/load_compiler.js';
import { assertPrints, folderFiles, lessonLines, lessonSource, runModule, siteBase, skipUnlessBuilt } from './site.mjs';

let compiler;
before(async () => {
    if (skipUnlessBuilt) return;
    compiler = await loadCompiler({ base: siteBase(), files: folderFiles });
});

// The number of the line of `source` that holds `text`.
function lineOf(source, text) {
    const at = source.indexOf(text);
    assert.ok(at >= 0, `the lesson should hold "${text}"`);
    return source.slice(0, at).split('\n').length;
}

// The same text with the one place `from` stands in it changed to `to`.
function edit(source, from, to) {
    assert.equal(source.split(from).length, 2, `the lesson should hold "${from}" once`);
    return source.replace(from, to);
}

const INCLUDES = '#include <cstdint>\n#include <cstdlib>\n#include <iostream>\n';

describe("the lesson and learners' edits of it", { skip: skipUnlessBuilt }, () => {
    const lesson = lessonSource();
    const cases = [
        {
            name: 'the lesson compiles with the precompiled header, and prints the lesson',
            source: lesson,
            prints: lessonLines(),
        },
        {
            name: 'an element changed from 265 to 266 prints 266',
            source: edit(lesson, '{4, 67, 24, 265, 231}', '{4, 67, 24, 266, 231}'),
            prints: lessonLines().map((line) => (line === 'myArray[3] = 265' ? 'myArray[3] = 266' : line)),
        },
        {
            name: 'an extra #include <vector> still compiles with the precompiled header',
            source: edit(lesson, '#include <iostream>\n', '#include <iostream>\n#include <vector>\n'),
            prints: lessonLines(),
        },
        {
            name: "a missing semicolon is Clang's error at its line, and no module",
            source: edit(lesson, 'std::int32_t* ptr = &myArray[0];', 'std::int32_t* ptr = &myArray[0]'),
            refused: (source) => {
                const line = lineOf(source, 'std::int32_t* ptr = &myArray[0]');
                return {
                    errorLines: [line],
                    diagnostics:
                        `main.cpp:${line}:36: error: expected ';' at end of declaration\n` +
                        `   ${line} |     std::int32_t* ptr = &myArray[0]\n` +
                        '      |                                    ^\n' +
                        '      |                                    ;\n' +
                        '1 error generated.\n',
                };
            },
        },
        {
            name: 'without #include <iostream>, Clang says std::cout is missing: the precompiled header is not used',
            source: edit(lesson, '#include <iostream>\n', ''),
            usedPch: false,
            refused: (source) => {
                const line = lineOf(source, 'std::cout << "Working With Arrays Part 2\\n\\n";');
                return {
                    errorLine: line,
                    says: `main.cpp:${line}:10: error: no member named 'cout' in namespace 'std'\n`,
                };
            },
        },
        {
            name: "throw is refused: the compiler's library has no exceptions",
            source: edit(
                lesson,
                '    return 0;\n}',
                '    if (myArray[0] == 0) {\n        throw 1;\n    }\n    return 0;\n}',
            ),
            refused: (source) => {
                const line = lineOf(source, 'throw 1;');
                return {
                    errorLine: line,
                    says: `main.cpp:${line}:9: error: cannot use 'throw' with exceptions disabled\n`,
                };
            },
        },
        {
            name: "an error inside a library header is about the learner's line that instantiated it",
            source: edit(lesson, '#include <iostream>\n', '#include <iostream>\n#include <vector>\n').replace(
                'int main()\n{\n',
                'int main()\n{\n    std::vector<int&> references;\n',
            ),
            refused: (source) => ({
                errorLines: [lineOf(source, 'std::vector<int&> references;')],
                says: "error: 'allocate' declared as a pointer to a reference of type 'int &'\n",
            }),
        },
        {
            name: 'a warning comes with the module',
            source: edit(lesson, '    std::int32_t* ptr', '    int unused = 0;\n    std::int32_t* ptr'),
            prints: lessonLines(),
            warns: (source) =>
                `main.cpp:${lineOf(source, 'int unused = 0;')}:9: warning: unused variable 'unused' [-Wunused-variable]\n`,
        },
    ];

    for (const { name, source, usedPch = true, prints, refused, warns } of cases) {
        test(name, async () => {
            const result = await compile(compiler.runLLVM, source, compiler.pch);
            assert.equal(result.usedPch, usedPch, 'whether the precompiled header was used');
            if (refused) {
                const expected = refused(source);
                assert.equal(result.ok, false, `it should not compile:\n${result.diagnostics}`);
                assert.equal(result.crashed, false);
                assert.equal('module' in result, false, 'a failed compile has no module');
                if (expected.diagnostics !== undefined) assert.equal(result.diagnostics, expected.diagnostics);
                if (expected.errorLines !== undefined) assert.deepEqual(result.errorLines, expected.errorLines);
                if (expected.errorLine !== undefined) assert.ok(result.errorLines.includes(expected.errorLine));
                if (expected.says !== undefined)
                    assert.ok(result.diagnostics.includes(expected.says), result.diagnostics);
                return;
            }
            assert.equal(result.ok, true, `it should compile:\n${result.diagnostics}`);
            assert.ok(result.module instanceof ArrayBuffer);
            if (warns) assert.ok(result.diagnostics.startsWith(warns(source)), result.diagnostics);
            else assert.equal(result.diagnostics, '');
            const run = await runModule(result.module);
            assert.equal(run.status, 0, run.stderr);
            const addresses = assertPrints(run.stdout, prints);
            // The two listings agree, and the elements lie 4 bytes apart.
            assert.deepEqual(addresses.slice(0, 5), addresses.slice(5));
            addresses.slice(1, 5).forEach((address, k) => assert.equal(address - addresses[k], 4));
        });
    }
});

describe('what the precompiled header changes', { skip: skipUnlessBuilt }, () => {
    test("nothing of the lesson's module: it is the same, byte for byte, as one compiled without it", async () => {
        const withIt = await compile(compiler.runLLVM, lessonSource(), compiler.pch);
        const without = await compile(compiler.runLLVM, lessonSource(), null);
        assert.deepEqual([withIt.usedPch, without.usedPch], [true, false]);
        assert.ok(withIt.ok && without.ok, `${withIt.diagnostics}${without.diagnostics}`);
        assert.ok(Buffer.from(withIt.module).equals(Buffer.from(without.module)), 'the same module');
    });
});

describe('globals the program never uses', { skip: skipUnlessBuilt }, () => {
    // The three unused globals lie before `used`, 32 bytes with their
    // alignment: were they dropped, it would be at 0x100950 in both.
    const source = `#include <cstdio>
int unused = 42;
const char* name = "x";
int table[4] = {1, 2, 3, 4};
int used = 5;
int main() { std::printf("%p\\n", (void*)&used); return 0; }
`;

    test("are kept by the plain build as by the trace's, so that a used one has the same address in both", async () => {
        const plain = await compile(compiler.runLLVM, source, compiler.pch);
        const hooks = await compileHooks(compiler.runClang);
        const traced = await compile(compiler.runLLVM, source, compiler.pch, { hooks });
        assert.ok(plain.ok && traced.ok, `${plain.diagnostics}${traced.diagnostics}`);
        const plainRun = await runModule(plain.module);
        const { run } = await runTraced(prepareTrace(new Uint8Array(traced.module), { source }), {});
        assert.deepEqual([plainRun.stdout, run.stdout], ['0x100970\n', '0x100970\n']);
    });
});

describe('the compiler failing', { skip: skipUnlessBuilt }, () => {
    test("a program too deep for the compiler's own stack crashes it, and the next compile works", async () => {
        // Each nested statement is a level of the parser's recursion.
        const tooDeep = `int main()\n{\n${'if (1) '.repeat(20000)}return 0;\n}\n`;
        const crashed = await compile(compiler.runLLVM, tooDeep, compiler.pch);
        assert.equal(crashed.ok, false);
        assert.equal(crashed.crashed, true);
        assert.match(crashed.diagnostics, /^the compiler crashed: RangeError: Maximum call stack size exceeded\n$/m);
        assert.deepEqual(crashed.errorLines, []);
        const after = await compile(compiler.runLLVM, lessonSource(), compiler.pch);
        assert.equal(after.ok, true, after.diagnostics);
    });
});

describe('what a program may take', { skip: skipUnlessBuilt }, () => {
    const cases = [
        {
            name: 'memory grows to 64 MiB and no further: 16 MiB can be had, 100 MiB cannot',
            body:
                'void* some = std::malloc(16u << 20);\n' +
                'void* more = std::malloc(100u << 20);\n' +
                'std::cout << (some != nullptr) << (more != nullptr) << "\\n";\n',
            status: 0,
            stdout: '10\n',
        },
        {
            name: 'a local array of 512 KiB fits on the stack',
            body: 'volatile char big[512 * 1024];\nbig[0] = 1;\nstd::cout << "fits " << int(big[0]) << "\\n";\n',
            status: 0,
            stdout: 'fits 1\n',
        },
        {
            name: 'a local array of 2 MiB overflows the stack and traps, writing over nothing',
            body: 'volatile char big[2 * 1024 * 1024];\nbig[0] = 1;\nstd::cout << "fits " << int(big[0]) << "\\n";\n',
            status: 1,
            stdout: '',
            stderr: 'RuntimeError: memory access out of bounds',
        },
        {
            name: 'a library function that would throw aborts the program with its message',
            includes: '#include <vector>\n',
            body: 'std::vector<int> three(3);\nstd::cout << three.at(5) << "\\n";\n',
            status: 1,
            stdout: '',
            stderr: 'out_of_range was thrown in -fno-exceptions mode with message "vector"',
        },
    ];

    for (const { name, includes = '', body, status, stdout, stderr } of cases) {
        test(name, async () => {
            const source = `${INCLUDES}${includes}\nint main()\n{\n${body}}\n`;
            const result = await compile(compiler.runLLVM, source, compiler.pch);
            assert.equal(result.ok, true, result.diagnostics);
            const run = await runModule(result.module);
            assert.equal(run.status, status, run.stderr);
            assert.equal(run.stdout, stdout);
            if (stderr !== undefined) assert.ok(run.stderr.includes(stderr), run.stderr);
        });
    }
});

// The precompiled header stands in for the includes only where nothing but
// includes, comments and blank lines come before them.
describe('which sources the precompiled header stands in for', () => {
    const headers = ['cstdint', 'cstdlib', 'iostream'];
    const cases = [
        ["the lesson's includes", INCLUDES, true],
        ['after a comment, with another include first', '// notes\n#include <vector>\n' + INCLUDES, true],
        [
            'written with spaces and a comment behind',
            '#  include <cstdint>\n#include<cstdlib>\n#include <iostream> // cout\n',
            true,
        ],
        ['one of them missing', '#include <cstdint>\n#include <iostream>\n', false],
        ['one of them commented out', '#include <cstdint>\n#include <cstdlib>\n// #include <iostream>\n', false],
        [
            'one of them in a block comment',
            '#include <cstdint>\n#include <cstdlib>\n/*\n#include <iostream>\n*/\n',
            false,
        ],
        ['after a macro is defined', '#define N 5\n' + INCLUDES, false],
        [
            'one of them after the first line of code',
            '#include <cstdint>\n#include <cstdlib>\nint x;\n#include <iostream>\n',
            false,
        ],
    ];
    for (const [name, source, expected] of cases) {
        test(`${expected ? 'used' : 'not used'}: ${name}`, () => {
            assert.equal(includesAll(`${source}int main() {}\n`, headers), expected);
        });
    }
});
