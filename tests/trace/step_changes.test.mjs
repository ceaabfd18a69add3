// A step recorded by what changed since the step before (web/trace/
// write_epochs.js): programs that run in a moment untraced, whose every
// step once read every frame again inside the program's own time, get
// their whole trace under the page's own limits and are never told they
// may never end; and programs that would catch a variable taken from the
// step before where it had changed: written through a pointer from
// another frame, read into by std::cin and by the host itself (read()),
// and a frame entered again at the same address.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { compileForTrace } from '../../web/compile/compile_debug.js';
import { OUTPUT_LIMIT, SELF_STOP_MS, TRACE_SELF_STOP_MS } from '../../web/run/limits.js';
import { runFailure } from '../../web/run/run_failure.js';
import { createStandardInput } from '../../web/run/standard_input.js';
import { stepModel } from '../../web/step_view/model.js';
import { stepLines, variableLine } from '../../web/step_view/words.js';
import { prepareTrace } from '../../web/trace/prepare.js';
import { runTraced } from '../../web/trace/run.js';
import { readTrace } from '../../web/trace/step_state.js';
import { siteCompiler, skipUnlessBuilt } from './trace_setup.mjs';
import { DEEP_KIB_FRAMES, FRAMES_THEN_LOOP, LONG_LOOP, MANY_LOCALS } from './unusual_programs.mjs';

async function prepared(source) {
    const { runClang } = await siteCompiler();
    const built = await compileForTrace(runClang, source);
    assert.ok(built.ok, built.diagnostics);
    return prepareTrace(built.module, { source });
}

// A traced run under the page's own limits (web/workers/run/program.js's).
const tracedRun = (tables, input = '') =>
    runTraced(tables, {
        outputLimit: OUTPUT_LIMIT,
        stopAfterMs: SELF_STOP_MS,
        stopAllAfterMs: TRACE_SELF_STOP_MS,
        wasi: { input: createStandardInput(input, { ended: true }) },
    });

// How a run ended, and how far its trace went.
const ending = ({ run, trace }) => ({
    stdout: run.stdout,
    exitCode: run.exitCode,
    failure: runFailure(run),
    steps: trace.steps.count,
    capped: trace.capped,
});

const lastLines = (trace) => {
    const reader = readTrace(trace);
    return stepLines(stepModel(reader, reader.count - 1));
};

describe('programs that run in a moment, traced under the page limits', { skip: skipUnlessBuilt }, () => {
    const table = [
        {
            name: '200 recursive frames of 4 KiB, then a loop of 3,000 rounds under them',
            source: FRAMES_THEN_LOOP,
            ending: {
                stdout: '4508400\n',
                exitCode: 0,
                failure: '',
                steps: 7010,
                capped: { steps: false, bytes: false },
            },
            last: [
                'Step 7,010 of 7,010, line 20.',
                'In main, at line 20, the innermost frame:',
                'no variables in scope',
            ],
        },
        {
            name: '4,000 locals in main',
            source: MANY_LOCALS,
            ending: { stdout: '', exitCode: 0, failure: '', steps: 4002, capped: { steps: false, bytes: false } },
            last: [
                'Step 4,002 of 4,002, line 4003.',
                'In main, at line 4003, the innermost frame:',
                'v0 (int) = 0',
                'v1 (int) = 1',
                'v2 (int) = 2',
            ],
        },
        {
            name: 'a loop of 300 million rounds, past the cap on steps',
            source: LONG_LOOP,
            ending: {
                stdout: '44999999850000000\n',
                exitCode: 0,
                failure: '',
                steps: 10000,
                capped: { steps: true, bytes: false },
            },
            last: [
                'Step 10,000 of 10,000, line 7.',
                'Read since the step before: k.',
                'In main, at line 7, the innermost frame:',
                'sum (long long) = 12487503',
                'k (int) = 4998',
            ],
        },
        {
            name: 'a recursion of 1 KiB frames, 1,000 deep',
            source: DEEP_KIB_FRAMES,
            ending: {
                stdout: '49500\n',
                exitCode: 0,
                failure: '',
                steps: 5008,
                capped: { steps: false, bytes: false },
            },
            last: [
                'Step 5,008 of 5,008, line 16.',
                'In main, at line 16, the innermost frame:',
                'no variables in scope',
            ],
        },
    ];
    for (const { name, source, ending: ended, last } of table) {
        test(`${name}: its trace whole, and not called endless`, async () => {
            const result = await tracedRun(await prepared(source));
            assert.deepEqual(ending(result), ended);
            assert.deepEqual(lastLines(result.trace).slice(0, last.length), last);
        });
    }
});

// A variable written through a pointer by the function it was passed to.
const THROUGH_POINTER = `void set(int* p, int v)
{
    *p = v;
    *p = v + 1;
}

int main()
{
    int x = 0;
    set(&x, 5);
    set(&x, 7);
    return x - 8;
}
`;

// read()'s bytes are written by the host straight into the buffer, with
// no store of the program's (the buffer on 64 bytes of its own, apart
// from the library's frame below it, which read() writes); std::cin's go
// through the library's code.
const READ_INTO_BUFFERS = `#include <iostream>
#include <unistd.h>

int main()
{
    alignas(64) char head[64] = {};
    read(0, head, 64);
    read(0, head + 1, 63);
    char word[8] = {};
    std::cin >> word;
    std::cout << head << "|" << word << "\\n";
    return 0;
}
`;

// The second call's frame lies where the first one's did.
const ENTERED_AGAIN = `int make(int seed)
{
    int local = seed * 10;
    return local;
}

int main()
{
    int a = make(1);
    int b = make(2);
    return a + b - 30;
}
`;

// One line's hooks, merged into one step each time round.
const ONE_LINE_LOOP = `int main()
{
    int sum = 0;
    for (int k = 0; k < 4; k++) sum += k;
    return sum - 6;
}
`;

// Each step's line with what `say(model, state)` says of it, for the steps
// it says something of.
function said(trace, say) {
    const reader = readTrace(trace);
    const found = [];
    for (let k = 0; k < reader.count; k++) {
        const model = stepModel(reader, k);
        const words = say(model, reader.state(k));
        if (words !== null) found.push(`${model.line}: ${words}`);
    }
    return found;
}

// The line said of the variable `name` in the innermost frame of `fn`
// that `model` shows, or null.
function lineOf(model, fn, name) {
    const frame = model.frames.find((each) => each.name === fn);
    const variable = frame?.variables.find((each) => each.name === name);
    return variable === undefined ? null : variableLine(variable);
}

// main's `name`, bytes `from` to `to` of it as text, as the state holds them.
function textOf(state, name, from, to) {
    const variable = state.frames.at(-1).variables.find((each) => each.name === name);
    if (!variable.set) return `${name} not yet set`;
    return `${name}[${from}..${to - 1}] "${String.fromCharCode(...variable.bytes.subarray(from, to)).replace(/\0/g, '.')}"`;
}

describe('variables changed where no step of theirs changed them', { skip: skipUnlessBuilt }, () => {
    const table = [
        {
            name: "main's x, written by set through its pointer",
            source: THROUGH_POINTER,
            say: (model) => lineOf(model, 'main', 'x'),
            said: [
                '8: x (int) = not yet set',
                '9: x (int) = not yet set',
                '10: x (int) = 0',
                '2: x (int) = 0',
                '3: x (int) = 0',
                '4: x (int) = 5',
                '5: x (int) = 6',
                '11: x (int) = 6',
                '2: x (int) = 6',
                '3: x (int) = 6',
                '4: x (int) = 7',
                '5: x (int) = 8',
                '12: x (int) = 8',
            ],
        },
        {
            name: 'buffers read into by read(), by the host itself, and by std::cin',
            source: READ_INTO_BUFFERS,
            input: 'ab hello\n',
            say: (model, state) => `${textOf(state, 'head', 0, 3)}, ${textOf(state, 'word', 0, 6)}`,
            said: [
                '5: head not yet set, word not yet set',
                '6: head not yet set, word not yet set',
                '7: head[0..2] "...", word not yet set',
                '8: head[0..2] "a..", word not yet set',
                '9: head[0..2] "ab.", word not yet set',
                '10: head[0..2] "ab.", word[0..5] "......"',
                '11: head[0..2] "ab.", word[0..5] "hello."',
                '12: head[0..2] "ab.", word[0..5] "hello."',
            ],
        },
        {
            name: "make's local, in a frame entered again where the first call's lay",
            source: ENTERED_AGAIN,
            say: (model) => (model.frames[0].name === 'make' ? lineOf(model, 'make', 'local') : null),
            said: [
                '2: local (int) = not yet set',
                '3: local (int) = not yet set',
                '4: local (int) = 10',
                '2: local (int) = not yet set',
                '3: local (int) = not yet set',
                '4: local (int) = 20',
            ],
        },
        {
            name: "sum, on a loop's one line",
            source: ONE_LINE_LOOP,
            say: (model) => lineOf(model, 'main', 'sum'),
            said: [
                '2: sum (int) = not yet set',
                '3: sum (int) = not yet set',
                '4: sum (int) = 0',
                '4: sum (int) = 0',
                '4: sum (int) = 1',
                '4: sum (int) = 3',
                '4: sum (int) = 6',
                '5: sum (int) = 6',
            ],
        },
    ];
    for (const { name, source, input = '', say, said: expected } of table) {
        describe(name, () => {
            let tables;
            let result;
            before(async () => {
                tables = await prepared(source);
                result = await tracedRun(tables, input);
            });

            test('each step shows it as it is', () => {
                assert.equal(tables.writesSeen, true);
                assert.deepEqual(said(result.trace, say), expected);
            });

            test('each step is as a recording that reads every variable at every step has it', async () => {
                const whole = await tracedRun({ ...tables, writesSeen: false }, input);
                const [by, read] = [readTrace(result.trace), readTrace(whole.trace)];
                assert.equal(by.count, read.count);
                for (let k = 0; k < by.count; k++) assert.deepEqual(by.state(k), read.state(k), `step ${k}`);
            });
        });
    }
});
