// A program's standard input, on real runs in Node with the site's
// compiler and runner: each program of the table is built for the trace
// and run with the input given (web/run/standard_input.js), and must print
// what is written out, end or wait as said, and say at the steps named
// what its statement read (web/site/input_words.js), as the site's text
// form says it. A run that waits, run again with more input and the clock
// it read (web/run/replayed_clock.js), goes the same way up to that step.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { setTimeout } from 'node:timers/promises';
import { TextDecoder, TextEncoder } from 'node:util';

import { compileForTrace } from '../../web/compile/compile_debug.js';
import { OUTPUT_LIMIT } from '../../web/run/limits.js';
import { createReplayedClock } from '../../web/run/replayed_clock.js';
import { createStandardInput, givenBytes } from '../../web/run/standard_input.js';
import { inputSteps } from '../../web/trace/input_steps.js';
import { prepareTrace } from '../../web/trace/prepare.js';
import { runTraced } from '../../web/trace/run.js';
import { readWords, textBetween, waitWords } from '../../web/site/input_words.js';
import { HELLO, SCANF, SUM, TWICE, program } from './input_programs.mjs';
import { siteCompiler, skipUnlessBuilt } from './trace_setup.mjs';

const CHARACTERS = program([
    '#include <cstdio>',
    '#include <iostream>',
    '',
    'int main()',
    '{',
    '    char first = 0;',
    '    std::cin.get(first);',
    '    int c = std::getchar();',
    '    char line[32];',
    '    std::fgets(line, sizeof line, stdin);',
    '    std::cout << first << "," << static_cast<char>(c) << "," << line;',
    '    return 0;',
    '}',
]);

// Each program, its input, and what the run must show: its output, how
// it ended (null: it waits for input), the words said at the steps after
// those that read, and where it waits.
const CASES = [
    {
        name: 'std::cin >> n, given 21',
        source: TWICE,
        input: '21\n',
        stdout: 'A number: twice 21 is 42\n',
        exitCode: 0,
        said: ['std::cin >> n read "21"'],
    },
    {
        name: 'std::cin >> n, given 21 with no line end: the line is taken as entered',
        source: TWICE,
        input: '21',
        stdout: 'A number: twice 21 is 42\n',
        exitCode: 0,
        said: ['std::cin >> n read "21"'],
    },
    {
        name: 'std::getline of Ada',
        source: HELLO,
        input: 'Ada\n',
        stdout: 'Hello, Ada!\n',
        exitCode: 0,
        said: ['std::getline(std::cin, name) read "Ada"'],
    },
    {
        name: 'a sum of 1 2 3, the input ended',
        source: SUM,
        input: '1 2 3',
        ended: true,
        stdout: '6\n',
        exitCode: 0,
        said: ['std::cin >> x read "1"', 'std::cin >> x read "2"', 'std::cin >> x read "3"'],
    },
    {
        name: 'a sum of 1 2 3, the input not ended: it waits at the loop',
        source: SUM,
        input: '1 2 3',
        stdout: '',
        exitCode: null,
        said: ['std::cin >> x read "1"', 'std::cin >> x read "2"', 'std::cin >> x read "3"'],
        waits: 'The program waits for input at line 7.',
    },
    {
        name: 'scanf of two numbers',
        source: SCANF,
        input: '20 22\n',
        stdout: '42\n',
        exitCode: 0,
        said: ['std::scanf("%d %d", &a, &b) read "20 22"'],
    },
    {
        name: 'std::cin.get, getchar and fgets',
        source: CHARACTERS,
        input: 'xy rest of it\n',
        stdout: 'x,y, rest of it\n',
        exitCode: 0,
        said: [
            'std::cin.get(first) read "x"',
            'std::getchar() read "y"',
            'std::fgets(line, sizeof line, stdin) read " rest of it"',
        ],
    },
    {
        name: 'no input given: it waits at std::cin >> n, having printed its prompt',
        source: TWICE,
        input: '',
        stdout: 'A number: ',
        exitCode: null,
        said: [],
        waits: 'The program waits for input at line 7.',
    },
    {
        name: 'no input, the input ended: std::cin >> n fails, and n is 0',
        source: TWICE,
        input: '',
        ended: true,
        stdout: 'A number: twice 0 is 0\n',
        exitCode: 0,
        said: [],
    },
];

const built = new Map();
async function prepared(source) {
    if (!built.has(source)) {
        const { runClang } = await siteCompiler();
        const result = await compileForTrace(runClang, source);
        if (!result.ok) throw new Error(result.diagnostics);
        built.set(source, prepareTrace(result.module, { sourceName: 'main.cpp', source }));
    }
    return built.get(source);
}

// Runs `source` with `text` as its input: the run, its trace's input
// steps, the input and the clock.
async function runWith(source, text, { ended = false, clock = [] } = {}) {
    const input = createStandardInput(text, { ended });
    const replayed = createReplayedClock(clock);
    const { run, trace } = await runTraced(await prepared(source), {
        outputLimit: OUTPUT_LIMIT,
        wasi: { input, clock: replayed.clock },
    });
    return { run, steps: inputSteps(trace), input, clock: replayed.readings };
}

// What the site says at each step after one whose statement read input.
function saidOf(source, { steps, input }) {
    const lines = source.split('\n');
    const said = [];
    for (let k = 1; k < steps.count; k++) {
        if (steps.readBy(k) === steps.readBy(k - 1)) continue;
        const line = steps.lineAt(k - 1);
        said.push(
            readWords(lines[line - 1].trim(), line, textBetween(input.bytes, steps.readBy(k - 1), steps.readBy(k))),
        );
    }
    return said;
}

describe('standard input, program by program', { skip: skipUnlessBuilt }, () => {
    before(async () => {
        await siteCompiler();
    });

    for (const c of CASES) {
        test(c.name, async () => {
            const ran = await runWith(c.source, c.input, { ended: c.ended });
            assert.equal(ran.run.stdout, c.stdout);
            assert.equal(ran.run.exitCode, c.exitCode);
            assert.equal(ran.input.waits, c.waits !== undefined);
            assert.deepEqual(saidOf(c.source, ran), c.said);
            if (c.waits !== undefined) assert.equal(waitWords(ran.steps.lineAt(ran.steps.count - 1)), c.waits);
        });
    }

    test('a run that waited, run again with a line more, reads the same way up to where it waited, and goes on', async () => {
        const waited = await runWith(TWICE, '');
        const last = waited.steps.count - 1;
        assert.equal(waited.steps.lineAt(last), 7);
        const again = await runWith(TWICE, '21\n', { clock: waited.clock });
        assert.equal(again.run.stdout, 'A number: twice 21 is 42\n');
        for (let k = 0; k <= last; k++) assert.equal(again.steps.lineAt(k), waited.steps.lineAt(k), `step ${k + 1}`);
        assert.equal(again.steps.readBy(last), 0, 'at the step where it waited, nothing is read yet');
        assert.equal(again.steps.readBy(last + 1), 3, 'and the step after it has read "21\\n"');
    });

    test('a program that seeds its numbers from the clock prints the same numbers in each run of an attempt', async () => {
        const source = program([
            '#include <chrono>',
            '#include <cstdlib>',
            '#include <ctime>',
            '#include <iostream>',
            '',
            'int main()',
            '{',
            '    auto now = std::chrono::steady_clock::now().time_since_epoch().count();',
            '    std::srand(static_cast<unsigned>(std::time(nullptr)) ^ static_cast<unsigned>(now));',
            '    std::cout << std::rand() << " " << now << "\\n";',
            '    int n = 0;',
            '    std::cin >> n;',
            '    std::cout << std::rand() + n << "\\n";',
            '    return 0;',
            '}',
        ]);
        const first = await runWith(source, '');
        await setTimeout(1100); // the time of day moves on a second
        const again = await runWith(source, '5\n', { clock: first.clock });
        assert.ok(first.clock.length > 0, 'the program read the clock');
        assert.equal(again.run.stdout.split('\n')[0], first.run.stdout.split('\n')[0]);
        assert.deepEqual(again.clock.slice(0, first.clock.length), first.clock);
    });
});

describe('the clock of an attempt', () => {
    test('reads as the run before read it, then runs on from its last reading, never back', () => {
        const clock = createReplayedClock([
            [1, 5000n],
            [0, 9000n],
            [1, 7000n],
        ]);
        assert.equal(
            clock.clock(1, () => 10n),
            5000n,
        );
        assert.equal(
            clock.clock(0, () => 10n),
            9000n,
        );
        assert.equal(
            clock.clock(1, () => 10n),
            7000n,
        );
        assert.equal(
            clock.clock(1, () => 20n),
            7000n,
            'a monotonic clock that starts again near 0 runs on from 7000',
        );
        assert.equal(
            clock.clock(1, () => 25n),
            7005n,
        );
        assert.equal(
            clock.clock(0, () => 20000n),
            20000n,
            'the time of day, later now, reads as it is',
        );
    });

    test('stops replaying where the program reads another clock than the run before', () => {
        const clock = createReplayedClock([[1, 5000n]]);
        assert.equal(
            clock.clock(0, () => 42n),
            42n,
        );
        assert.equal(
            clock.clock(1, () => 6000n),
            6000n,
        );
    });
});

describe('the input given', () => {
    test("is the box's lines, each with its line end, unless it ends there as it is", () => {
        const text = (bytes) => new TextDecoder().decode(bytes);
        assert.equal(text(givenBytes('21', false)), '21\n');
        assert.equal(text(givenBytes('21\n', false)), '21\n');
        assert.equal(text(givenBytes('', false)), '');
        assert.equal(text(givenBytes('1 2 3', true)), '1 2 3');
        assert.equal(text(givenBytes('', true)), '');
    });
});

describe('the words of a read', () => {
    test('name the reader the line holds, and the text in quotes with its escapes', () => {
        assert.equal(readWords('std::cin >> n;', 9, '21\n'), 'std::cin >> n read "21"');
        assert.equal(readWords('std::cin >> a >> b;', 9, '1 2\n'), 'std::cin >> a >> b read "1 2"');
        assert.equal(
            readWords('if (!std::getline(std::cin, line)) return 1;', 4, 'say "hi"\n'),
            'std::getline(std::cin, line) read "say \\"hi\\""',
        );
        assert.equal(readWords('c = getchar();', 3, '\n'), 'getchar() read "\\n"');
        assert.equal(readWords('x = next();', 12, 'a\tb'), 'line 12 read "a\\tb"');
    });

    test('cut a character of several bytes only at its start', () => {
        const bytes = new TextEncoder().encode('é!');
        assert.equal(textBetween(bytes, 0, 1), '');
        assert.equal(textBetween(bytes, 0, 2), 'é');
        assert.equal(textBetween(bytes, 1, 3), 'é!');
    });
});
