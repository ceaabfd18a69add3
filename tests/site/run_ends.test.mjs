// How a learner's program ends, and what it leaves, as the site has it:
// each program of the table compiled by the compile worker's own service
// (compile_service.js, with the site's Clang, its hooks and the trace's
// rewrite), run as the run worker runs it (web/trace/run.js under the
// run's limits), and judged by run_failure.js. Each says why it died in
// the words the page shows, what it wrote to standard error, and the files
// it left in its folder (web/run/run_folder.js) with the paths it could
// not open.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { FILES_LIMIT, OUTPUT_LIMIT } from '../../web/run/limits.js';
import { runFailure } from '../../web/run/run_failure.js';
import { compileProblem } from '../../web/site/compile_words.js';
import { runTraced } from '../../web/trace/run.js';
import { createCompileService } from '../../web/workers/compile/compile_service.js';
import { loadCompiler } from '../../web/workers/compile/load_compiler.js';
import { folderFiles, siteBase, skipUnlessBuilt } from './site.mjs';

// One compile at a time through the worker's service: its 'compiled' message.
function compiler() {
    let answer = null;
    const post = (message) => {
        if (message.type === 'compiled' || message.type === 'unavailable') answer?.(message);
    };
    const load = (onProgress) => loadCompiler({ base: siteBase(), files: folderFiles, onProgress });
    const service = createCompileService({ load, post });
    let id = 0;
    return (source) =>
        new Promise((resolve) => {
            answer = resolve;
            service.receive({ type: 'compile', id: ++id, source });
        });
}

// What the page is given of a compiled program's run: its words, its
// standard output and error, its files as text, the paths refused.
async function runOf(compiled) {
    const tables = compiled.tables ?? { places: [], functions: [], globals: [] };
    const { run } = await runTraced(
        { ...tables, module: compiled.module },
        { outputLimit: OUTPUT_LIMIT, fileLimit: FILES_LIMIT },
    );
    return {
        says: runFailure(run),
        stdout: run.stdout,
        stderr: run.stderr,
        files: run.files.map(({ name, bytes }) => ({ name, text: new TextDecoder().decode(bytes) })),
        refused: run.refused,
    };
}

const STACK_WORDS =
    "The program's stack overflowed, so it was stopped: its calls and their local variables needed more than " +
    'the 1 MiB of stack a program has here. A function that calls itself without end, or too deeply, or a ' +
    'large local array (make it static, or a std::vector), does this.';
const NO_EXCEPTIONS_WORDS =
    'This build has no exceptions: throw, try and catch cannot be used here, as its C++ library has no runtime ' +
    'for them, and a library function that would throw ends the program instead, saying what it threw.';
const thrown = (what, meaning) =>
    `The program stopped: the C++ library threw ${what}, which means ${meaning}. This build has no exceptions, ` +
    'so nothing can catch it, and the program ends there.';

// Each program, and all it must show. `stderr`, `files` and `refused` left
// out: none; `files` a function where it checks the files itself.
const ENDS = [
    {
        what: 'a failed assert says its expression, its line and its function',
        source: [
            '#include <cassert>',
            '#include <iostream>',
            'int main() {',
            '    int x = 1;',
            '    std::cout << "before\\n";',
            '    assert(x == 2);',
            '}',
        ],
        says: 'The assertion x == 2 failed at line 6 of main.cpp (in main), so the program stopped there.',
        stdout: 'before\n',
        stderr: 'Assertion failed: x == 2 (main.cpp: main: 6)\n',
    },
    {
        what: 'memory asked for without end is std::bad_alloc',
        source: ['int main() {', '    for (;;) static_cast<void>(new char[1 << 20]);', '}'],
        says: thrown('std::bad_alloc', 'more memory was asked for than the 64 MiB a run may have'),
        stderr: 'libc++abi: bad_alloc was thrown in -fno-exceptions mode\n',
    },
    {
        what: 'an index past the end given to at() is std::out_of_range',
        source: ['#include <vector>', 'int main() {', '    std::vector<int> v(3);', '    return v.at(7);', '}'],
        says: thrown('std::out_of_range ("vector")', 'an index or a position past the end, given to at() or the like'),
        stderr: 'out_of_range was thrown in -fno-exceptions mode with message "vector"',
    },
    {
        what: 'a std::thread is the one thread a run has',
        source: ['#include <thread>', 'int main() {', '    std::thread t([] {});', '    t.join();', '}'],
        says: thrown(
            'std::system_error ("thread constructor failed")',
            'a run here has one thread only, so std::thread cannot start another',
        ),
        stderr: 'system_error was thrown in -fno-exceptions mode with error 6 and message "thread constructor failed"',
    },
    {
        what: 'an abort just after words on standard error quotes them',
        source: [
            '#include <cstdio>',
            '#include <cstdlib>',
            'int main() {',
            '    std::fputs("first\\nthe table is empty\\n", stderr);',
            '    std::abort();',
            '}',
        ],
        says:
            'The program stopped abnormally (a WebAssembly trap: unreachable), just after it wrote to standard ' +
            'error: the table is empty',
        stderr: 'first\nthe table is empty\n',
    },
    {
        what: 'a local array larger than the stack is the stack overflowing',
        source: [
            '#include <iostream>',
            'int main() {',
            '    int big[300000];',
            '    big[0] = 1;',
            '    std::cout << big[0] << "\\n";',
            '}',
        ],
        says: STACK_WORDS,
    },
    {
        what: "a recursion of 4 KiB frames, past the stack before Node's own, is the stack overflowing",
        source: [
            'int dive(int n) {',
            '    char frame[4096];',
            '    frame[0] = static_cast<char>(n);',
            '    return dive(n + 1) + frame[0];',
            '}',
            'int main() { return dive(0); }',
        ],
        says: STACK_WORDS,
    },
    {
        what: 'a file written is read back, and left in the folder',
        source: [
            '#include <fstream>',
            '#include <iostream>',
            '#include <string>',
            'int main() {',
            '    {',
            '        std::ofstream out("notes.txt");',
            '        out << "hello\\nworld\\n";',
            '    }',
            '    std::ifstream in("notes.txt");',
            '    std::string line;',
            '    while (std::getline(in, line)) std::cout << "read: " << line << "\\n";',
            '}',
        ],
        says: '',
        stdout: 'read: hello\nread: world\n',
        files: [{ name: 'notes.txt', text: 'hello\nworld\n' }],
    },
    {
        what: 'a file appended to, renamed, sought and removed, as C writes it',
        source: [
            '#include <cstdio>',
            'int main() {',
            '    const char* words[] = {"one\\n", "two\\n"};',
            '    for (const char* word : words) {',
            '        std::FILE* log = std::fopen("log.txt", "a");',
            '        std::fputs(word, log);',
            '        std::fclose(log);',
            '    }',
            '    std::rename("log.txt", "kept.txt");',
            '    std::FILE* kept = std::fopen("kept.txt", "r");',
            '    std::fseek(kept, 0, SEEK_END);',
            '    std::printf("%ld bytes\\n", std::ftell(kept));',
            '    std::fseek(kept, 4, SEEK_SET);',
            '    char line[8];',
            '    std::printf("%s", std::fgets(line, sizeof line, kept));',
            '    std::fclose(kept);',
            '    std::fclose(std::fopen("gone.txt", "w"));',
            '    std::remove("gone.txt");',
            '}',
        ],
        says: '',
        stdout: '8 bytes\ntwo\n',
        files: [{ name: 'kept.txt', text: 'one\ntwo\n' }],
    },
    {
        what: 'a path outside the folder, or a file never made, fails to open, and the page is told why',
        source: [
            '#include <cstdio>',
            '#include <fstream>',
            '#include <iostream>',
            'int main() {',
            '    std::ofstream out("/tmp/notes.txt");',
            '    std::cout << (out ? "open" : "not open") << "\\n";',
            '    std::ifstream in("input.txt");',
            '    std::cout << (in ? "open" : "not open") << "\\n";',
            '    if (std::fopen("../up.txt", "w") == nullptr) std::perror("../up.txt");',
            '}',
        ],
        says: 'The program wrote to standard error: ../up.txt: Capabilities insufficient',
        stdout: 'not open\nnot open\n',
        stderr: '../up.txt: Capabilities insufficient\n',
        refused: [
            { path: 'tmp/notes.txt', why: "a run's files all lie in its one folder, which holds no other folder" },
            { path: 'input.txt', why: 'no such file: the run began with none' },
            { path: '../up.txt', why: "it climbs out of the run's folder" },
        ],
    },
    {
        what: 'files written past their cap stop the run, as output past its cap does',
        source: [
            '#include <fstream>',
            'int main() {',
            '    std::ofstream out("big.txt");',
            '    for (int i = 0; i < 200000; i++) out << "0123456789";',
            '}',
        ],
        says: 'The program wrote more than 1 MiB to its files, so it was stopped there.',
        files: (files) => {
            assert.deepEqual(
                files.map(({ name }) => name),
                ['big.txt'],
            );
            assert.ok(files[0].text.length <= FILES_LIMIT, 'no more than the cap was written');
        },
    },
    {
        what: "a write far past a file's end counts the zeros before it, and is stopped at the cap",
        source: [
            '#include <cstdio>',
            'int main() {',
            '    std::FILE* sparse = std::fopen("sparse.bin", "w");',
            '    std::fseek(sparse, 1L << 30, SEEK_SET);',
            '    std::fputc(1, sparse);',
            '    std::fclose(sparse);',
            '}',
        ],
        says: 'The program wrote more than 1 MiB to its files, so it was stopped there.',
        files: [{ name: 'sparse.bin', text: '' }],
    },
    {
        what: 'a folder holds a thousand files at most: the next is refused, and the program told',
        source: [
            '#include <cstdio>',
            'int main() {',
            '    int made = 0;',
            '    for (int i = 0; i < 1001; i++) {',
            '        char name[16];',
            '        std::snprintf(name, sizeof name, "f%d", i);',
            '        std::FILE* file = std::fopen(name, "w");',
            '        if (file == nullptr) break;',
            '        std::fclose(file);',
            '        made++;',
            '    }',
            '    std::printf("%d made\\n", made);',
            '}',
        ],
        says: '',
        stdout: '1000 made\n',
        files: (files) => assert.equal(files.length, 1000),
        refused: [{ path: 'f1000', why: "the run's folder holds 1000 files at most" }],
    },
];

describe('how a program ends, as the site runs it', { skip: skipUnlessBuilt }, () => {
    const compile = compiler();
    for (const end of ENDS) {
        test(end.what, async () => {
            const compiled = await compile(`${end.source.join('\n')}\n`);
            assert.equal(compiled.ok, true, compiled.diagnostics);
            assert.equal(compiled.traceProblem, null, 'the program is traced');
            const shown = await runOf(compiled);
            assert.equal(shown.says, end.says);
            if (end.stdout !== undefined) assert.equal(shown.stdout, end.stdout);
            assert.equal(shown.stderr, end.stderr ?? '');
            if (typeof end.files === 'function') end.files(shown.files);
            else assert.deepEqual(shown.files, end.files ?? []);
            assert.deepEqual(shown.refused, end.refused ?? []);
        });
    }

    test('throw is refused, and the page says this build has no exceptions', async () => {
        const compiled = await compile('int main() {\n    throw 1;\n}\n');
        assert.equal(compiled.ok, false);
        assert.match(compiled.diagnostics, /main\.cpp:2:5: error: cannot use 'throw' with exceptions disabled/);
        assert.equal(
            compileProblem(compiled),
            'The compiler refused the program, so there is no run to show and no picture: its message is below, ' +
                `and the lines it names are marked in the editor. ${NO_EXCEPTIONS_WORDS}`,
        );
    });

    test('a SIMD function runs untraced, and the page names it, not the debug information', async () => {
        const compiled = await compile(
            [
                '#include <wasm_simd128.h>',
                '#include <iostream>',
                '__attribute__((target("simd128"))) int doubledEnds(const int* p) {',
                '    v128_t v = wasm_i32x4_add(wasm_v128_load(p), wasm_v128_load(p));',
                '    return wasm_i32x4_extract_lane(v, 0) + wasm_i32x4_extract_lane(v, 3);',
                '}',
                'int main() {',
                '    int a[4] = {1, 2, 3, 4};',
                '    std::cout << doubledEnds(a) << "\\n";',
                '}',
                '',
            ].join('\n'),
        );
        assert.equal(compiled.ok, true, compiled.diagnostics);
        assert.equal(compiled.tables, null);
        assert.equal(
            compiled.traceProblem,
            'its function doubledEnds (line 3) uses a SIMD instruction, which the trace does not follow',
        );
        const shown = await runOf(compiled);
        assert.deepEqual([shown.says, shown.stdout], ['', '10\n']);
    });
});
