// The toolkit of the site's browser cases (site_*.test.mjs): the site
// served on loopback and the file's engine (suite.mjs's harness, set up
// as a test file imports this), the waits that fail a case rather than
// hang it, the readers of what the page shows, and the lesson and its
// edits that several files' cases run.
//
// The reader of what the page shows is read_run_markup.mjs's, and each
// program's expected picture programs.mjs's.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateRawSync } from 'node:zlib';

import { lessonLines, matchLine } from './lesson_expected.mjs';
import { PROGRAMS, tracedValues } from './programs.mjs';
import { lastStep, readMarkup, runMarkup, siteMarkup, traceMarkup } from './read_run_markup.mjs';
import { ENGINE, SITE, browserSuite } from './suite.mjs';

// The lesson as the site carries it, in its page.
export const LESSON = readFileSync(join(SITE, 'index.html'), 'utf8')
    .match(/<code id="lesson-source">([\s\S]*?)<\/code>/)[1]
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&');

// Each case may wait for the compiler to load, more than once, and for a
// run that is stopped after 5 s; on a machine of two cores running four
// cases at once, WebKit's slowest case takes 100 s. Each case is served
// on a port of its own, so that it starts from a clean storage: nothing
// kept of the compiler, nor of an edit.
export const suite = browserSuite({ serveRoot: SITE, timeout: 280000, serverPerCase: true });
export const siteTest = suite.test;

// What a run stopped at its time limit says. The supervisor stops it at
// 5 s; on a machine so busy that its word comes late, the program's own
// hooks have ended it half a second later (SELF_STOP_MS), and the page
// says that time instead. Where recording its trace took half a second or
// more (a busy machine's recording of 10,000 steps), it says so after.
export const STOPPED_AT_THE_LIMIT =
    /^The program was stopped after 5(\.5)? s without ending: it may never end\.( Recording its trace took \d+(\.\d)? s more, which is not counted\.)?$/;

// A link's fragment for `source`, made here by Node's own zlib.
export const codeFragment = (source) => `#code=${deflateRawSync(Buffer.from(source, 'utf8')).toString('base64url')}`;

// The lesson with each `from` replaced by its `to`.
export function edited(...pairs) {
    let source = LESSON;
    for (let i = 0; i < pairs.length; i += 2) {
        assert.ok(source.includes(pairs[i]), `the lesson holds ${pairs[i]}`);
        source = source.replace(pairs[i], pairs[i + 1]);
    }
    return source;
}

// For a poll between its looks.
export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A page whose own thread is caught in a loop answers nothing: that must
// fail the case, not hang it.
export function answered(promise, what, ms = 20000) {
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

export async function waitFor(tab, what, fn, arg = null, ms = 60000) {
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
export async function whereThePageIs(tab) {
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
export const readSite = (tab) =>
    answered(readMarkup(tab, lastStep, runMarkup, siteMarkup, traceMarkup), 'reading the page');
export const readSiteHere = (tab) => answered(readMarkup(tab, runMarkup, siteMarkup, traceMarkup), 'reading the page');

// The outcome of the run after the `before`th, once it is there.
export async function nextOutcome(tab, before, ms = 90000) {
    await waitFor(
        tab,
        `run ${before + 1} to end`,
        (count) => {
            const { runs = '0', state } = document.documentElement.dataset;
            return (
                Number(runs) > count && ['drawn', 'failed', 'untraced', 'not-compiled', 'unavailable'].includes(state)
            );
        },
        before,
        ms,
    );
    return readSite(tab);
}

// The page once its compiler has loaded, or has said why it cannot.
export async function afterCompilerLoad(tab) {
    await waitFor(
        tab,
        'the compiler to load',
        () => document.documentElement.dataset.compiler !== 'loading',
        null,
        180000,
    );
    return readSite(tab);
}

// Whether an earlier case of the file has seen the compiler load in this
// engine: a fact of the engine, whichever case found it.
let compilerLoadedHere = false;

// Whether the compiler loaded; where it cannot run here, the case is
// skipped with the page's own words.
export async function compilerReady(t, tab) {
    const shown = await afterCompilerLoad(tab);
    if (shown.compiler === 'ready') compilerLoadedHere = true;
    if (shown.compiler === 'ready') return true;
    t.skip(`browser case skipped: the compiler cannot run in ${ENGINE}: ${shown.compilerState}`);
    return false;
}

// Whether the compiler can run in this engine at all, for a case that
// loads it from servers of its own: yes, where an earlier case of the
// file saw it load; else asked of the case's own server, whose origin
// keeps nothing for the servers the case starts. Where it cannot, the
// case is skipped with the page's words.
export async function compilerRunsHere(t) {
    if (compilerLoadedHere) return true;
    const plain = await openSite();
    const runs = await compilerReady(t, plain);
    await plain.close();
    return runs;
}

export const openSite = (fragment = '', viewport = undefined) =>
    suite.open(suite.server.url('index.html') + fragment, viewport);

// myArray's boxes, as the trace's picture draws them in main's frame;
// and a program's, as programs.mjs writes them out.
export const valuesAndBytes = (shown) =>
    (shown.frames.find((frame) => frame.name === 'main')?.variables ?? [])
        .filter((variable) => variable.name === 'myArray')
        .flatMap((variable) => variable.cells)
        .map(({ value, bytes }) => ({ value, bytes }));
export const addressesOf = (shown) =>
    (shown.frames.find((frame) => frame.name === 'main')?.variables ?? [])
        .filter((variable) => variable.name === 'myArray')
        .flatMap((variable) => variable.cells)
        .map(({ address }) => address);
export const pictureOf = (name) =>
    tracedValues(name).map((value, k) => ({ value, bytes: PROGRAMS[name].elements[k].bytes }));

// The editor, reached by keyboard: Tab from the button before it.
export async function focusEditor(tab) {
    await tab.evaluate(() => document.getElementById('open-starting-point').focus());
    await tab.press('Tab');
    assert.equal((await readSiteHere(tab)).focus, 'the editor', 'Tab from the button before it reaches the editor');
}

// Finds `text` with the editor's search (Ctrl+F) and types `typed` over it.
export async function replaceInEditor(tab, text, typed) {
    await tab.press('Control+f');
    await tab.type(text);
    await tab.press('Enter');
    await tab.press('Escape');
    if (typed === '') await tab.press('Backspace');
    else await tab.type(typed);
}

export function assertLessonOutput(output, where) {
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

export const ENDLESS_LOOP = edited(
    '    return 0;\n}',
    '    volatile bool forever = true;\n    while (forever) {\n    }\n    return 0;\n}',
);

// ENDLESS_LOOP, once it is in its loop: once it has printed the whole
// lesson. On a busy machine its worker may take a while to start it.
export const inItsLoop = (tab, ms = undefined) =>
    waitFor(
        tab,
        'the loop to run',
        () =>
            document.documentElement.dataset.state === 'running' &&
            document.getElementById('output').textContent.includes('myArray[4] = 231'),
        null,
        ms,
    );

// A function that calls itself without end: the lesson with a few lines more.
export const ENDLESS_RECURSION = edited(
    'int main()\n{',
    'volatile int depth = 0;\n\n' +
        'void dive()\n{\n    depth = depth + 1;\n    if (depth > 0) {\n        dive();\n    }\n    depth = depth - 1;\n}\n\n' +
        'int main()\n{',
    '    return 0;\n}',
    '    dive();\n    return 0;\n}',
);

// A run going on past its trace's cap: once the page says the trace is
// full and the program runs on, Stop keeps that trace.
export const pastItsCap = (tab, ms = undefined) =>
    waitFor(
        tab,
        'the trace to fill while the program runs on',
        () =>
            document.documentElement.dataset.state === 'running' &&
            /Its trace is full at 10,000 steps, and it runs on/.test(document.getElementById('run-state').textContent),
        null,
        ms,
    );

// Opens `source` by its link in the tab as it stands, as a click on a link
// in the page would.
export const openLinkHere = (tab, source) =>
    answered(
        tab.evaluate((fragment) => {
            window.location.hash = fragment;
        }, codeFragment(source)),
        'opening a link',
    );

// A teacher's variant: other values, and a comment that is not ASCII
// (programs.mjs: `variant`, and `variant-11` once edited).
export const VARIANT = edited(
    '{4, 67, 24, 265, 231}',
    '{10, 20, 30, 40, 50}',
    '// Working with arrays:',
    '// Working with arrays (values × 10, “a variant”):',
);

// Opens `source` by its link in a tab of its own: its outcome, once the
// compiler has loaded (null where it cannot here: the case is skipped).
export async function openLinked(t, source, viewport = undefined) {
    const tab = await openSite(codeFragment(source), viewport);
    if (!(await compilerReady(t, tab))) return { tab, shown: null };
    return { tab, shown: await nextOutcome(tab, 0) };
}
