// Claims about the site's page, checked in a real browser against the site
// served on loopback: the lesson runs as it opens; an edit typed into the
// editor compiles with the site's own Clang and runs; the compiler's errors
// show as it printed them, their lines marked and no picture drawn; a run
// is stopped at its limits and the next one runs; a #code= link opens and
// runs its program, and Copy link makes one; nothing comes from elsewhere;
// and the page passes an accessibility audit.
//
// Where the compiler cannot run in an engine, the page says so; the cases
// that need it are then skipped with its words.
//
// The harness is suite.mjs's, the reader of what the page shows
// read_run_markup.mjs's, and each program's expected picture
// programs.mjs's.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { deflateRawSync, inflateRawSync } from 'node:zlib';

import { MAX_FRAGMENT_LENGTH, MAX_SOURCE_BYTES, describeBytes } from '../../web/lesson/source_limit.js';
import { SAVE_DELAY_MS } from '../../web/site/kept_edit.js';
import { hostileLinks } from '../site/hostile_links.mjs';
import { serve } from './engines.mjs';
import { lessonLines, matchLine } from './lesson_expected.mjs';
import { messageLayout, messageNotCutOff } from './message_layout.mjs';
import { EXPERIMENTS, PROGRAMS, tracedValues } from './programs.mjs';
import { lastStep, readMarkup, runMarkup, siteLoadingMarkup, siteMarkup, traceMarkup } from './read_run_markup.mjs';
import { ENGINE, SITE, assertAccessible, browserSuite, programUrl } from './suite.mjs';
import { busyThreads } from './busy_threads.mjs';
import { LESSON_LINES, PAGE_LESSON_STEPS, SITE_LESSON_STEPS, STEPS_LOOKED_AT, readTrace } from './trace_expected.mjs';

// The lesson as the site carries it, in its page.
const LESSON = readFileSync(join(SITE, 'index.html'), 'utf8')
    .match(/<code id="lesson-source">([\s\S]*?)<\/code>/)[1]
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&');

// Each case may wait for the compiler to load, more than once, and for a
// run that is stopped after 5 s; on a machine of two cores running four
// cases at once, WebKit's slowest case takes 100 s.
const suite = browserSuite({ serveRoot: SITE, timeout: 280000 });
const siteTest = suite.test;

// What a run stopped at its time limit says. The supervisor stops it at
// 5 s; on a machine so busy that its word comes late, the program's own
// hooks have ended it half a second later (SELF_STOP_MS), and the page
// says that time instead.
const STOPPED_AT_THE_LIMIT = /^The program was stopped after 5(\.5)? s without ending: it may never end\.$/;

// A link's fragment for `source`, made here by Node's own zlib.
const codeFragment = (source) => `#code=${deflateRawSync(Buffer.from(source, 'utf8')).toString('base64url')}`;

// The lesson with each `from` replaced by its `to`.
function edited(...pairs) {
    let source = LESSON;
    for (let i = 0; i < pairs.length; i += 2) {
        assert.ok(source.includes(pairs[i]), `the lesson holds ${pairs[i]}`);
        source = source.replace(pairs[i], pairs[i + 1]);
    }
    return source;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A page whose own thread is caught in a loop answers nothing: that must
// fail the case, not hang it.
function answered(promise, what, ms = 20000) {
    let timer;
    const late = new Promise((_, reject) => {
        timer = setTimeout(
            () => reject(new Error(`the page did not answer for ${ms / 1000} s (${what}): its thread is busy`)),
            ms,
        );
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// WebKitWebDriver can lose the answer to a script while the page's
// processes are starved of the processor ("unknown error: Could not parse
// script result", seen with a CPU hog on every core during a long compile).
// A poll only reads the page, so a lost answer is asked for again.
const LOST_ANSWER = /Could not parse script result/;

async function waitFor(tab, what, fn, arg = null, ms = 60000) {
    const until = Date.now() + ms;
    for (;;) {
        let value = false;
        try {
            value = await answered(tab.evaluate(fn, arg), what);
        } catch (error) {
            if (!LOST_ANSWER.test(error.message) || Date.now() > until) throw error;
        }
        if (value) return value;
        if (Date.now() > until) assert.fail(`${what}: not within ${ms / 1000} s; ${await whereThePageIs(tab)}`);
        await pause(100);
    }
}

// What the page says of where it is, for a wait that ran out: whether a
// run began at all, what it is waiting on, and what it last said.
async function whereThePageIs(tab) {
    try {
        const { state, runs, compiler, compilerState, runState, problem, edited } = await readSiteHere(tab);
        return `the page shows ${JSON.stringify({ state, runs, compiler, compilerState, runState, problem, edited })}`;
    } catch (error) {
        return `the page could not be read (${error.message})`;
    }
}

// What the page shows, read from its document and the editor's: at the
// run's last step, moved to by the slider, where the output is whole
// (readSite); or at the step it is at (readSiteHere).
const readSite = (tab) => answered(readMarkup(tab, lastStep, runMarkup, siteMarkup, traceMarkup), 'reading the page');
const readSiteHere = (tab) => answered(readMarkup(tab, runMarkup, siteMarkup, traceMarkup), 'reading the page');

// The outcome of the run after the `before`th, once it is there.
async function nextOutcome(tab, before, ms = 90000) {
    await waitFor(
        tab,
        `run ${before + 1} to end`,
        (count) => {
            const { runs = '0', state } = document.documentElement.dataset;
            return Number(runs) > count && ['drawn', 'failed', 'not-compiled', 'unavailable'].includes(state);
        },
        before,
        ms,
    );
    return readSite(tab);
}

// The page once its compiler has loaded, or has said why it cannot.
async function afterCompilerLoad(tab) {
    await waitFor(
        tab,
        'the compiler to load',
        () => document.documentElement.dataset.compiler !== 'loading',
        null,
        180000,
    );
    return readSite(tab);
}

// Whether the compiler loaded; where it cannot run here, the case is
// skipped with the page's own words.
async function compilerReady(t, tab) {
    const shown = await afterCompilerLoad(tab);
    if (shown.compiler === 'ready') return true;
    t.skip(`browser case skipped: the compiler cannot run in ${ENGINE}: ${shown.compilerState}`);
    return false;
}

const openSite = (fragment = '', viewport = undefined) =>
    suite.open(suite.server.url('index.html') + fragment, viewport);

// myArray's boxes, as the trace's picture draws them in main's frame;
// and a program's, as programs.mjs writes them out.
const valuesAndBytes = (shown) =>
    (shown.frames.find((frame) => frame.name === 'main')?.variables ?? [])
        .filter((variable) => variable.name === 'myArray')
        .flatMap((variable) => variable.cells)
        .map(({ value, bytes }) => ({ value, bytes }));
const addressesOf = (shown) =>
    (shown.frames.find((frame) => frame.name === 'main')?.variables ?? [])
        .filter((variable) => variable.name === 'myArray')
        .flatMap((variable) => variable.cells)
        .map(({ address }) => address);
const pictureOf = (name) => tracedValues(name).map((value, k) => ({ value, bytes: PROGRAMS[name].elements[k].bytes }));

// The editor, reached by keyboard: Tab from the button before it.
async function focusEditor(tab) {
    await tab.evaluate(() => document.getElementById('open-starting-point').focus());
    await tab.press('Tab');
    assert.equal((await readSiteHere(tab)).focus, 'the editor', 'Tab from the button before it reaches the editor');
}

// Finds `text` with the editor's search (Ctrl+F) and types `typed` over it.
async function replaceInEditor(tab, text, typed) {
    await tab.press('Control+f');
    await tab.type(text);
    await tab.press('Enter');
    await tab.press('Escape');
    if (typed === '') await tab.press('Backspace');
    else await tab.type(typed);
}

function assertLessonOutput(output, where) {
    const lines = output.replace(/\n$/, '').split('\n');
    const expected = lessonLines();
    assert.equal(lines.length, expected.length, `${where}: ${lines.length} lines`);
    expected.forEach((line, i) => {
        assert.notEqual(
            matchLine(line, lines[i]),
            null,
            `${where}: line ${i + 1} is "${lines[i]}", expected "${line}"`,
        );
    });
}

siteTest('Site runs the lesson on load, as the one-file page does', async () => {
    const tab = await openSite();
    const shown = await nextOutcome(tab, 0);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assertLessonOutput(shown.output, 'the site');
    assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));

    // The same module as the one-file page's, so the very same run.
    const onePage = await suite.open(programUrl('lesson'));
    const one = await answered(readMarkup(onePage, lastStep, runMarkup, traceMarkup), 'reading the one-file page');
    assert.equal(shown.output, one.output, 'the same output as the one-file page');
    assert.deepEqual(addressesOf(shown), addressesOf(one));
    assert.deepEqual(addressesOf(shown), ['0x16000', '0x16004', '0x16008', '0x1600c', '0x16010']);
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

siteTest('Site runs an edit typed by keyboard, with Ctrl+Enter; Escape then Tab leaves the editor', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    const { runs } = await nextOutcome(tab, 0);

    await focusEditor(tab);
    await replaceInEditor(tab, '265', '266');
    let shown = await readSite(tab);
    assert.ok(
        shown.sourceLines.includes('    std::int32_t myArray[5] = {4, 67, 24, 266, 231};'),
        'the edit is in the editor',
    );
    await tab.press('Control+Enter');
    shown = await nextOutcome(tab, runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.match(shown.runState, /compiled here/);
    assert.ok(shown.output.includes('\nmyArray[3] = 266\n'), shown.output);
    assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson-266'));

    // Escape, then Tab, moves on from the editor, to the run's Back.
    await tab.press('Escape');
    await tab.press('Tab');
    assert.equal(
        (await readSite(tab)).focus,
        'back',
        "Escape then Tab reaches what follows the editor: the run's Back",
    );

    // Stepping back, from the last step, marks in the editor the line of
    // the step before; in the editor itself the arrow keys move the
    // cursor, not the step.
    const stepped = async () => {
        const { status, currentSource, edited } = await readSiteHere(tab);
        return { status, marked: currentSource, edited };
    };
    await tab.press('ArrowLeft');
    const atStep42 = {
        status: 'Step 42 of 43, line 49: return 0;',
        marked: ['    return 0;'],
        edited: '',
    };
    assert.deepEqual(await stepped(), atStep42);
    await focusEditor(tab);
    await tab.press('ArrowLeft');
    assert.deepEqual(await stepped(), atStep42, 'an arrow key in the editor does not step');

    // Tab alone indents, and stays; the source then is no longer the one
    // that ran, and the page says so.
    await tab.press('Tab');
    shown = await readSiteHere(tab);
    assert.equal(shown.focus, 'the editor', 'Tab alone stays in the editor');
    assert.ok(
        shown.sourceLines.includes('        std::int32_t myArray[5] = {4, 67, 24, 266, 231};'),
        'Tab indented the line',
    );
    assert.deepEqual(await stepped(), {
        status: atStep42.status,
        marked: [],
        edited: 'You have changed the source since this run: Run runs your change.',
    });
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

siteTest('Site receives a trace with every run: the lesson built with the site, then compiled here', async (t) => {
    const tab = await openSite();
    // As it opens, before the compiler is ready: the module the site was built with.
    let shown = await nextOutcome(tab, 0);
    const lessonOutput = shown.output;
    if (/built with the site/.test(shown.runState)) {
        assert.deepEqual(await tab.evaluate(readTrace, STEPS_LOOKED_AT), {
            steps: 43,
            capped: { steps: false, bytes: false },
            lines: LESSON_LINES,
            states: PAGE_LESSON_STEPS,
        });
    }
    if (!(await compilerReady(t, tab))) return;
    await tab.click('#run');
    shown = await nextOutcome(tab, shown.runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.match(shown.runState, /compiled here/);
    assert.deepEqual(await tab.evaluate(readTrace, STEPS_LOOKED_AT), {
        steps: 43,
        capped: { steps: false, bytes: false },
        lines: LESSON_LINES,
        states: SITE_LESSON_STEPS,
    });
    assertLessonOutput(shown.output, 'the lesson compiled here');
    assert.equal(shown.output.length, lessonOutput.length, 'as long as the built lesson prints');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

const ENDLESS_LOOP = edited(
    '    return 0;\n}',
    '    volatile bool forever = true;\n    while (forever) {\n    }\n    return 0;\n}',
);

// ENDLESS_LOOP, once it is in its loop: once it has printed the whole
// lesson. On a busy machine its worker may take a while to start it.
const inItsLoop = (tab, ms = undefined) =>
    waitFor(
        tab,
        'the loop to run',
        () =>
            document.documentElement.dataset.state === 'running' &&
            document.getElementById('output').textContent.includes('myArray[4] = 231'),
        null,
        ms,
    );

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

// Edits the compiler must refuse, each typed in: Clang's first line of
// the message, as it prints it, and the text of the lines it marks.
const REFUSED = [
    {
        what: 'a missing semicolon',
        find: '[0];',
        typed: '[0]',
        message:
            "main.cpp:26:36: error: expected ';' at end of declaration\n" +
            '   26 |     std::int32_t* ptr = &myArray[0]\n' +
            '      |                                    ^\n' +
            '      |                                    ;\n' +
            '1 error generated.\n',
        marked: ['    std::int32_t* ptr = &myArray[0]'],
    },
    {
        what: 'no #include <iostream>',
        find: '#include <iostream>',
        typed: '',
        firstLine: "main.cpp:10:10: error: no member named 'cout' in namespace 'std'",
        lastLine: '15 errors generated.',
        marked: [
            '    std::cout << "Working With Arrays Part 2\\n\\n";',
            '    if (!std::cout) {',
            '        std::cerr << "array_demo: error: could not write to standard output" << std::endl;',
        ],
    },
];

for (const refused of REFUSED) {
    siteTest(
        `Site shows the compiler's message for ${refused.what}, marks its lines, and draws no picture`,
        async (t) => {
            const tab = await openSite();
            if (!(await compilerReady(t, tab))) return;
            let shown = await nextOutcome(tab, 0);
            assert.equal(shown.state, 'drawn', 'the lesson is drawn first');

            await focusEditor(tab);
            await replaceInEditor(tab, refused.find, refused.typed);
            await tab.click('#run');
            shown = await nextOutcome(tab, shown.runs);
            assert.equal(shown.state, 'not-compiled', shown.problem ?? '');
            if (refused.message) assert.equal(shown.compilerMessage, refused.message);
            else {
                const lines = shown.compilerMessage.replace(/\n$/, '').split('\n');
                assert.equal(lines[0], refused.firstLine);
                assert.equal(lines.at(-1), refused.lastLine);
            }
            for (const line of refused.marked) assert.ok(shown.errorSource.includes(line), `marked: ${line}`);
            assert.match(shown.problem, /^The compiler refused the program/);
            assert.equal(shown.traceShown, false, 'no picture');
            assert.deepEqual(shown.frames, [], 'nothing of the last picture is left');
            assert.equal(shown.output, '', 'no output');
            assert.deepEqual(tab.errors, [], 'no error on the console');
        },
    );
}

// Each experiment of the one-file page, opened in the editor as a starting
// point: the lines it changed, marked, and its run, compiled here, drawn as
// programs.mjs has its picture, or refused with Clang's message.
siteTest('Site opens each experiment in the editor, marks what it changed, and runs it', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    let { runs } = await nextOutcome(tab, 0);
    for (const name of EXPERIMENTS) {
        const expected = PROGRAMS[name];
        await answered(
            tab.evaluate((chosen) => {
                document.getElementById('starting-point').value = chosen;
            }, name),
            'choosing',
        );
        await tab.click('#open-starting-point');
        const shown = await nextOutcome(tab, runs);
        runs = shown.runs;
        assert.deepEqual(
            shown.changedSource.map(({ text }) => text),
            expected.changed.map(({ text }) => text),
            `${name}: the lines it changed`,
        );
        if (expected.refused) {
            assert.equal(shown.state, 'not-compiled', `${name}: ${shown.problem}`);
            assert.equal(shown.compilerMessage.split('\n')[0], expected.refused.site);
            continue;
        }
        assert.equal(shown.state, 'drawn', `${name}: ${shown.problem}`);
        assert.deepEqual(valuesAndBytes(shown), pictureOf(name), `${name}: the values and bytes`);
        const addresses = addressesOf(shown).map((address) => Number.parseInt(address, 16));
        assert.deepEqual(
            addresses.slice(1).map((address, k) => address - addresses[k]),
            Array(4).fill(expected.size),
            `${name}: each element ${expected.size} bytes after the one before`,
        );
    }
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
        // Each engine words the trap its own way.
        problem: /^The program stopped abnormally \(a WebAssembly trap: .+\)\.$/,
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

// A teacher's variant: other values, and a comment that is not ASCII
// (programs.mjs: `variant`, and `variant-11` once edited).
const VARIANT = edited(
    '{4, 67, 24, 265, 231}',
    '{10, 20, 30, 40, 50}',
    '// Working with arrays:',
    '// Working with arrays (values × 10, “a variant”):',
);

siteTest('Site opens and runs the program a #code= link carries, and Copy link gives the link back', async (t) => {
    const fragment = codeFragment(VARIANT);
    const tab = await openSite(fragment);
    if (!(await compilerReady(t, tab))) return;
    let shown = await nextOutcome(tab, 0);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.match(shown.runState, /compiled here/);
    assert.ok(shown.sourceLines.includes('    std::int32_t myArray[5] = {10, 20, 30, 40, 50};'));
    assert.deepEqual(valuesAndBytes(shown), pictureOf('variant'));

    // Each link is checked by Node's own zlib; at least one of them must
    // be of a length that padding would show in.
    const links = [];
    const copyLink = async (source) => {
        await tab.click('#copy-link');
        await waitFor(
            tab,
            'the link to show',
            (old) => {
                const field = document.getElementById('share-link');
                return !document.getElementById('share').hidden && field.value !== old;
            },
            links.at(-1)?.link ?? '',
        );
        const link = (await readSite(tab)).shareLink;
        const url = new URL(link);
        assert.equal(`${url.origin}${url.pathname}`, suite.server.url('index.html'));
        assert.match(url.hash, /^#code=[A-Za-z0-9_-]+$/, 'base64url, without padding');
        const packed = Buffer.from(url.hash.slice('#code='.length), 'base64url');
        assert.equal(inflateRawSync(packed).toString('utf8'), source, 'the link carries the source, deflate-raw');
        links.push({ link, length: packed.length });
        return link;
    };
    await copyLink(VARIANT);

    // An edit, copied.
    await focusEditor(tab);
    await replaceInEditor(tab, '10, 20', '11, 20');
    const edit = await copyLink(VARIANT.replace('10, 20', '11, 20'));

    // Reset takes the link's program out of the address; the lesson's own
    // link is made anew.
    await tab.click('#reset');
    assert.equal(
        await answered(
            tab.evaluate(() => window.location.hash),
            'reading the address',
        ),
        '',
    );
    await copyLink(LESSON);
    assert.ok(
        links.some(({ length }) => length % 3 !== 0),
        `some link is of a length that padding would show in: ${links.map(({ length }) => length).join(', ')}`,
    );

    // The edit's link opens in a tab of its own as it was, and runs.
    const opened = await suite.open(edit);
    // A new tab loads the compiler again before its run, as a second visit does.
    assert.equal(await compilerReady(t, opened), true);
    shown = await nextOutcome(opened, 0);
    assert.deepEqual(valuesAndBytes(shown), pictureOf('variant-11'));
    assert.deepEqual([...tab.errors, ...opened.errors], [], 'no error on the console');
});

siteTest('Site shows how far the compiler has loaded, then that it is ready and how long it took', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    const loading = await answered(readMarkup(tab, siteMarkup, siteLoadingMarkup), 'reading the progress');
    assert.equal(loading.loadingShown, false, 'the progress bar goes once the compiler is ready');
    const copies = [
        ...readdirSync(join(SITE, 'clang'))
            .filter((name) => /\.(wasm|tar)\.br$/.test(name))
            .map((name) => join('clang', name)),
        join('pch', 'array_demo.h.br'),
        join('pch', 'array_demo.h.pch.br'),
    ];
    assert.equal(
        loading.toLoad,
        copies.reduce((sum, path) => sum + statSync(join(SITE, path)).size, 0),
        "the total is what is sent: the brotli copies of the compiler's files and the precompiled header",
    );
    assert.equal(loading.loaded, loading.toLoad, 'all of it fetched');
    assert.match(loading.fetched, /^(\d+\.\d) MB of \1 MB$/);
    assert.match(loading.compilerState, /^The compiler is ready: it took \d+\.\d s to load\.$/);
});

// The files files.json lists, each kept in Cache Storage once it has come
// (its put() may end after "ready"): waited for in the page.
function allKept(tab, count) {
    return waitFor(
        tab,
        `the ${count} listed files to be kept`,
        async (wanted) => (await (await caches.open('array-demo-files')).keys()).length >= wanted,
        count,
    );
}

// Which engines' HTTP caches answer every small file of a second visit:
// WebKitGTK asks again for the modules its workers import, and is sent
// them whole.
const CACHES_EVERY_FILE = { chromium: true, firefox: true, webkit: false };

// A static host's caching (ETag, max-age): on a second visit, in a new
// tab of the same browser, the server sends none of the files files.json
// lists, and in Chromium and Firefox nothing but 304s; the compiler is
// ready, with its precompiled header, from what was kept.
siteTest('Site fetches nothing on a second visit but revalidations', async (t) => {
    const server = await serve(SITE, { cache: { maxAge: 600 } });
    try {
        const listed = Object.keys(JSON.parse(readFileSync(join(SITE, 'files.json'), 'utf8')).files).filter(
            (path) => path !== 'clang/bundle.js',
        );
        const first = await suite.open(server.url('index.html'));
        if (!(await compilerReady(t, first))) return;
        await allKept(first, listed.length);
        await first.close();
        const firstVisit = server.answers.length;
        assert.ok(
            server.answers.some(({ path, status }) => path === '/clang/llvm.core.wasm.br' && status === 200),
            'the first visit fetched the compiler',
        );

        const second = await suite.open(server.url('index.html'));
        assert.equal(await compilerReady(t, second), true);
        let shown = await nextOutcome(second, 0);
        await second.click('#run');
        shown = await nextOutcome(second, shown.runs);
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        assert.match(shown.runState, /compiled here/);
        const sent = server.answers.slice(firstVisit).filter(({ status }) => status !== 304);
        const listedSent = sent.filter(({ path }) => listed.some((file) => path.startsWith(`/${file}`)));
        assert.deepEqual(listedSent, [], "the second visit was sent none of the compiler's files");
        if (CACHES_EVERY_FILE[ENGINE]) assert.deepEqual(sent, [], 'the second visit was sent nothing but 304s');
        assert.deepEqual(second.errors, [], 'no error on the console');
        await second.close();
    } finally {
        await server.close();
    }
});

// A tab closed while the compiler was still coming ends its worker in the
// middle of keeping the files: the next tab loads the compiler all the
// same, from what was kept whole and fetching the rest.
siteTest('Site loads its compiler after a tab was closed while it was coming', async (t) => {
    // Where the compiler cannot run in this engine at all, the case is
    // skipped: asked of the suite's own server, whose origin keeps nothing
    // for this case's.
    const plain = await openSite();
    const runsHere = await compilerReady(t, plain);
    await plain.close();
    if (!runsHere) return;
    const server = await serve(SITE, { cache: { maxAge: 600 } });
    try {
        const first = await suite.open(server.url('index.html'));
        await waitFor(
            first,
            'the compiler to be coming',
            () =>
                document.documentElement.dataset.compiler !== 'loading' ||
                document.getElementById('compiler-progress').value >
                    document.getElementById('compiler-progress').max / 2,
        );
        await first.close();
        const second = await suite.open(server.url('index.html'));
        const loaded = await afterCompilerLoad(second);
        assert.equal(loaded.compiler, 'ready', loaded.compilerState);
        const shown = await nextOutcome(second, 0);
        await second.click('#run');
        const ran = await nextOutcome(second, shown.runs);
        assert.equal(ran.state, 'drawn', ran.problem ?? '');
        assert.match(ran.runState, /compiled here/);
        assert.deepEqual(second.errors, [], 'no error on the console');
        await second.close();
    } finally {
        await server.close();
    }
});

// A new build of the site, as files.json tells it: core2's hash is new.
// The next visit does not take that file from Cache Storage, keeps it
// under its new hash, and deletes the old entry; the others stay.
siteTest('Site fetches again only the files a new build changed', async (t) => {
    const list = JSON.parse(readFileSync(join(SITE, 'files.json'), 'utf8'));
    const pages = {};
    const server = await serve(SITE, { cache: { maxAge: 600 }, pages });
    const keysOf = (files) =>
        Object.entries(files)
            .filter(([path]) => path !== 'clang/bundle.js')
            .map(([path, { sha256 }]) => `${server.url(path)}?sha256=${sha256}`)
            .sort();
    const kept = (tab) =>
        answered(
            tab.evaluate(async () =>
                (await (await caches.open('array-demo-files')).keys()).map((request) => request.url).sort(),
            ),
            'reading Cache Storage',
        );
    try {
        const first = await suite.open(server.url('index.html'));
        if (!(await compilerReady(t, first))) return;
        await allKept(first, keysOf(list.files).length);
        assert.deepEqual(await kept(first), keysOf(list.files), 'each file kept under its hash');
        await first.close();

        const entry = list.files['clang/llvm.core2.wasm'];
        entry.sha256 = `${entry.sha256.slice(0, -1)}${entry.sha256.endsWith('0') ? '1' : '0'}`;
        pages['/files.json'] = JSON.stringify(list);
        const second = await suite.open(server.url('index.html'));
        assert.equal(await compilerReady(t, second), true);
        await waitFor(
            second,
            'the old entry to go',
            async (wanted) =>
                JSON.stringify((await (await caches.open('array-demo-files')).keys()).map((r) => r.url).sort()) ===
                wanted,
            JSON.stringify(keysOf(list.files)),
        );
        assert.ok(server.requests.filter((path) => path === '/files.json').length >= 2, 'files.json asked again');
        assert.deepEqual(second.errors, [], 'no error on the console');
        await second.close();
    } finally {
        await server.close();
    }
});

// Hosts that serve the site otherwise than as files (the worker's table,
// tests/site/fetch.test.mjs, in Node): each time the compiler loads and
// compiles the lesson, and the server was asked for what the host has.
const OTHER_HOSTS = [
    {
        host: 'sends the .br copies brotli-encoded',
        options: { headers: (file) => (file.endsWith('.br') ? { 'Content-Encoding': 'br' } : {}) },
        asked: '/clang/llvm.core.wasm.br',
    },
    {
        host: 'gzips everything on the fly',
        options: { gzip: () => true },
        asked: '/clang/llvm.core.wasm.br',
    },
    {
        host: 'has no .br copies',
        options: { headers: (file) => (file.endsWith('.br') ? null : {}) },
        asked: '/clang/llvm.core.wasm',
    },
];

siteTest('Site loads its compiler from a host that encodes the copies, gzips all, or lacks the copies', async (t) => {
    // Where the compiler cannot run in this engine at all, the case is skipped.
    const plain = await openSite();
    const runsHere = await compilerReady(t, plain);
    await plain.close();
    if (!runsHere) return;
    for (const { host, options, asked } of OTHER_HOSTS) {
        const server = await serve(SITE, options);
        try {
            const tab = await suite.open(server.url('index.html'));
            let shown = await afterCompilerLoad(tab);
            assert.equal(shown.compiler, 'ready', `a host that ${host}: ${shown.compilerState}`);
            shown = await nextOutcome(tab, 0);
            await tab.click('#run');
            shown = await nextOutcome(tab, shown.runs);
            assert.equal(shown.state, 'drawn', `a host that ${host}: ${shown.problem ?? ''}`);
            assert.match(shown.runState, /compiled here/, `a host that ${host}`);
            assert.ok(server.requests.includes(asked), `a host that ${host}: asked for ${asked}`);
            assert.deepEqual(tab.errors, [], `a host that ${host}: no error on the console`);
            await tab.close();
        } finally {
            await server.close();
        }
    }
});

// Which engines start a page's module scripts when it is opened from a
// file: the others refuse them, as coming from no origin.
const MODULES_FROM_FILES = { chromium: false, firefox: true, webkit: false };

siteTest('Site opened from a file says what it cannot do there, and still shows the lesson', async () => {
    const tab = await suite.engine.open(`file://${SITE}/index.html`, { width: 1280, height: 900 });
    await waitFor(tab, 'the page to load', () => document.readyState === 'complete');
    if (MODULES_FROM_FILES[ENGINE]) {
        const shown = await nextOutcome(tab, 0);
        assert.equal(shown.compiler, 'unavailable');
        assert.match(
            shown.compilerState,
            /^The compiler cannot run here: .*file.*\. The source is read-only: only the lesson's own run, built with the site, can be shown\.$/,
        );
        assert.equal(shown.readOnly, 'true', 'the source is read-only');
        assert.equal(await tab.evaluate(() => document.getElementById('run').disabled), true, 'Run is off');
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
        assert.deepEqual(tab.errors, [], 'no error on the console');
        return;
    }
    const said = await answered(
        tab.evaluate(() => ({
            shown: document.getElementById('no-scripts').checkVisibility(),
            text: document.getElementById('no-scripts').textContent.replace(/\s+/g, ' ').trim(),
            source: document.getElementById('lesson-source').textContent,
            link: document.querySelector('#no-scripts a').href,
        })),
        'reading the page',
    );
    assert.ok(said.shown, 'the page says its scripts have not started');
    assert.match(said.text, /^The page's scripts have not started, so nothing can be compiled or run here/);
    assert.equal(said.source, LESSON, "the lesson's source shows");
    const onePage = await suite.open(said.link);
    const shown = await answered(
        onePage.evaluate(() => document.documentElement.dataset.state),
        'reading the one-file page',
    );
    assert.equal(shown, 'drawn', `${said.link} runs the lesson from the file`);
});

// Links that carry no program this page can read: each opens the lesson,
// and says why.
const UNREADABLE = [
    { fragment: '#code=not*base64', why: 'its code is not base64url (letters, digits, "-" and "_", no padding)' },
    {
        fragment: `#code=${Buffer.from('plain text, not compressed').toString('base64url')}`,
        why: 'its code does not unpack as deflate-raw',
    },
    {
        fragment: `#code=${deflateRawSync(Buffer.from([0xff, 0xfe, 0x00])).toString('base64url')}`,
        why: 'what it unpacks to is not UTF-8 text',
    },
];

siteTest("Site says why it cannot read a link's program, and opens the lesson", async () => {
    for (const { fragment, why } of UNREADABLE) {
        const tab = await openSite(fragment);
        const shown = await nextOutcome(tab, 0);
        assert.equal(shown.notice, `The link's program could not be read: ${why}. The editor holds the lesson.`);
        assert.equal(shown.state, 'drawn', `${fragment}: the lesson runs`);
        assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
        assert.deepEqual(tab.errors, [], `${fragment}: no error on the console`);
        await tab.close();
    }
});

// Every request arrives at the server on loopback; in Chromium the browser
// also says what it asked for, from the page and its workers.
siteTest('Site loads nothing from elsewhere, asks only for its own files, and logs no error', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    const { runs } = await nextOutcome(tab, 0);
    await tab.click('#run');
    const shown = await nextOutcome(tab, runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');

    const { server } = suite;
    const origin = new URL(server.url('index.html')).origin;
    const loaded = await answered(
        tab.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name)),
        'reading what the page loaded',
    );
    assert.deepEqual(
        loaded.filter((url) => new URL(url).origin !== origin),
        [],
        'the page loaded nothing from elsewhere',
    );
    if (tab.requests !== null) {
        assert.deepEqual(
            tab.requests.filter((url) => new URL(url).origin !== origin),
            [],
            'the browser asked nothing of elsewhere',
        );
    }
    const missing = server.requests.filter((path) => {
        try {
            readFileSync(join(SITE, decodeURIComponent(new URL(path, origin).pathname)));
            return false;
        } catch {
            return true;
        }
    });
    assert.deepEqual(missing, [], 'every path asked for is a file of the site');
    assert.ok(server.requests.includes('/clang/llvm.core.wasm.br'), 'the compiler came from the site');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// axe-core's WCAG 2.1 A and AA rules, as the page opens (the lesson drawn)
// and after a compile that failed, at a desktop's width and a phone's.
siteTest('Site passes an accessibility audit', async (t) => {
    for (const viewport of [
        { width: 1280, height: 900 },
        { width: 360, height: 740 },
    ]) {
        const tab = await openSite('', viewport);
        let shown = await nextOutcome(tab, 0);
        await assertAccessible(tab, `at ${viewport.width} px as it opens`);
        // The editor, as a screen reader is told of it: its description
        // stands in its own shadow root, where the reference finds it.
        const editor = await answered(
            tab.evaluate(() => {
                const root = document.getElementById('editor').shadowRoot;
                const content = root.querySelector('.cm-content');
                return {
                    role: content.getAttribute('role'),
                    multiline: content.getAttribute('aria-multiline'),
                    label: content.getAttribute('aria-label'),
                    description: root.getElementById(content.getAttribute('aria-describedby'))?.textContent ?? null,
                };
            }),
            'reading the editor',
        );
        assert.deepEqual(editor, {
            role: 'textbox',
            multiline: 'true',
            label: 'main.cpp, the program to compile and run',
            description:
                'Ctrl+Enter runs it too. In the editor, Tab indents: to move on from it, press Escape, then Tab.',
        });
        if (!(await compilerReady(t, tab))) return;

        await focusEditor(tab);
        await replaceInEditor(tab, '[0];', '[0]');
        await tab.click('#run');
        shown = await nextOutcome(tab, shown.runs);
        assert.equal(shown.state, 'not-compiled');
        await assertAccessible(tab, `at ${viewport.width} px after a failed compile`);
        await tab.close();
    }
});

// What the browser keeps of the learner's edit (web/site/kept_edit.js).
// Each case starts from a clean storage: CTest runs each in a process of
// its own, which launches its engine afresh, with a new profile
// (puppeteer's, in a temporary folder) or an ephemeral one
// (webkit_window.py), and serves the site on a port of its own; each case
// checks that nothing is kept as it opens. Within a case, every tab and
// every reload shares the storage, in all three engines: WebKit's
// ephemeral storage lasts as long as its session, across reloads too.

const KEPT_EDIT = edited('{4, 67, 24, 265, 231}', '{4, 67, 24, 266, 231}');

// What the page says of the kept edit, and what the editor holds.
const readKept = (tab) =>
    answered(
        tab.evaluate(async () => {
            const byId = (id) => document.getElementById(id);
            const { dataset } = document.documentElement;
            // The whole text: CodeMirror draws only the lines in view.
            const { editorSource } = await import(new URL('site/editor.js', document.baseURI).href);
            return {
                kept: dataset.kept ?? null,
                writes: Number(dataset.keptWrites ?? 0),
                said: byId('kept-state').textContent,
                action: byId('kept-action').hidden ? null : byId('kept-action').textContent,
                problem: byId('kept-problem').textContent,
                source: editorSource(byId('editor')),
                notice: byId('notice').textContent,
                hash: window.location.hash,
                // Reset stands beside what is said: in the buttons just above.
                resetBeside: byId('kept').previousElementSibling.contains(byId('reset')),
            };
        }),
        'reading what is kept',
    );

// Once the write after the `writes`th has been made (or has failed).
async function keptWritten(tab, writes, ms = 20000) {
    await waitFor(
        tab,
        'the edit to be written',
        (count) => {
            const { kept, keptWrites } = document.documentElement.dataset;
            return kept !== 'pending' && (Number(keptWrites) > count || ['full', 'refused'].includes(kept));
        },
        writes,
        ms,
    );
    return readKept(tab);
}

// Until the editor holds `source`.
async function holding(tab, source, what, ms = 20000) {
    const until = Date.now() + ms;
    for (;;) {
        const { source: held } = await readKept(tab);
        if (held === source) return;
        if (Date.now() > until) assert.equal(held, source, `${what}: not within ${ms / 1000} s`);
        await pause(100);
    }
}

// The page loaded again in the same tab, as the browser's Reload does,
// until the new document (another timeOrigin) has set html[data-state];
// with { ifPending: true }, only if an edit still waits for its write.
// Whether it was.
async function reload(tab, { ifPending = false } = {}) {
    const before = await answered(
        tab.evaluate(() => performance.timeOrigin),
        'reading the page',
    );
    const reloading = await answered(
        tab.evaluate((onlyIfPending) => {
            if (onlyIfPending && document.documentElement.dataset.kept !== 'pending') return false;
            setTimeout(() => window.location.reload(), 0);
            return true;
        }, ifPending),
        'reloading',
    );
    if (!reloading) return false;
    const until = Date.now() + 30000;
    for (;;) {
        try {
            const now = await tab.evaluate(() =>
                document.documentElement.dataset.state === undefined ? null : performance.timeOrigin,
            );
            if (now !== null && now !== before) return true;
        } catch {
            // The page went while it was asked.
        }
        if (Date.now() > until) assert.fail('the page did not load again within 30 s');
        await pause(100);
    }
}

const OWN_EDIT = 'Your own edit, kept in this browser as you type. Reset to the lesson brings back the lesson.';

siteTest('Site keeps an edit across a reload, as it is typed and as the page is left', async (t) => {
    const tab = await openSite();
    await nextOutcome(tab, 0);
    let kept = await readKept(tab);
    assert.deepEqual([kept.kept, kept.said, kept.action], ['none', '', null], 'nothing is kept as the case opens');

    // Written as it is typed: once typing stops, before the page is left.
    await focusEditor(tab);
    await replaceInEditor(tab, '265', '266');
    kept = await keptWritten(tab, kept.writes);
    assert.equal(kept.kept, 'kept');
    assert.equal(kept.said, OWN_EDIT);
    assert.ok(kept.resetBeside, 'Reset stands beside it');
    await reload(tab);
    await holding(tab, KEPT_EDIT, 'the edit back in the editor');
    kept = await readKept(tab);
    assert.equal(kept.said, 'Your own edit, as this browser kept it. Reset to the lesson brings back the lesson.');
    assert.equal(kept.action, null);
    assert.equal(kept.notice, '', "the lesson's notice is not said of it");

    // Written as the page is left: a reload while its write still waits
    // (the edit typed again where the driver was slower than the wait).
    let expected = KEPT_EDIT;
    let tries = 0;
    for (let caught = false; !caught;) {
        assert.ok(tries < 8, `no reload within ${SAVE_DELAY_MS} ms of an edit, in ${tries} tries`);
        const value = 232 + tries;
        tries += 1;
        await focusEditor(tab);
        await replaceInEditor(tab, `${value - 1}`, `${value}`);
        expected = expected.replace(`${value - 1}`, `${value}`);
        caught = await reload(tab, { ifPending: true });
    }
    t.diagnostic(`reloaded while the edit waited for its write, at try ${tries}`);
    await holding(tab, expected, 'the edit written as the page was left, back in the editor');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

siteTest('Site undoes a reset, by Ctrl+Z in the editor or by Undo reset, and keeps the edit it reset', async () => {
    const tab = await openSite();
    await nextOutcome(tab, 0);
    let kept = await readKept(tab);
    assert.equal(kept.kept, 'none', 'nothing is kept as the case opens');
    await focusEditor(tab);
    await replaceInEditor(tab, '265', '266');
    kept = await keptWritten(tab, kept.writes);

    const RESET = 'The lesson is back, and your edit is kept in this browser: Ctrl+Z in the editor brings it back, or';
    await tab.click('#reset');
    await holding(tab, LESSON, 'the lesson to be in the editor');
    kept = await readKept(tab);
    assert.deepEqual([kept.said, kept.action], [RESET, 'Undo reset']);

    // Ctrl+Z takes the reset back, as one edit.
    await focusEditor(tab);
    await tab.press('Control+z');
    await holding(tab, KEPT_EDIT, 'Ctrl+Z to bring the edit back');
    kept = await keptWritten(tab, kept.writes);
    assert.deepEqual([kept.said, kept.action], [OWN_EDIT, null]);

    // So does Undo reset.
    await tab.click('#reset');
    await holding(tab, LESSON, 'the lesson to be in the editor');
    await tab.click('#kept-action');
    await holding(tab, KEPT_EDIT, 'Undo reset to bring the edit back');
    kept = await readKept(tab);
    assert.deepEqual([kept.said, kept.action], [OWN_EDIT, null]);

    // A reset edit is kept across a reload too, and offered back.
    await tab.click('#reset');
    await holding(tab, LESSON, 'the lesson to be in the editor');
    await reload(tab);
    kept = await readKept(tab);
    await holding(tab, LESSON, 'the lesson, as it was when the page was left');
    kept = await readKept(tab);
    assert.deepEqual([kept.said, kept.action], ['Your own edit is kept in this browser:', 'Bring it back']);
    await tab.click('#kept-action');
    await holding(tab, KEPT_EDIT, 'Bring it back to bring the edit back');
    await reload(tab);
    await holding(tab, KEPT_EDIT, 'the edit brought back, kept');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

siteTest('Site keeps an edit when a link opens over it, says so, and brings it back', async () => {
    const tab = await openSite();
    await nextOutcome(tab, 0);
    let kept = await readKept(tab);
    assert.equal(kept.kept, 'none', 'nothing is kept as the case opens');
    await focusEditor(tab);
    await replaceInEditor(tab, '265', '266');
    await keptWritten(tab, kept.writes);

    // A teacher's link, opened in a tab of its own.
    const fragment = codeFragment(VARIANT);
    const linked = await openSite(fragment);
    await holding(linked, VARIANT, "the link's program to be in the editor");
    kept = await readKept(linked);
    assert.equal(kept.notice, 'The program this link carries. Reset brings back the lesson.');
    assert.deepEqual([kept.said, kept.action], ['Your own edit is kept in this browser:', 'Bring it back']);
    // Once its run is drawn: while a compile is going, the empty output's
    // label is one axe-core reports, whatever is kept. The run waits for
    // this tab's own compiler to load.
    await afterCompilerLoad(linked);
    await nextOutcome(linked, 0);
    await assertAccessible(linked, 'with a kept edit offered back');
    // Still kept, as the tab is loaded again with the link.
    await reload(linked);
    await holding(linked, VARIANT, "the link's program to be in the editor again");
    kept = await readKept(linked);
    assert.deepEqual([kept.said, kept.action], ['Your own edit is kept in this browser:', 'Bring it back']);

    await linked.click('#kept-action');
    await holding(linked, KEPT_EDIT, 'Bring it back to bring the edit back');
    kept = await readKept(linked);
    assert.equal(kept.hash, '', "the link's program is taken out of the address");
    assert.deepEqual([kept.said, kept.action], [OWN_EDIT, null]);
    await reload(linked);
    await holding(linked, KEPT_EDIT, 'the edit brought back, kept');
    assert.deepEqual([...tab.errors, ...linked.errors], [], 'no error on the console');
});

siteTest('Site says when the browser cannot keep an edit, and editing still works', async (t) => {
    const tab = await openSite();
    if (!(await compilerReady(t, tab))) return;
    let { runs } = await nextOutcome(tab, 0);
    let kept = await readKept(tab);
    assert.equal(kept.kept, 'none', 'nothing is kept as the case opens');

    // The storage full: filled here, a key at a time, to the last byte.
    const filled = await answered(
        tab.evaluate(() => {
            let keys = 0;
            for (let size = 1 << 20; size >= 1;) {
                try {
                    localStorage.setItem(`filler-${keys}`, 'x'.repeat(size));
                    keys += 1;
                } catch {
                    size = Math.floor(size / 2);
                }
            }
            return keys;
        }),
        'filling the storage',
    );
    assert.ok(filled > 0, 'the storage took something before it was full');
    await focusEditor(tab);
    await replaceInEditor(tab, '265', '266');
    kept = await keptWritten(tab, kept.writes);
    assert.equal(kept.kept, 'full');
    assert.equal(
        kept.problem,
        'This browser did not let the page keep your edit: its storage for this site is full. Editing and ' +
            'running still work, but a reload would lose what you typed since.',
    );
    assert.equal(kept.said, 'Your own edit. Reset to the lesson brings back the lesson.');
    await tab.press('Control+Enter');
    let shown = await nextOutcome(tab, runs);
    runs = shown.runs;
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.ok(shown.output.includes('\nmyArray[3] = 266\n'), 'the edit ran');

    // Room again: the next write is made, and the problem is no longer said.
    await answered(
        tab.evaluate((keys) => {
            for (let key = 0; key < keys; key += 1) localStorage.removeItem(`filler-${key}`);
        }, filled),
        'emptying the storage',
    );
    await focusEditor(tab);
    await replaceInEditor(tab, '266', '267');
    kept = await keptWritten(tab, kept.writes);
    assert.deepEqual([kept.kept, kept.problem, kept.said], ['kept', '', OWN_EDIT]);

    // The storage refused, as in private browsing or with site data blocked.
    await answered(
        tab.evaluate(() => {
            Storage.prototype.setItem = () => {
                throw new DOMException('The operation is insecure.', 'SecurityError');
            };
        }),
        'refusing the storage',
    );
    await focusEditor(tab);
    await replaceInEditor(tab, '267', '268');
    kept = await keptWritten(tab, kept.writes);
    assert.equal(kept.kept, 'refused');
    assert.equal(
        kept.problem,
        'This browser does not let the page keep your edit (private browsing, or site data blocked). Editing ' +
            'and running still work, but a reload would lose what you typed.',
    );
    // Reset is still undone, from what the page holds.
    await tab.click('#reset');
    shown = await nextOutcome(tab, runs);
    runs = shown.runs;
    await holding(tab, LESSON, 'the lesson to be in the editor');
    kept = await readKept(tab);
    assert.equal(
        kept.said,
        'The lesson is back, and your edit is kept on this page while it stays open: Ctrl+Z in the editor ' +
            'brings it back, or',
    );
    await tab.click('#kept-action');
    const edit = KEPT_EDIT.replace('266', '268');
    await holding(tab, edit, 'Undo reset to bring the edit back');
    shown = await nextOutcome(tab, runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.ok(shown.output.includes('\nmyArray[3] = 268\n'), 'the edit brought back ran');
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// Links made to harm the page (tests/site/hostile_links.mjs): bombs that
// unpack to 10 MB, to the most a link within the bound on its length can
// carry, and to 1 GB; a fragment of 4 MB; code that is not base64url; a
// deflate stream cut short; bytes that are not UTF-8. Each is refused, says
// why, and opens the lesson, whose run is drawn; where the engine says how
// much memory the tab holds (Chromium), it holds little more than the
// lesson's own page. Then, in the same tab, a link that is sound opens and
// runs, and a bomb after it is refused again.
const LESSON_NOTICE =
    'The lesson as src/main.cpp holds it. Change it and run it, or start from one of the experiments, each the ' +
    'lesson with one thing changed.';

siteTest('Site refuses each hostile link, says why, opens the lesson, and stays usable', async (t) => {
    const links = await hostileLinks();
    const lessonTab = await openSite();
    await nextOutcome(lessonTab, 0);
    const lessonMemory = await lessonTab.memory();
    await lessonTab.close();
    const memoryBound = lessonMemory === null ? null : lessonMemory + 32 * 1024 * 1024;

    const refused = async (tab, what, why, before) => {
        const shown = await nextOutcome(tab, before);
        assert.equal(shown.notice, `The link's program could not be read: ${why}. The editor holds the lesson.`, what);
        assert.equal(shown.state, 'drawn', `${what}: the lesson runs: ${shown.problem}`);
        assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'), what);
        assert.match(shown.hash, /^(#step=\d+)?$/, `${what}: the link is taken out of the address, its step left`);
        const memory = await answered(tab.memory(), 'reading the memory');
        if (memory !== null) {
            assert.ok(
                memory < memoryBound,
                `${what}: the tab holds ${describeBytes(memory)}, the lesson's ${describeBytes(lessonMemory)}`,
            );
        }
        assert.deepEqual(tab.errors, [], `${what}: no error on the console`);
        return shown;
    };

    // Where the engine will not go to an address so long (Chromium stops
    // at 2 MiB, Firefox at 1 MiB), the link is pasted into the lesson's
    // tab, as into its address bar; where the engine refuses even that
    // (Firefox), the link never reaches the page, which stays as it was.
    const setHash = (tab, fragment) =>
        answered(
            tab.evaluate((wanted) => {
                try {
                    window.location.hash = wanted;
                    return true;
                } catch {
                    return false;
                }
            }, fragment),
            'setting the address',
        );
    let tab = null;
    for (const { what, fragment, why } of links) {
        await tab?.close();
        try {
            tab = await openSite(fragment);
            await refused(tab, what, why, 0);
            continue;
        } catch (error) {
            // Not the page's answer, but the engine's, which names the whole address.
            if (error instanceof assert.AssertionError || fragment.length < 1024 * 1024) {
                throw new Error(`${what}: ${String(error.message).slice(0, 300)}`);
            }
        }
        tab = await openSite();
        const { runs } = await nextOutcome(tab, 0);
        if (await setHash(tab, fragment)) await refused(tab, `${what}, pasted in`, why, runs);
        else {
            const shown = await readSite(tab);
            assert.equal(shown.notice, LESSON_NOTICE, `${what}: the engine refused it, and the page is as it was`);
            assert.equal(shown.state, 'drawn');
            assert.deepEqual(tab.errors, [], `${what}: no error on the console`);
        }
    }

    // The last tab, still usable: a sound link pasted into its address,
    // then a bomb.
    if (!(await compilerReady(t, tab))) return;
    let { runs } = await readSite(tab);
    assert.ok(await setHash(tab, codeFragment(VARIANT)));
    const shown = await nextOutcome(tab, runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.equal(shown.notice, 'The program this link carries. Reset brings back the lesson.');
    assert.deepEqual(valuesAndBytes(shown), pictureOf('variant'));
    ({ runs } = shown);
    const [bomb] = links;
    assert.ok(await setHash(tab, bomb.fragment));
    await refused(tab, `${bomb.what}, in the same tab`, bomb.why, runs);
});

// A source of exactly the cap, carried by a link: it opens, runs, and
// Copy link gives it back in a link within the bound on a link's length.
// Of text that packs poorly, so that its link is long (in every engine,
// under the shortest limit on a URL). One byte more, pasted in, is not
// compiled, and Copy link says why it makes no link.
function sourceOfBytes(bytes) {
    let seed = 23;
    const letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    let filler = '';
    const room = bytes - Buffer.byteLength(LESSON);
    while (filler.length < room) {
        let line = '// ';
        for (let i = 0; i < 76; i += 1) {
            seed ^= seed << 13; // xorshift32
            seed ^= seed >>> 17;
            seed ^= seed << 5;
            line += letters[(seed >>> 0) % 64];
        }
        filler += `${line}\n`;
    }
    return `${LESSON}${filler.slice(0, room - 1)}\n`;
}

// Drops `line`, `count` times over, into the editor at its start, as a
// learner drags text in from elsewhere: CodeMirror reads the drop event's
// data. (Firefox gives a paste event made by a script no data.) The text is
// made in the page, so that megabytes never travel through the driver.
async function dropIntoEditor(tab, line, count) {
    await answered(
        tab.evaluate(
            (repeated, times) => {
                const content = document.getElementById('editor').shadowRoot.querySelector('.cm-content');
                const data = new DataTransfer();
                data.setData('text/plain', repeated.repeat(times));
                const { left, top } = content.getBoundingClientRect();
                const at = { clientX: left + 1, clientY: top + 1, bubbles: true, cancelable: true };
                content.dispatchEvent(new DragEvent('drop', { dataTransfer: data, ...at }));
            },
            line,
            count,
        ),
        'dropping text in',
    );
}

siteTest('Site compiles no source over the cap, and Copy link says why it makes no link', async (t) => {
    const atCap = sourceOfBytes(MAX_SOURCE_BYTES);
    assert.equal(Buffer.byteLength(atCap), MAX_SOURCE_BYTES);
    const tab = await openSite(codeFragment(atCap));
    if (!(await compilerReady(t, tab))) return;
    let shown = await nextOutcome(tab, 0);
    assert.equal(shown.notice, 'The program this link carries. Reset brings back the lesson.');
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));

    const copied = async () => {
        await tab.click('#copy-link');
        await waitFor(tab, 'Copy link to answer', () => document.getElementById('share-state').textContent !== '');
        const said = await answered(
            tab.evaluate(() => {
                const state = document.getElementById('share-state');
                const answer = { link: document.getElementById('share-link').value, said: state.textContent };
                state.textContent = '';
                return answer;
            }),
            'reading the link',
        );
        return said;
    };
    const { link } = await copied();
    const { hash } = new URL(link);
    assert.ok(hash.length - '#code='.length <= MAX_FRAGMENT_LENGTH, `a link of ${hash.length} characters`);
    assert.equal(inflateRawSync(Buffer.from(hash.slice('#code='.length), 'base64url')).toString('utf8'), atCap);

    // Made 8 MiB, as in the issue, where Firefox failed on it.
    const line = '// a line of a program far too long for the page to compile....\n';
    await dropIntoEditor(tab, line, (8 * 1024 * 1024 - MAX_SOURCE_BYTES) / line.length);
    const size = '8.0 MiB';
    await tab.click('#run');
    shown = await nextOutcome(tab, shown.runs);
    assert.equal(shown.state, 'not-compiled', shown.problem ?? '');
    assert.equal(
        shown.problem,
        `This program was not sent to the compiler: it is ${size}, more than the 256 KiB the page compiles. ` +
            'Make it shorter, or Reset to the lesson.',
    );
    assert.equal(shown.runState, '', 'nothing is compiling');
    assert.deepEqual(await copied(), {
        link: '',
        said: `No link was made: the program is too large for a link: it is ${size}, more than the 256 KiB a link may carry.`,
    });

    // The next action works.
    await tab.click('#reset');
    shown = await nextOutcome(tab, shown.runs);
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// CodeMirror reads "\r\n" as one line end, and its text has "\n": the
// lines of a link's program written with CRLF are marked as with LF.
siteTest('Site marks the same lines for a link whose program has CRLF line ends as for one with LF', async (t) => {
    const marks = {};
    for (const [ends, source] of [
        ['LF', VARIANT],
        ['CRLF', VARIANT.replace(/\n/g, '\r\n')],
    ]) {
        const tab = await openSite(codeFragment(source));
        if (!(await compilerReady(t, tab))) return;
        let shown = await nextOutcome(tab, 0);
        assert.equal(shown.state, 'drawn', `${ends}: ${shown.problem}`);
        assert.deepEqual(valuesAndBytes(shown), pictureOf('variant'), ends);
        await tab.click('#back');
        shown = await readSiteHere(tab);
        marks[ends] = { status: shown.status, marked: shown.currentSource, edited: shown.edited };
        assert.deepEqual(tab.errors, [], `${ends}: no error on the console`);
        await tab.close();
    }
    assert.deepEqual(marks.LF, {
        status: 'Step 42 of 43, line 49: return 0;',
        marked: ['    return 0;'],
        edited: '',
    });
    assert.deepEqual(marks.CRLF, marks.LF, 'CRLF marks as LF does');
});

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
const openLinkHere = (tab, source) =>
    answered(
        tab.evaluate((fragment) => {
            window.location.hash = fragment;
        }, codeFragment(source)),
        'opening a link',
    );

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
// modules, its library and the precompiled header. Its bundle.js (250 KB)
// is a script the worker imports, which a new worker asks for again where
// the host lets nothing be cached, as this server does.
function fetchedAgain(requests) {
    const files = requests.filter((path) => /^\/(clang|pch)\//.test(path) && path !== '/clang/bundle.js');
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
    // printed stays.
    await openLinkHere(tab, ENDLESS_LOOP);
    await inItsLoop(tab, AFTER_A_RESTART_MS);
    assert.equal(await stopShown(tab), true, 'Stop shows while running');
    await tab.click('#stop');
    shown = await nextOutcome(tab, shown.runs);
    // Stopped from outside before any cap, its trace went with its
    // worker: there is nothing to step, and the page says so.
    assert.equal(shown.problem, 'You stopped the program before it ended. No picture is drawn from this run.');
    assert.equal(shown.state, 'failed');
    assert.equal(shown.traceShown, false, 'no picture');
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

// The page's own work is bounded, whatever the run prints, as on the
// one-file page (page.test.mjs): each program compiled here from a link,
// from the sources of the one-file page's fixtures (tests/browser/fixtures)
// or the lesson with a few lines more.
const fixtureSource = (name) => readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8');
const PICTURE_BOMB = fixtureSource('picture_bomb.cpp');
const MEBIBYTE_STEP = PICTURE_BOMB.replace('#define ELEMENTS 2000', '#define ELEMENTS 5').replace(
    '#define APART (16 * 1024)',
    '#define APART (1024 * 1024)',
);
const MANY_LINES = edited(
    '#include <iostream>\n',
    '#include <iostream>\n#include <string>\n',
    '    return 0;\n}',
    "    std::cout << std::string(500000, '\\n') << std::flush;\n    return 0;\n}",
);
const ENDLESS_RECURSION = edited(
    'int main()\n{',
    'volatile int depth = 0;\n\n' +
        'void dive()\n{\n    depth = depth + 1;\n    if (depth > 0) {\n        dive();\n    }\n    depth = depth - 1;\n}\n\n' +
        'int main()\n{',
    '    return 0;\n}',
    '    dive();\n    return 0;\n}',
);

// Opens `source` by its link in a tab of its own: its outcome, once the
// compiler has loaded (null where it cannot here: the case is skipped).
async function openLinked(t, source, viewport = undefined) {
    const tab = await openSite(codeFragment(source), viewport);
    if (!(await compilerReady(t, tab))) return { tab, shown: null };
    return { tab, shown: await nextOutcome(tab, 0) };
}

// A run that prints 2,000 "elements" 16 KiB apart, from memory it took
// with new: the trace draws what the program's variables are (a pointer
// to memory that is no variable), not what its output says, so the page
// stays small; and five elements a mebibyte apart do too.
siteTest('Site draws a picture bomb within its bound, and a mebibyte step', async (t) => {
    for (const [what, source, listed] of [
        ['2,000 elements 16 KiB apart', PICTURE_BOMB, 2000],
        ['five elements a mebibyte apart', MEBIBYTE_STEP, 5],
    ]) {
        const { tab, shown } = await openLinked(t, source);
        if (shown === null) return;
        assert.equal(shown.state, 'drawn', `${what}: ${shown.problem ?? ''}`);
        assert.equal(
            shown.output.split('\n').filter((line) => line.startsWith('&myArray[')).length,
            listed,
            `${what}: the run lists them all`,
        );
        const nodes = await answered(
            tab.evaluate(() => document.getElementsByTagName('*').length),
            'counting the nodes',
        );
        assert.ok(nodes < 40000, `${what}: the page holds ${nodes} elements, not one a byte`);
        await tab.press('ArrowLeft');
        const stepped = await readSiteHere(tab);
        assert.equal(stepped.slider.value, stepped.slider.max - 1, `${what}: its steps answer`);
        assert.deepEqual(tab.errors, [], `${what}: no error on the console`);
        await tab.close();
    }
});

// The output by each step, whole: half a million blank lines printed by
// one statement, shown once it has run, and gone again a step before.
siteTest('Site shows half a million lines of output, and steps through them', async (t) => {
    const { tab, shown } = await openLinked(t, MANY_LINES);
    if (shown === null) return;
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    const lines = lessonLines().length + 500000;
    const count = (output) => output.length - output.replace(/\n/g, '').length;
    assert.equal(count(shown.output), lines, `${lines} lines`);
    assert.equal(shown.status, 'Step 44 of 44, line 52: }');
    const PRINTS = "Step 42 of 44, line 50: std::cout << std::string(500000, '\\n') << std::flush;";
    for (const [key, status, k] of [
        ['ArrowLeft', 'Step 43 of 44, line 51: return 0;', lines],
        ['ArrowLeft', PRINTS, lessonLines().length],
        ['ArrowRight', 'Step 43 of 44, line 51: return 0;', lines],
    ]) {
        await tab.press(key);
        const stepped = await readSiteHere(tab);
        assert.equal(stepped.status, status);
        assert.equal(count(stepped.output), k, `after ${key}, ${k} lines show`);
    }
    assert.deepEqual(tab.errors, [], 'no error on the console');
    await tab.close();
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

siteTest(
    "Site keeps the compiler's message whole at a phone's width and a desktop's, its caret line readable",
    async (t) => {
        for (const width of [360, 1280]) {
            const { tab, shown } = await openLinked(t, edited('[0];', '[0]'), { width, height: 800 });
            if (shown === null) return;
            assert.equal(shown.state, 'not-compiled', shown.problem ?? '');
            messageNotCutOff(
                assert,
                await answered(tab.evaluate(messageLayout), 'reading the message'),
                width,
                `a missing semicolon at ${width} px`,
            );
            await tab.close();
        }
    },
);

// HOSTING.md's policy, as the header it tells a host to send.
const HOSTS_POLICY = readFileSync(join(SITE, 'README.md'), 'utf8').match(/^Content-Security-Policy: (.+)$/m)[1];

siteTest('Site works under the policy HOSTING.md gives as a header, on every file, its workers too', async (t) => {
    const server = await serve(SITE, { headers: () => ({ 'Content-Security-Policy': HOSTS_POLICY }) });
    try {
        const tab = await suite.open(server.url('index.html'));
        if (!(await compilerReady(t, tab))) return;
        let shown = await nextOutcome(tab, 0);
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        await tab.click('#run');
        shown = await nextOutcome(tab, shown.runs);
        assert.equal(shown.state, 'drawn', shown.problem ?? '');
        assert.match(shown.runState, /compiled here/);
        assert.deepEqual(valuesAndBytes(shown), pictureOf('lesson'));
        assert.deepEqual(tab.errors, [], 'no error on the console: the policy refused nothing the site does');
        assert.ok(server.requests.includes('/clang/llvm.core.wasm.br'), 'the compiler came under the policy');
        await tab.close();
    } finally {
        await server.close();
    }
});
