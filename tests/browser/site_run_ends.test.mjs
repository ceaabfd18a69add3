// Claims about how the site shows a program's end, in a real browser
// against the site served on loopback: one page, each program of the table
// opened in turn by its #code= link and run, and what the page then shows:
// why it died, in words, what it wrote to standard error, under the output,
// and the files it left in its folder with the paths it could not open.
// tests/site/run_ends.test.mjs holds more programs to the same words in
// Node; here the page's own showing of them is held, in each engine.
//
// The harness, its waits and its readers are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import { DEEP_KIB_FRAMES, FRAMES_THEN_LOOP, LONG_LOOP, MANY_LOCALS } from '../trace/unusual_programs.mjs';
import { STOPPED_AT_THE_LIMIT, codeFragment, compilerReady, nextOutcome, openSite, siteTest } from './site_toolkit.mjs';

const STACK_WORDS =
    "The program's stack overflowed, so it was stopped: its calls and their local variables needed more than " +
    'the 1 MiB of stack a program has here. A function that calls itself without end, or too deeply, or a ' +
    'large local array (make it static, or a std::vector), does this.';

// Each program, and what the page must show of its run: its state, the
// problem's words (a string, or a pattern where each engine words it its
// own way), its output, its standard error (null: none shown), its files
// (each heading and text; null: none shown) and the paths it was refused.
const ENDS = [
    {
        what: 'a failed assert',
        source: [
            '#include <cassert>',
            '#include <iostream>',
            'int main() {',
            '    int x = 1;',
            '    std::cout << "before\\n";',
            '    assert(x == 2);',
            '}',
        ],
        state: 'failed',
        problem: 'The assertion x == 2 failed at line 6 of main.cpp (in main), so the program stopped there.',
        output: 'before\n',
        errors: 'Assertion failed: x == 2 (main.cpp: main: 6)\n',
    },
    {
        what: 'a library failure',
        source: ['#include <vector>', 'int main() {', '    std::vector<int> v(3);', '    return v.at(7);', '}'],
        state: 'failed',
        problem:
            'The program stopped: the C++ library threw std::out_of_range ("vector"), which means an index or a ' +
            'position past the end, given to at() or the like. This build has no exceptions, so nothing can ' +
            'catch it, and the program ends there.',
        output: '',
        errors: 'out_of_range was thrown in -fno-exceptions mode with message "vector"',
    },
    {
        what: 'a local array larger than the stack',
        source: [
            '#include <iostream>',
            'int main() {',
            '    int big[300000];',
            '    big[0] = 1;',
            '    std::cout << big[0] << "\\n";',
            '}',
        ],
        state: 'failed',
        problem: STACK_WORDS,
        output: '',
        errors: null,
    },
    {
        // Chromium's and Firefox's own stack runs out first, WebKitGTK's
        // program stack: either way, the page says it is the stack.
        what: 'a recursion without end',
        source: [
            'volatile int depth = 0;',
            'void dive() {',
            '    depth = depth + 1;',
            '    dive();',
            '}',
            'int main() { dive(); }',
        ],
        state: 'failed',
        problem: /^The program's (calls went deeper than the browser's stack allows|stack overflowed)/,
        output: '',
        errors: null,
    },
    {
        // With frames of 8 KiB, the program's own 1 MiB runs out 128 calls
        // deep, before any engine's stack does.
        what: 'a recursion without end of larger frames',
        source: [
            'int dive(int n) {',
            '    volatile char frame[8192];',
            '    frame[0] = static_cast<char>(n);',
            '    return dive(n + 1) + frame[0];',
            '}',
            'int main() { return dive(0); }',
        ],
        state: 'failed',
        problem: STACK_WORDS,
        output: '',
        errors: null,
    },
    {
        what: 'a file written and read back, and a path outside its folder',
        source: [
            '#include <fstream>',
            '#include <iostream>',
            '#include <string>',
            'int main() {',
            '    {',
            '        std::ofstream out("notes.txt");',
            '        out << "hello\\n";',
            '    }',
            '    std::ifstream in("notes.txt");',
            '    std::string line;',
            '    std::getline(in, line);',
            '    std::cout << "read: " << line << "\\n";',
            '    std::ofstream elsewhere("/etc/notes.txt");',
            '    std::cout << (elsewhere ? "open" : "not open") << "\\n";',
            '}',
        ],
        state: 'drawn',
        problem: null,
        output: 'read: hello\nnot open\n',
        errors: null,
        files: [{ heading: 'notes.txt, 6 bytes', text: 'hello\n' }],
        refusedPaths: ["etc/notes.txt: a run's files all lie in its one folder, which holds no other folder."],
    },
    {
        // Stopped from outside, its worker ended: what it wrote to standard
        // error comes from the supervisor, as its output does.
        what: 'a loop that never ends, after a word on standard error',
        source: [
            '#include <iostream>',
            'int main() {',
            '    std::cerr << "about to wait for ever\\n";',
            '    volatile bool forever = true;',
            '    while (forever) {',
            '    }',
            '}',
        ],
        state: 'failed',
        problem: STOPPED_AT_THE_LIMIT,
        output: '',
        errors: 'about to wait for ever\n',
    },
    // Programs that run in a moment untraced, whose steps once took so long
    // to record that each was stopped and told it may never end: each gets
    // its picture now, and ends as it would untraced.
    {
        what: '200 recursive frames of 4 KiB, then a loop of 3,000 rounds under them',
        text: FRAMES_THEN_LOOP,
        state: 'drawn',
        problem: null,
        output: '4508400\n',
        errors: null,
    },
    { what: '4,000 locals in main', text: MANY_LOCALS, state: 'drawn', problem: null, output: '', errors: null },
    {
        what: 'a loop of 300 million rounds, past the cap on steps',
        text: LONG_LOOP,
        state: 'drawn',
        problem: null,
        output: '44999999850000000\n',
        errors: null,
    },
    {
        what: 'a recursion of 1 KiB frames, 1,000 deep',
        text: DEEP_KIB_FRAMES,
        state: 'drawn',
        problem: null,
        output: '49500\n',
        errors: null,
    },
    {
        what: 'a throw, which this build cannot compile',
        source: ['int main() {', '    throw 1;', '}'],
        state: 'not-compiled',
        problem:
            'The compiler refused the program, so there is no run to show and no picture: its message is below, ' +
            'and the lines it names are marked in the editor. This build has no exceptions: throw, try and catch ' +
            'cannot be used here, as its C++ library has no runtime for them, and a library function that would ' +
            'throw ends the program instead, saying what it threw.',
        output: '',
        errors: null,
    },
];

siteTest('Site shows why each program died, what it wrote to standard error and the files it left', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    let shown = await nextOutcome(tab, 0);
    for (const end of ENDS) {
        const runs = shown.runs;
        await tab.evaluate(
            (hash) => {
                window.location.hash = hash;
            },
            codeFragment(end.text ?? `${end.source.join('\n')}\n`),
        );
        shown = await nextOutcome(tab, runs);
        const why = `${end.what}: ${shown.problem}`;
        assert.equal(shown.state, end.state, why);
        if (end.problem instanceof RegExp) assert.match(shown.problem ?? '', end.problem, why);
        else assert.equal(shown.problem, end.problem, end.what);
        assert.equal(shown.output, end.output, `${end.what}: its output`);
        assert.equal(shown.errors, end.errors, `${end.what}: its standard error`);
        assert.deepEqual(shown.files, end.files ?? null, `${end.what}: its files`);
        assert.deepEqual(shown.refusedPaths, end.refusedPaths ?? [], `${end.what}: the paths it could not open`);
    }
    assert.deepEqual(tab.errors, [], 'no error on the console');
    await tab.close();
});
