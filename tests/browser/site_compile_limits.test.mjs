// Claims about the limits of a compile on the site, checked in a real
// browser: a compile that does not end is stopped at its time limit; Stop
// ends a compile and a run; Reset ends a compile without waiting behind
// it; the compiler's messages are bounded; and a compiler that runs out
// of its own stack says so.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import {
    ENDLESS_LOOP,
    answered,
    codeFragment,
    compilerReady,
    inItsLoop,
    nextOutcome,
    openLinkHere,
    openSite,
    pastItsCap,
    pause,
    pictureOf,
    readSite,
    siteTest,
    suite,
    valuesAndBytes,
    waitFor,
} from './site_toolkit.mjs';
import { assertAccessible } from './suite.mjs';

// A compile can always be stopped (web/site/compiler_client.js): at its
// time limit, by Stop, and by whatever the learner does next; and the
// compiler's messages are bounded (web/compile/limits.js).

// Keeps the site's Clang at work, at a steady memory: `tens` ten
// constant expressions of 60,000 loop steps each, one after another
// (0.18-0.23 s each in Chromium, Firefox and WebKitGTK here).
// WebKitGTK's terminate() does not stop a worker inside WebAssembly: the
// compile goes on to its end, taking a core, so the compiles that the
// cases stop themselves are no longer than they need to be.
const busyCompile = (tens) =>
    'constexpr long spin(long n) {\n' +
    '    long s = 0;\n' +
    '    for (long i = 0; i < n; ++i) s += i;\n' +
    '    return s;\n' +
    '}\n' +
    '#define A static_assert(spin(60000) > 0, "");\n' +
    '#define B A A A A A A A A A A\n' +
    `${'B '.repeat(tens)}\n` +
    'int main() { return 0; }\n';
// 80 s of work, and more on a loaded machine: past the limit, which a
// loaded machine lengthens, but to a minute at most.
const ENDLESS_COMPILE = busyCompile(40);
// 20 s, for the cases that stop it themselves within seconds.
const LONG_COMPILE = busyCompile(10);

// The limit is 10 s, or ten times the worker's warm-up where that is
// longer, to a minute at most (web/compile/limits.js): more on a
// machine under load.
const TIME_LIMIT_PROBLEM = new RegExp(
    '^The compile was stopped after (\\d+(?:\\.\\d)?) s without ending, so there is no run to show and no ' +
        'picture\\. Something in the program keeps the compiler at work, such as a deep recursion of templates or ' +
        'a constant expression worked out over and over: change it, and run it again\\.$',
);

// Opens the program a link carries, as pasted into this tab's address bar.
const stopShown = (tab) =>
    answered(
        tab.evaluate(() => document.getElementById('stop').checkVisibility({ visibilityProperty: true })),
        'reading Stop',
    );

// Where the buttons above the editor stand on the page, in CSS pixels.
const buttonPlaces = (tab) =>
    answered(
        tab.evaluate(() =>
            ['run', 'stop', 'reset', 'copy-link'].map((id) => {
                const { left, top, width, height } = document.getElementById(id).getBoundingClientRect();
                return { id, left: left + window.scrollX, top: top + window.scrollY, width, height };
            }),
        ),
        'reading where the buttons stand',
    );

// The compiler's files the server was asked for more than once: its
// bundle, its modules and its library.
function fetchedAgain(requests) {
    const files = requests.filter((path) => /^\/clang\//.test(path));
    return files.filter((path, i) => files.indexOf(path) !== i);
}

// A compile after one was ended waits for a new compiler's worker to load
// and warm up. In WebKitGTK the ended worker goes on with its compile
// beside the new one (terminate() does not stop WebAssembly): on two cores
// running four cases at once, that wait passed a minute.
const AFTER_A_RESTART_MS = 180000;

// Reset, then the lesson drawn from a compile here: the next Run works.
async function resetRuns(tab, runs, ms = undefined) {
    await tab.click('#reset');
    const shown = await nextOutcome(tab, runs, ms);
    assert.equal(shown.state, 'drawn', `the lesson runs next: ${shown.problem}`);
    assert.match(shown.runState, /compiled here/);
    assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
    return shown;
}

siteTest('Site stops a compile that does not end at its time limit, says so, and runs the next', async (t) => {
    const asked = suite.server.requests.length;
    const tab = await openSite(codeFragment(ENDLESS_COMPILE));
    if (!(await compilerReady(t, tab))) return;
    const readyAt = Date.now();
    let shown = await nextOutcome(tab, 0, 200000);
    const took = Date.now() - readyAt;
    const limit = Number(TIME_LIMIT_PROBLEM.exec(shown.problem ?? '')?.[1]);
    assert.match(shown.problem ?? '', TIME_LIMIT_PROBLEM);
    assert.ok(limit >= 10, `a limit of ${limit} s`);
    t.diagnostic(`the compile was stopped at its limit of ${limit} s`);
    assert.equal(shown.state, 'not-compiled');
    assert.equal(shown.compilerMessage, null, 'no message: the compiler had said nothing');
    assert.equal(shown.traceShown, false, 'no picture');
    // The compile is sent as the compiler is ready, and runs to the limit.
    assert.ok(took > limit * 1000 - 1000, `stopped ${took} ms after the compiler was ready: before its limit`);
    assert.equal(await stopShown(tab), false, 'no Stop once nothing is going');

    shown = await resetRuns(tab, shown.runs, AFTER_A_RESTART_MS);
    await tab.click('#run');
    await resetRuns(tab, (await nextOutcome(tab, shown.runs)).runs);
    // The new worker came from what the page held of the compiler.
    assert.deepEqual(fetchedAgain(suite.server.requests.slice(asked)), [], 'nothing of the compiler fetched again');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

siteTest('Site stops a compile and a run at Stop, which the keyboard reaches, and runs the next', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    let shown = await nextOutcome(tab, 0);
    assert.equal(await stopShown(tab), false, 'no Stop while nothing is going');
    const idlePlaces = await buttonPlaces(tab);

    // A compile: Stop stands beside Run, in the place it kept, so that no
    // button moves under a pointer; the audit finds nothing, and Tab from
    // Run reaches it.
    await openLinkHere(tab, LONG_COMPILE);
    await waitFor(tab, 'the compile to start', () => document.documentElement.dataset.state === 'compiling');
    assert.equal(await stopShown(tab), true, 'Stop shows while compiling');
    assert.deepEqual(await buttonPlaces(tab), idlePlaces, 'the buttons stand where they stood');
    await assertAccessible(tab, 'while compiling, Stop shown');
    assert.equal((await readSite(tab)).state, 'compiling', 'still compiling after the audit');
    await answered(
        tab.evaluate(() => document.getElementById('run').focus()),
        'focusing Run',
    );
    await tab.press('Tab');
    assert.equal((await readSite(tab)).focus, 'stop', 'Tab from Run reaches Stop');
    await tab.press('Enter');
    shown = await nextOutcome(tab, shown.runs);
    assert.equal(
        shown.problem,
        'You stopped the compile, so there is no run to show and no picture. Run compiles the source again.',
    );
    assert.equal(shown.state, 'not-compiled');
    assert.equal(await stopShown(tab), false, 'Stop goes once nothing is going');
    assert.deepEqual(await buttonPlaces(tab), idlePlaces, 'and the buttons stay where they stood');
    assert.equal(shown.focus, 'run', 'and the focus, left on nothing, goes to Run');

    // A run that never ends: Stop ends it before its 5 s, and what it
    // printed stays, with its trace, which its cap handed on
    // (site_run_section.test.mjs says what the picture then shows).
    await openLinkHere(tab, ENDLESS_LOOP);
    await inItsLoop(tab, AFTER_A_RESTART_MS);
    await pastItsCap(tab);
    assert.equal(await stopShown(tab), true, 'Stop shows while running');
    await tab.click('#stop');
    shown = await nextOutcome(tab, shown.runs);
    assert.equal(shown.problem, 'You stopped the program before it ended.');
    assert.equal(shown.state, 'failed');
    assert.equal(shown.traceShown, true, 'its picture, from the trace recorded up to its cap');
    assert.ok(shown.output.startsWith('Working With Arrays Part 2\n'), 'what it printed stays');

    await resetRuns(tab, shown.runs);
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

siteTest('Site ends a compile at Reset, without waiting behind it', async (t) => {
    const asked = suite.server.requests.length;
    const workersAskedFor = () => suite.server.requests.filter((path) => path.endsWith('/compile_worker.js')).length;
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    let shown = await nextOutcome(tab, 0);
    // The compiler is ready, so the compile is sent to it at once.
    await openLinkHere(tab, LONG_COMPILE);
    await waitFor(tab, 'the compile to start', () => document.documentElement.dataset.state === 'compiling');
    const before = workersAskedFor();
    const clicked = Date.now();
    await tab.click('#reset');
    // Reset ends the compile, and its worker: a new one is asked for
    // before the compile's limit, 10 s at the least, could have ended it.
    while (workersAskedFor() === before) {
        const waited = Date.now() - clicked;
        assert.ok(waited < 10000, `no new compile worker ${waited} ms after Reset: Reset waits behind the compile`);
        await pause(50);
    }
    const restarted = Date.now() - clicked;
    shown = await nextOutcome(tab, shown.runs, AFTER_A_RESTART_MS);
    const took = Date.now() - clicked;
    assert.equal(shown.state, 'drawn', `the lesson runs next: ${shown.problem}`);
    assert.match(shown.runState, /compiled here/);
    assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
    t.diagnostic(
        `Reset during a compile: a new worker asked for after ${restarted} ms, the lesson drawn after ${took} ms`,
    );

    await tab.click('#run');
    const next = await nextOutcome(tab, shown.runs);
    assert.equal(next.state, 'drawn', `the next Run: ${next.problem}`);
    assert.deepEqual(fetchedAgain(suite.server.requests.slice(asked)), [], 'nothing of the compiler fetched again');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// `count` thousand warnings, each with the notes of its macros: 15 lines
// and 650 bytes the thousand.
const warningFlood = (count, after = '') =>
    '#define W { int unused; }\n' +
    '#define W10 W W W W W W W W W W\n' +
    '#define W100 W10 W10 W10 W10 W10 W10 W10 W10 W10 W10\n' +
    '#define W1000 W100 W100 W100 W100 W100 W100 W100 W100 W100 W100\n' +
    'int main() {\n' +
    '    W1000\n'.repeat(count) +
    after +
    '    return 0;\n' +
    '}\n';

const cutNote = (tab) =>
    answered(
        tab.evaluate(() => {
            const note = document.getElementById('compiler-cut');
            return note?.checkVisibility() ? note.textContent : null;
        }),
        'reading the cut',
    );

siteTest("Site shows the compiler's first 200 lines, says how much more there was, and stops a flood", async (t) => {
    // 15,000 lines of warnings, then an error that lies past what is shown.
    const tab = await openSite(codeFragment(warningFlood(1, '    int late = ;\n')));
    if (!(await compilerReady(t, tab))) return;
    let shown = await nextOutcome(tab, 0);
    assert.equal(shown.state, 'not-compiled', shown.problem ?? '');
    assert.match(shown.problem, /^The compiler refused the program/);
    const lines = shown.compilerMessage.replace(/\n$/, '').split('\n');
    assert.equal(lines.length, 200, 'its first 200 lines');
    assert.equal(lines[0], "main.cpp:6:5: warning: unused variable 'unused' [-Wunused-variable]");
    assert.match(
        await cutNote(tab),
        /^The compiler's message is cut here\. Shown are the first 200 lines \(\d+\.\d KiB\) of 15,00\d lines \(\d+\.\d KiB\): 14,80\d more are left out, and the editor marks only the lines named in what is shown\.$/,
    );
    assert.deepEqual(shown.errorSource, [], 'the error lies past what is shown, and its line is not marked');

    // 100,000 warnings, 65 MB: the compiler is stopped at 1 MiB, in moments.
    const started = Date.now();
    await openLinkHere(tab, warningFlood(100));
    shown = await nextOutcome(tab, shown.runs);
    const took = Date.now() - started;
    assert.equal(
        shown.problem,
        'The compiler printed so much that it was stopped, so there is no run to show and no picture: the first ' +
            'of its messages are below.',
    );
    assert.equal(shown.compilerMessage.replace(/\n$/, '').split('\n').length, 200);
    assert.match(
        await cutNote(tab),
        /^The compiler printed more than 1\.0 MiB of messages, so it was stopped there\. Shown are the first 200 lines \(\d+\.\d KiB\) of the 2\d,\d{3} lines it had printed by then; the rest are left out, and the editor marks only the lines named in what is shown\.$/,
    );
    t.diagnostic(`a flood of 65 MB of warnings: stopped after ${took} ms`);

    shown = await resetRuns(tab, shown.runs);
    assert.equal(await cutNote(tab), null, 'nothing is said of a cut once the message is gone');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

siteTest('Site says when the compiler runs out of its own stack, and to try a smaller depth', async (t) => {
    // A sum 20,000 terms long, nested as deep: past the compiler's stack in
    // every engine here, well within Clang's own limits.
    const tab = await openSite(codeFragment(`int main() { return ${Array(20000).fill('1').join(' + ')}; }\n`));
    if (!(await compilerReady(t, tab))) return;
    const shown = await nextOutcome(tab, 0);
    assert.equal(
        shown.problem,
        'The compiler ran out of its own stack on this program, so there is no run to show and no picture. That ' +
            'is a limit of the compiler in this browser, not of your program: nesting this deep (templates within ' +
            'templates, expressions within expressions) needs more stack than the browser gives it. Try a smaller ' +
            'depth.',
    );
    assert.equal(shown.state, 'not-compiled');
    assert.match(
        shown.compilerMessage,
        /^the compiler crashed: (RangeError: Maximum call stack size exceeded\.?|InternalError: too much recursion)\n$/,
    );
    await resetRuns(tab, shown.runs, AFTER_A_RESTART_MS);
    assert.deepEqual(tab.errors, [], 'no error on the console');
});
