// A loop that never ends: its trace is told when the cap on steps is
// reached, crosses to another thread whole (it is plain data), and reads
// back there, while the program is stopped from outside. And, where
// nothing outside can stop it (WebKit does not end a worker that is inside
// WebAssembly), it ends itself from its own hooks once its time is up.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { URL } from 'node:url';
import { Worker } from 'node:worker_threads';

import { compileForTrace } from '../../web/compile/compile_debug.js';
import { prepareTrace } from '../../web/trace/prepare.js';
import { runTraced } from '../../web/trace/run.js';
import { runFailure } from '../../web/run/run_failure.js';
import { readTrace } from '../../web/trace/step_state.js';
import { int32s, siteCompiler, skipUnlessBuilt } from './trace_setup.mjs';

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
const DEEP = `#include <iostream>

int dive(int n)
{
    char room[1024];
    room[0] = static_cast<char>(n % 100);
    if (n == 0) {
        return 0;
    }
    return dive(n - 1) + room[0];
}

int main()
{
    std::cout << dive(200) << "\\n";
    return 0;
}
`;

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
