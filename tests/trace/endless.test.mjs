// A loop that never ends: its trace is told when the cap on steps is
// reached, crosses to another thread whole (it is plain data), and reads
// back there, while the program is stopped from outside. And, where
// nothing outside can stop it (WebKit does not end a worker that is inside
// WebAssembly), it ends itself from its own hooks once its time is up.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { setTimeout as pause } from 'node:timers/promises';
import { URL } from 'node:url';
import { Worker } from 'node:worker_threads';

import { compileForTrace } from '../../web/compile/compile_debug.js';
import { prepareTrace } from '../../web/trace/prepare.js';
import { runTraced } from '../../web/trace/run.js';
import { runFailure } from '../../web/run/run_failure.js';
import { readTrace } from '../../web/trace/step_state.js';
import { joinParts } from '../../web/trace/part_joiner.js';
import { int32s, lesson, siteCompiler, skipUnlessBuilt, twice } from './trace_setup.mjs';
import { DEEP_KIB_FRAMES } from './unusual_programs.mjs';

const ENDLESS = `#include <iostream>

int main()
{
    int k = 0;
    for (;;) {
        k = k + 1;
    }
    std::cout << k << "\\n";
}
`;

describe('a loop that never ends', { skip: skipUnlessBuilt }, () => {
    test('its trace comes at the cap, 10,000 steps, k counting up', async () => {
        const { runClang } = await siteCompiler();
        const built = await compileForTrace(runClang, ENDLESS);
        assert.ok(built.ok, built.diagnostics);
        const prepared = prepareTrace(built.module, { source: ENDLESS });
        const worker = new Worker(new URL('./endless_worker.mjs', import.meta.url), { workerData: { prepared } });
        const trace = await new Promise((resolve, reject) => {
            worker.once('message', resolve);
            worker.once('error', reject);
        });
        await worker.terminate();
        assert.deepEqual(
            { steps: trace.steps.count, capped: trace.capped },
            {
                steps: 10000,
                capped: { steps: true, bytes: false },
            },
        );
        const lines = Array.from(trace.steps.line.slice(0, 6));
        assert.deepEqual(lines, [4, 5, 7, 6, 7, 6]);
        const last = readTrace(trace).state(trace.steps.count - 1);
        const k = last.frames[0].variables.find((variable) => variable.name === 'k');
        assert.ok(int32s(k)[0] > 4000, `k is ${int32s(k)[0]} at the last step`);
    });
});

const ENDLESS_PRINTING = `#include <iostream>

int main()
{
    for (int k = 0;; k = k + 1) {
        if (k < 3) {
            std::cout << "round " << k << std::endl;
        }
    }
}
`;

describe('a loop that never ends, given a time', { skip: skipUnlessBuilt }, () => {
    const table = [
        ['a loop that prints nothing', ENDLESS, ''],
        ['a loop that prints its first rounds', ENDLESS_PRINTING, 'round 0\nround 1\nround 2\n'],
    ];
    for (const [name, source, printed] of table) {
        test(`${name} ends itself after 300 ms, stopped, its output whole and its trace capped`, async () => {
            const { runClang } = await siteCompiler();
            const built = await compileForTrace(runClang, source);
            assert.ok(built.ok, built.diagnostics);
            const { run, trace } = await runTraced(prepareTrace(built.module, { source }), { stopAfterMs: 300 });
            assert.deepEqual(
                { stoppedAfter: run.stoppedAfter, exitCode: run.exitCode, trap: run.trap, stdout: run.stdout },
                { stoppedAfter: 300, exitCode: null, trap: null, stdout: printed },
            );
            assert.deepEqual(
                { steps: trace.steps.count, capped: trace.capped, ended: trace.ended },
                {
                    steps: 10000,
                    capped: { steps: true, bytes: false },
                    ended: false,
                },
            );
        });
    }
});

// A deep program's steps take longer to record than the program takes to
// run them (each once read every frame's variables again; now what was
// written since). The time they take is counted apart from the program's
// own, up to a limit on the whole run.
const DEEP = DEEP_KIB_FRAMES.replace('dive(1000)', 'dive(200)');

// Ten frames deep, then a loop without end at the bottom.
const DEEP_THEN_ENDLESS = DEEP.replace('dive(200)', 'dive(10)').replace(
    '        return 0;\n    }',
    '        for (;;) {\n            room[1] = room[1] + 1;\n        }\n    }',
);

describe('a program whose steps take long to record, given a time', { skip: skipUnlessBuilt }, () => {
    const traced = async (source, limits) => {
        const { runClang } = await siteCompiler();
        const built = await compileForTrace(runClang, source);
        assert.ok(built.ok, built.diagnostics);
        return runTraced(prepareTrace(built.module, { source }), limits);
    };

    test('one that runs in a moment of its own ends, its trace whole, however long recording it takes', async () => {
        const { run, trace } = await traced(DEEP, { stopAfterMs: 200, stopAllAfterMs: 60000 });
        assert.deepEqual(
            { stoppedAfter: run.stoppedAfter, exitCode: run.exitCode, stdout: run.stdout, capped: trace.capped },
            { stoppedAfter: null, exitCode: 0, stdout: '9900\n', capped: { steps: false, bytes: false } },
        );
    });

    test('one that never ends is stopped at its own time, the recording counted apart', async () => {
        const { run } = await traced(DEEP_THEN_ENDLESS, { stopAfterMs: 300, stopAllAfterMs: 60000 });
        assert.deepEqual([run.stoppedAfter, run.recording.capped], [300, false]);
        assert.ok(run.recording.ms > 0, 'the recorder took time of its own');
        assert.ok(run.recording.allMs >= 300 + run.recording.ms - 50, `the run took ${run.recording.allMs} ms in all`);
        assert.match(runFailure(run), /^The program was stopped after 0\.3 s without ending: it may never end\./);
    });

    test('one whose recording takes longer than a whole run may is stopped, and is told so', async () => {
        const { run, trace } = await traced(DEEP_THEN_ENDLESS, { stopAfterMs: 60000, stopAllAfterMs: 50 });
        assert.equal(run.recording.capped, true);
        assert.ok(trace.steps.count > 0, 'its trace as far as it went');
        assert.match(
            runFailure(run),
            /^The program was stopped after \d+(\.\d)? s, the most a run may take with its trace: recording the trace took \d+(\.\d)? s of them, beside the program's own time\./,
        );
    });
});

// Each round a few steps, and a count over a vector of 131,072 ints in
// the library, where no step is recorded: far fewer steps a second than
// the cap, so that what a run stopped from outside keeps is its parts.
const SLOW_ROUNDS = `#include <algorithm>
#include <iostream>
#include <vector>

int main()
{
    std::vector<int> numbers(1 << 17);
    for (int round = 0;; round++) {
        std::cout << "round " << round << "\\n";
        volatile long found = std::count(numbers.begin(), numbers.end(), 1);
    }
}
`;

// Allocations, a release of a block a part had already handed out, a
// call whose one line runs through as it returns, and output.
const HANDED_OUT = `#include <iostream>

int square(int x)
{
    int r = x * x;
    return r;
}

int main()
{
    int* numbers = new int[3];
    for (int i = 0; i < 3; i++) {
        numbers[i] = square(i);
        std::cout << numbers[i] << "\\n";
    }
    delete[] numbers;
    int* more = new int[2];
    more[0] = 7;
    std::cout << more[0] << "\\n";
    delete[] more;
    return 0;
}
`;

// A step as the reader gives it, but for whether a block is never
// released in the whole run: a run stopped at that step has not yet
// released it, which the view says only at the run's own last step.
const asStopped = (state) => ({
    ...state,
    blocks: state.blocks.map((block) => ({ ...block, neverFreed: null })),
});

describe('a run stopped from outside before a cap', { skip: skipUnlessBuilt }, () => {
    test('keeps the steps its parts handed out, to within a part of the moment it was stopped', async () => {
        const { runClang } = await siteCompiler();
        const built = await compileForTrace(runClang, SLOW_ROUNDS);
        assert.ok(built.ok, built.diagnostics);
        const prepared = prepareTrace(built.module, { source: SLOW_ROUNDS });
        const worker = new Worker(new URL('./endless_worker.mjs', import.meta.url), {
            workerData: { prepared, parts: 50 },
        });
        const parts = [];
        let capped = false;
        worker.on('message', (message) => {
            if (message.part) parts.push(message.part);
            else capped = true;
        });
        await pause(600);
        await worker.terminate();
        assert.equal(capped, false, 'no cap handed on the trace');
        const trace = joinParts(parts);
        assert.deepEqual(
            { capped: trace.capped, stopped: trace.stopped, first: Array.from(trace.steps.line.slice(0, 4)) },
            { capped: { steps: false, bytes: false }, stopped: true, first: [6, 7, 8, 9] },
        );
        const reader = readTrace(trace);
        assert.equal(reader.stopped, true);
        const last = reader.state(reader.count - 1);
        const round = int32s(last.frames[0].variables.find((variable) => variable.name === 'round'))[0];
        assert.ok(round > 2, `round is ${round} at the last step`);
    });

    // Each program, how many steps its whole trace has, how many the
    // parts joined at its end hold (all but the latest two), and the
    // releases of blocks parts told after the part that handed them out.
    const table = [
        ['allocations, a release of a block already handed out, a call of one line', () => HANDED_OUT, 27, 25, 2],
        ['the lesson', lesson, 43, 41, 0],
        ["a call into the program's own function, the caller's array changing under it", twice, 18, 16, 0],
    ];
    for (const [what, source, steps, joinedAtEnd, releases] of table) {
        test(`${what}: joined from its parts at any moment, reads back each step as the whole trace does`, async () => {
            const { runClang } = await siteCompiler();
            const built = await compileForTrace(runClang, source());
            assert.ok(built.ok, built.diagnostics);
            const parts = [];
            const { trace } = await runTraced(prepareTrace(built.module, { source: source() }), {
                stopAfterMs: 60000,
                partEveryMs: 0,
                onPart: (part) => parts.push(part),
            });
            const whole = readTrace(trace);
            let joinedSteps = 0;
            for (let taken = 1; taken <= parts.length; taken++) {
                const joined = joinParts(parts.slice(0, taken));
                if (joined === null) continue;
                const reader = readTrace(joined);
                joinedSteps = reader.count;
                for (let k = 0; k < reader.count; k++) {
                    assert.deepEqual(
                        asStopped(reader.state(k)),
                        asStopped(whole.state(k)),
                        `step ${k} of ${reader.count}`,
                    );
                }
            }
            const released = parts.reduce((sum, part) => sum + part.freed.count, 0);
            assert.deepEqual(
                { whole: whole.count, joined: joinedSteps, released },
                { whole: steps, joined: joinedAtEnd, released: releases },
            );
        });
    }
});
