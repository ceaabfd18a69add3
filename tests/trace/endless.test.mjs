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
                { steps: trace.steps.count, capped: trace.capped },
                {
                    steps: 10000,
                    capped: { steps: true, bytes: false },
                },
            );
        });
    }
});
