// Claims about the limits of a run on the site, checked in a real
// browser: a loop that never ends is stopped at 5 s, its trace capped,
// and leaves no thread busy; output and memory without end are stopped;
// no module whose memory may grow past the cap runs; a stack that runs
// out is said to be the program's; and the run is timed in its own
// worker, not by the page's thread.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import { busyThreads } from './busy_threads.mjs';
import {
    ENDLESS_LOOP,
    ENDLESS_RECURSION,
    STOPPED_AT_THE_LIMIT,
    answered,
    assertLessonOutput,
    codeFragment,
    compilerReady,
    edited,
    inItsLoop,
    nextOutcome,
    openLinked,
    openSite,
    pause,
    pictureOf,
    siteTest,
    suite,
    valuesAndBytes,
} from './site_toolkit.mjs';
import { readTrace } from './trace_expected.mjs';

siteTest('Site caps the trace of a loop that never ends at 10,000 steps, and traces the next run whole', async (t) => {
    const tab = await openSite(codeFragment(ENDLESS_LOOP));
    if (!(await compilerReady(t, tab))) return;
    let shown = await nextOutcome(tab, 0);
    assert.equal(shown.state, 'failed');
    assert.match(shown.problem ?? '', STOPPED_AT_THE_LIMIT);
    assertLessonOutput(shown.output, 'what it printed before the loop');
    const capped = await tab.evaluate(readTrace, [9999], false);
    assert.deepEqual(
        { steps: capped.steps, capped: capped.capped, line: capped.states[9999].line },
        { steps: 10000, capped: { steps: true, bytes: false }, line: 50 },
    );

    await tab.click('#reset');
    shown = await nextOutcome(tab, shown.runs);
    assert.equal(shown.state, 'drawn', `the lesson runs next: ${shown.problem}`);
    const next = await tab.evaluate(readTrace, [], false);
    assert.deepEqual({ steps: next.steps, capped: next.capped }, { steps: 43, capped: { steps: false, bytes: false } });
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// WebKitGTK does not end a worker that is inside WebAssembly: the run
// worker's hooks end the program themselves, half a second after its time
// (SELF_STOP_MS). Seen from outside the browser: while the loop runs, one
// of its threads is busy at every look; a second after the run was
// stopped, none is.
siteTest('Site leaves no thread busy once a loop that never ends is stopped', async (t) => {
    const tab = await openSite(codeFragment(ENDLESS_LOOP));
    if (!(await compilerReady(t, tab))) return;
    let runs = 0;
    let whileRunning = [];
    // On a busy machine the run's 5 s can pass while the case waits to see
    // the loop begin, and end the run before the look at its threads does:
    // such a look tells nothing, and the loop is run again.
    for (let attempt = 1; attempt <= 3; attempt += 1) {
        if (attempt > 1) await tab.click('#run');
        await inItsLoop(tab);
        // A few looks: on two busy cores each took half a second.
        const looking = Date.now();
        whileRunning = await busyThreads(suite.engine.processes(), { looks: 4 });
        const looked = Date.now() - looking;
        const lookedInTime = await answered(
            tab.evaluate(() => document.documentElement.dataset.state === 'running'),
            'reading whether the loop still runs',
        );
        const shown = await nextOutcome(tab, runs);
        assert.match(shown.problem ?? '', STOPPED_AT_THE_LIMIT);
        runs = shown.runs;
        if (whileRunning.length > 0 || lookedInTime) break;
        t.diagnostic(`try ${attempt}: the run ended before the look at its threads did, ${looked} ms long`);
    }
    await pause(1000);
    const afterwards = await busyThreads(suite.engine.processes());
    assert.deepEqual(
        { whileRunning: whileRunning.length > 0, afterwards },
        { whileRunning: true, afterwards: [] },
        `busy while the loop ran: ${whileRunning.join(', ')}`,
    );
    await tab.click('#reset');
    const next = await nextOutcome(tab, runs);
    assert.equal(next.state, 'drawn', `the lesson runs next: ${next.problem}`);
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// Programs that reach a limit of the run, each opened by a link: what the
// page says, and what it shows of the output.
const LIMITED = [
    {
        what: 'a loop that never ends',
        source: edited(
            '    return 0;\n}',
            '    volatile bool forever = true;\n    while (forever) {\n    }\n    return 0;\n}',
        ),
        problem: STOPPED_AT_THE_LIMIT,
        output: (output) => assertLessonOutput(output, 'what it printed before the loop'),
    },
    {
        what: 'output without end',
        source: edited(
            '    return 0;\n}',
            // 1 KiB a round, so that even a slow engine on a busy machine
            // passes 1 MiB well within the run's 5 s.
            '    for (;;) {\n        std::cout.width(1023);\n        std::cout << 0 << "\\n";\n    }\n    return 0;\n}',
        ),
        problem: 'The program wrote more than 1 MiB, so it was stopped there, and its output is cut at that point.',
        output: (output) => {
            assert.equal(output.length, 1048576, 'the output is cut at 1 MiB');
            assert.ok(output.startsWith('Working With Arrays Part 2\n'), 'the output from its start');
        },
    },
    {
        what: 'memory taken without end',
        source: edited(
            '    return 0;\n}',
            '    for (;;) {\n        static_cast<void>(new char[1 << 20]);\n    }\n    return 0;\n}',
        ),
        // The allocation that finds no more memory throws std::bad_alloc,
        // which, with no exceptions, ends the program: the library says so
        // on standard error, and the page in words.
        problem:
            'The program stopped: the C++ library threw std::bad_alloc, which means more memory was asked for ' +
            'than the 64 MiB a run may have. This build has no exceptions, so nothing can catch it, and the ' +
            'program ends there.',
        output: (output) => assertLessonOutput(output, 'what it printed before'),
    },
];

for (const limited of LIMITED) {
    siteTest(`Site stops ${limited.what} at the limit of its run, says so, and runs the next program`, async (t) => {
        const tab = await openSite(codeFragment(limited.source));
        if (!(await compilerReady(t, tab))) return;
        let shown = await nextOutcome(tab, 0);
        // Where the compile failed, its message says why.
        const why = `${shown.problem}${shown.compilerMessage ? ` The compiler's message: ${shown.compilerMessage}` : ''}`;
        if (limited.problem instanceof RegExp) assert.match(shown.problem ?? '', limited.problem, why);
        else assert.equal(shown.problem, limited.problem, why);
        assert.equal(shown.state, 'failed');
        assert.equal(shown.traceShown, true, 'its steps, up to where it stopped, are there to step through');
        limited.output(shown.output);

        await tab.click('#reset');
        shown = await nextOutcome(tab, shown.runs);
        assert.equal(shown.state, 'drawn', `the lesson runs next: ${shown.problem}`);
        assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
        assert.deepEqual(tab.errors, [], 'no error on the console');
    });
}

// Modules made here byte by byte, which no compiler of the site would
// make: their memory has no maximum, or one over the 64 MiB a run may
// have. Each exports its memory and an empty _start.
const wasm = (memory) => [
    0x00,
    0x61,
    0x73,
    0x6d,
    0x01,
    0x00,
    0x00,
    0x00,
    0x01,
    0x04,
    0x01,
    0x60,
    0x00,
    0x00,
    0x03,
    0x02,
    0x01,
    0x00,
    0x05,
    memory.length,
    ...memory,
    0x07,
    0x13,
    0x02,
    0x06,
    ...Buffer.from('memory'),
    0x02,
    0x00,
    0x06,
    ...Buffer.from('_start'),
    0x00,
    0x00,
    0x0a,
    0x04,
    0x01,
    0x02,
    0x00,
    0x0b,
];
const UNCAPPED = [
    {
        module: wasm([0x01, 0x00, 0x01]),
        reason: 'the module sets no maximum on its memory, so it could take all there is',
    },
    {
        module: wasm([0x01, 0x01, 0x01, 0x80, 0x10]),
        reason: "the module's memory may grow to 128 MiB, more than the 64 MiB a run may have",
    },
];

siteTest('Site runs no module whose memory may grow past the cap', async () => {
    const tab = await openSite();
    await nextOutcome(tab, 0);
    for (const { module, reason } of UNCAPPED) {
        const outcome = await answered(
            tab.evaluate(async (bytes) => {
                const { runInWorker } = await import(new URL('site/runner.js', document.baseURI).href);
                return runInWorker(new Uint8Array(bytes).buffer).outcome;
            }, module),
            'running a module',
        );
        assert.deepEqual(outcome, { kind: 'refused', reason });
    }
});

siteTest("Site says a stack that runs out is the program's: a function that calls itself without end", async (t) => {
    const { tab, shown } = await openLinked(t, ENDLESS_RECURSION);
    if (shown === null) return;
    assert.equal(shown.state, 'failed');
    assert.match(
        shown.problem ?? '',
        /^The program's calls went deeper than the browser's stack allows, so it was stopped \(.+\): a function that calls itself without end, or too deeply, does this\.$/,
    );
    assertLessonOutput(shown.output, 'what it printed before');

    await tab.click('#reset');
    const next = await nextOutcome(tab, shown.runs);
    assert.equal(next.state, 'drawn', `the lesson runs next: ${next.problem}`);
    assert.deepEqual(tab.errors, [], 'no error on the console');
    await tab.close();
});

// The page's thread kept busy for 8 s, past the 5 s limit, while the
// lesson's run (a few milliseconds) goes on in its worker: the run is
// timed there, so it has finished, not been stopped.
siteTest('Site times a run in its own worker: a page busy past the limit does not stop a quick program', async () => {
    const tab = await openSite();
    await nextOutcome(tab, 0);
    const outcome = await answered(
        tab.evaluate(async (busyMs) => {
            const { runInWorker } = await import(new URL('site/runner.js', document.baseURI).href);
            const { loadModule } = await import(new URL('run_section/programs.js', document.baseURI).href);
            const bytes = await loadModule('lesson');
            const { outcome: running } = runInWorker(bytes.slice().buffer);
            const until = performance.now() + busyMs;
            while (performance.now() < until) {
                // The page's own thread, busy.
            }
            const { kind, run } = await running;
            return { kind, exitCode: run?.exitCode ?? null, stoppedAfter: run?.stoppedAfter ?? null };
        }, 8000),
        'running the lesson behind a busy page',
        60000,
    );
    assert.deepEqual(outcome, { kind: 'finished', exitCode: 0, stoppedAfter: null });
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// Each run has workers of its own, and they are started while the page
// waits, once the run before has ended: a Run takes that pair and starts
// none itself, and the next pair is started as it ends.
siteTest("Site starts a run's workers before the Run: each run takes the pair started after the last", async () => {
    const tab = await openSite();
    await nextOutcome(tab, 0);
    const started = await answered(
        tab.evaluate(async () => {
            const { runInWorker } = await import(new URL('site/runner.js', document.baseURI).href);
            const { loadModule } = await import(new URL('run_section/programs.js', document.baseURI).href);
            const made = [];
            const Original = window.Worker;
            window.Worker = class extends Original {
                constructor(url, options) {
                    super(url, options);
                    made.push(options?.name ?? '');
                }
            };
            const bytes = await loadModule('lesson');
            const { outcome } = runInWorker(bytes.slice().buffer);
            const byTheRun = made.length;
            const { kind } = await outcome;
            await new Promise((resolve) => setTimeout(resolve, 100));
            window.Worker = Original;
            return { kind, byTheRun, afterIt: made };
        }),
        'running the lesson',
        60000,
    );
    assert.deepEqual(started, {
        kind: 'finished',
        byTheRun: 0,
        afterIt: ['array-demo-program', 'array-demo-supervisor'],
    });
    assert.deepEqual(tab.errors, [], 'no error on the console');
});
