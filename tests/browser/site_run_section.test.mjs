// Claims about the run section as a learner sees it on the site, checked
// in a real browser: Stop keeps the trace a cap handed on and opens its
// last step; a capped trace's note says how that run ended, and calls the
// output whole only where it is; the output scrolls in a box of its own
// height; on a phone the step's line and the picture stand in view
// together, and on a desktop the picture starts in the first screen; a
// refused compile's message is brought into view; a double's bytes, small
// boxes' names and long names fit, and the page is never wider than the
// window.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import {
    ENDLESS_LOOP,
    ENDLESS_RECURSION,
    STOPPED_AT_THE_LIMIT,
    codeFragment,
    compilerReady,
    edited,
    focusEditor,
    inItsLoop,
    nextOutcome,
    openLinkHere,
    openSite,
    pastItsCap,
    pause,
    siteTest,
    suite,
    waitFor,
} from './site_toolkit.mjs';
import { programUrl } from './suite.mjs';

// The cap's note and where the run stands, at step `at` (from 1; 'last':
// the last), moved to by the slider as the learner would.
function noteAt(at) {
    const slider = document.getElementById('step-slider');
    slider.value = at === 'last' ? slider.max : String(at - 1);
    slider.dispatchEvent(new Event('input'));
    const note = document.getElementById('trace-note');
    return {
        step: Number(slider.value) + 1,
        steps: Number(slider.max) + 1,
        note: note.checkVisibility() ? note.textContent : null,
    };
}

const CAPPED = 'The trace stops at step 10,000: at most 10,000 steps are recorded.';

// A loop that never ends, each round a line printed and the length of a
// 16 MiB string measured in the C library, where no step is recorded:
// about a thousand steps a second, so that Stop comes long before the
// trace's cap. (The precompiled header's three headers, and <cstring>,
// which compiles in a moment beside them.)
const SLOW_ROUNDS = [
    '#include <cstdint>',
    '#include <cstdlib>',
    '#include <cstring>',
    '#include <iostream>',
    '',
    'int main()',
    '{',
    '    char* text = new char[1 << 24];',
    "    std::memset(text, 'x', (1 << 24) - 1);",
    "    text[(1 << 24) - 1] = '\\0';",
    '    for (int round = 0;; round++) {',
    '        std::cout << "round " << round << "\\n";',
    '        volatile std::size_t length = std::strlen(text);',
    '    }',
    '}',
    '',
].join('\n');

// The same loop, its rounds slower still: eight strlen in one statement,
// a step, so that the 5 s of its time limit come long before its cap.
const SLOWER_ROUNDS = SLOW_ROUNDS.replace(
    'std::strlen(text);',
    `${Array.from({ length: 8 }, () => 'std::strlen(text)').join(' + ')};`,
);

// The output as it stood at a step of SLOW_ROUNDS where `round` held
// `round`, at `line`: each round prints its line at line 12, and a step
// stands before its line runs, at line 11 before round++.
const roundsPrinted = (round, line) =>
    Array.from({ length: line === 12 ? round : round + 1 }, (_, i) => `round ${i}\n`).join('');

siteTest('Site keeps the trace of a run stopped by Stop, and opens it at its last step', async (t) => {
    const tab = await openSite(codeFragment(ENDLESS_LOOP));
    if (!(await compilerReady(t, tab))) return;
    await inItsLoop(tab);
    await pastItsCap(tab);
    await tab.click('#stop');
    const shown = await nextOutcome(tab, 0);
    assert.equal(shown.state, 'failed');
    assert.equal(shown.problem, 'You stopped the program before it ended.');
    assert.equal(shown.traceShown, true, 'the picture, from the trace recorded up to its cap');
    const opened = await tab.evaluate(() => {
        const slider = document.getElementById('step-slider');
        return { step: Number(slider.value) + 1, steps: Number(slider.max) + 1 };
    });
    assert.deepEqual(opened, { step: 10000, steps: 10000 }, 'it opens at its last step');
    assert.deepEqual(await tab.evaluate(noteAt, 'last'), {
        step: 10000,
        steps: 10000,
        note: `${CAPPED} The program ran on past it until you stopped it; the output below is all it printed until then.`,
    });
    assert.deepEqual(await tab.evaluate(noteAt, 1), {
        step: 1,
        steps: 10000,
        note: `${CAPPED} The program ran on past it until you stopped it; its last step shows all it printed.`,
    });

    // Stopped about a second in, long before its cap: the trace as far as
    // it was recorded, opened at its last step, whose output it shows.
    await openLinkHere(tab, SLOW_ROUNDS);
    await waitFor(tab, 'the rounds to print', () => document.getElementById('output').textContent.includes('round 3'));
    await pause(1000);
    await tab.click('#stop');
    const stopped = await nextOutcome(tab, shown.runs);
    assert.equal(stopped.state, 'failed');
    assert.equal(stopped.problem, 'You stopped the program before it ended.');
    assert.equal(stopped.traceShown, true, 'the picture, from the trace recorded up to the Stop');
    const steps = stopped.slider.max + 1;
    assert.equal(stopped.slider.value, stopped.slider.max, 'it opens at its last step');
    t.diagnostic(`${steps} steps recorded up to the Stop`);
    assert.ok(steps > 10 && steps < 10000, `${steps} steps, fewer than the cap`);
    assert.equal(
        stopped.traceNote,
        `The trace stops at step ${steps.toLocaleString('en')}, the last recorded before you stopped the program. ` +
            'The output below is what it had printed by then.',
    );
    const line = Number(/, line (\d+):/.exec(stopped.status)[1]);
    const round = Number(stopped.frames[0].variables.find((variable) => variable.name === 'round').cells[0].value);
    assert.equal(stopped.output, roundsPrinted(round, line), `the output at line ${line}, round ${round}`);

    // Left to its time limit before its cap, the same: the trace as far as
    // it was recorded, its note saying what stopped it.
    await openLinkHere(tab, SLOWER_ROUNDS);
    const timed = await nextOutcome(tab, stopped.runs);
    assert.match(timed.problem ?? '', STOPPED_AT_THE_LIMIT);
    assert.equal(timed.traceShown, true, 'the picture, from the trace recorded up to the time limit');
    const timedSteps = timed.slider.max + 1;
    t.diagnostic(`${timedSteps} steps recorded up to the time limit`);
    assert.ok(timedSteps > 10 && timedSteps < 10000, `${timedSteps} steps, fewer than the cap`);
    assert.deepEqual(await tab.evaluate(noteAt, 'last'), {
        step: timedSteps,
        steps: timedSteps,
        note:
            `The trace stops at step ${timedSteps.toLocaleString('en')}, the last recorded before the program was ` +
            'stopped at its time limit. The output below is what it had printed by then.',
    });
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// A loop of 20,000 rounds, past the cap, and then the end.
const RUNS_ON_PAST_ITS_CAP = edited(
    '    return 0;\n}',
    '    volatile int rounds = 0;\n    for (int round = 0; round < 20000; round++) {\n        rounds = rounds + 1;\n' +
        '    }\n    std::cout << "done\\n";\n    return 0;\n}',
);

// Programs whose trace a cap stops, each ending its own way: what the
// note says at the last step and at the first. The words of a stack
// that ran out stand where the page says the stack ran out (WebKitGTK
// words it as memory out of bounds, and the note then says the run
// stopped as said above).
const CAP_NOTES = [
    {
        what: 'a loop stopped at the time limit',
        source: ENDLESS_LOOP,
        last: `${CAPPED} The program ran on past it until it was stopped at its time limit; the output below is all it printed until then.`,
        first: `${CAPPED} The program ran on past it until it was stopped at its time limit; its last step shows all it printed.`,
    },
    {
        what: 'a program that runs on to its end',
        source: RUNS_ON_PAST_ITS_CAP,
        last: `${CAPPED} The program ran on past it to its end, and its output below is whole.`,
        first: `${CAPPED} The program ran on past it to its end; its last step shows all it printed.`,
    },
    {
        what: 'a call without end',
        source: ENDLESS_RECURSION,
        stack: {
            last: `${CAPPED} The program ran on past it until its calls ran out of the browser's stack; the output below is all it printed until then.`,
            first: `${CAPPED} The program ran on past it until its calls ran out of the browser's stack; its last step shows all it printed.`,
        },
        otherwise: {
            last: `${CAPPED} The program ran on past it until it stopped, as said above; the output below is all it printed until then.`,
            first: `${CAPPED} The program ran on past it until it stopped, as said above; its last step shows all it printed.`,
        },
    },
];

siteTest(
    "Site says in a capped trace's note how the run ended, and calls its output whole only at its end",
    async (t) => {
        const tab = await openSite();
        if (!(await compilerReady(t, tab))) return;
        let shown = await nextOutcome(tab, 0);
        for (const capped of CAP_NOTES) {
            await openLinkHere(tab, capped.source);
            shown = await nextOutcome(tab, shown.runs);
            assert.equal(shown.traceShown, true, `${capped.what}: its picture: ${shown.problem}`);
            let expected = capped;
            if (capped.stack) expected = /stack allows/.test(shown.problem ?? '') ? capped.stack : capped.otherwise;
            const last = await tab.evaluate(noteAt, 'last');
            const first = await tab.evaluate(noteAt, 1);
            assert.deepEqual(
                { last: last.note, first: first.note },
                { last: expected.last, first: expected.first },
                capped.what,
            );
        }
        // A run its trace holds whole has no note.
        await tab.click('#reset');
        shown = await nextOutcome(tab, shown.runs);
        assert.equal(shown.state, 'drawn');
        assert.deepEqual(await tab.evaluate(noteAt, 'last'), { step: 43, steps: 43, note: null });
        assert.deepEqual(tab.errors, [], 'no error on the console');
    },
);

// 10,000 lines, each a step or two: past the trace's cap.
const TEN_THOUSAND_LINES = edited(
    '    return 0;\n}',
    '    for (int line = 1; line <= 10000; line++) {\n        std::cout << "line " << line << "\\n";\n    }\n' +
        '    return 0;\n}',
);

// The output's box and the page, at step `at` (from 1; 'last').
function outputBoxAt(at) {
    const slider = document.getElementById('step-slider');
    slider.value = at === 'last' ? slider.max : String(at - 1);
    slider.dispatchEvent(new Event('input'));
    const box = document.getElementById('output');
    const current = box.querySelector('.output-line.current');
    const outer = box.getBoundingClientRect();
    const line = current.getBoundingClientRect();
    const top = outer.top + box.clientTop;
    return {
        newest: current.textContent.replace(/\n$/, ''),
        newestInBox: line.top >= top - 0.5 && line.bottom <= top + box.clientHeight + 0.5,
        scrollsInItself: box.scrollHeight > box.clientHeight,
        boxHeight: outer.height,
        pageHeight: document.documentElement.scrollHeight,
        windowHeight: window.innerHeight,
    };
}

siteTest('Site keeps the output in a box of its own height, its newest line in view, whatever it prints', async (t) => {
    const tab = await openSite(codeFragment(TEN_THOUSAND_LINES));
    if (!(await compilerReady(t, tab))) return;
    const shown = await nextOutcome(tab, 0);
    assert.equal(shown.traceShown, true, shown.problem ?? '');
    for (const at of ['last', 9000, 200]) {
        const box = await tab.evaluate(outputBoxAt, at);
        assert.equal(box.newestInBox, true, `step ${at}: the newest line (${box.newest}) stands in the box`);
        assert.equal(box.scrollsInItself, true, `step ${at}: the box scrolls in itself`);
        assert.ok(
            box.pageHeight <= 4 * box.windowHeight,
            `step ${at}: the page is ${box.pageHeight} px tall, the window ${box.windowHeight}`,
        );
        assert.ok(box.boxHeight <= box.windowHeight, `step ${at}: the box is ${box.boxHeight} px tall`);
        if (at === 'last') assert.equal(box.newest, 'line 10000', 'at the last step, the last line');
    }
    assert.deepEqual(tab.errors, [], 'no error on the console');
});

// Where the step's line and the picture stand, once the learner, at the
// first step, has its controls at the top of the window and steps twice.
function afterTwoSteps() {
    const slider = document.getElementById('step-slider');
    slider.value = '0';
    slider.dispatchEvent(new Event('input'));
    document.getElementById('controls').scrollIntoView({ block: 'start' });
    document.getElementById('step').click();
    document.getElementById('step').click();
    const inView = (rect) => rect.top >= 0 && rect.bottom <= window.innerHeight;
    const excerpt = document.querySelector('#step-source .current');
    const editorLine = document.getElementById('editor').shadowRoot.querySelector('.cm-step-line');
    const map = document.getElementById('trace-map').getBoundingClientRect();
    return {
        excerptLine: excerpt?.textContent.replace(/^\s*\d+ {2}/, '').replace(/\n$/, '') ?? null,
        editorLine: editorLine?.textContent ?? null,
        excerptInView: excerpt !== null && inView(excerpt.getBoundingClientRect()),
        // Of the picture, at least its first 150 px.
        pictureInView: map.top >= 0 && map.top + 150 <= window.innerHeight,
    };
}

// Where the picture starts, at the top of the page: "in the first screen" is
// with at least its first 100 px in it.
const pictureTop = () => {
    window.scrollTo(0, 0);
    return { top: document.getElementById('trace-map').getBoundingClientRect().top, height: window.innerHeight };
};

// Whether the problem and the compiler's message stand in the window, at
// least their first lines.
function messageInView() {
    const problem = document.getElementById('problem').getBoundingClientRect();
    const message = document.getElementById('compiler-message').getBoundingClientRect();
    return {
        problem: problem.top >= 0 && problem.bottom <= window.innerHeight,
        message: message.top >= 0 && message.top + 40 <= window.innerHeight,
        at: `problem at ${problem.top}-${problem.bottom} px, message at ${message.top} px, window ${window.innerHeight} px`,
    };
}

// A line typed at the end of the source that the compiler refuses.
const REFUSED_LINE = '\nint refused = ;\n';

siteTest(
    "Site keeps the step's line beside the picture on a phone, the picture in a desktop's first screen, and brings a refused compile's message into view",
    async (t) => {
        for (const viewport of [
            { width: 360, height: 780 },
            { width: 1280, height: 900 },
        ]) {
            const where = `${viewport.width} px`;
            const tab = await openSite('', viewport);
            if (!(await compilerReady(t, tab))) return;
            let shown = await nextOutcome(tab, 0);
            const top = await tab.evaluate(pictureTop);
            if (viewport.width >= 1024) {
                assert.ok(
                    top.top + 100 <= top.height,
                    `${where}: the picture starts at ${top.top} px, in the first screen`,
                );
            } else {
                const stepped = await tab.evaluate(afterTwoSteps);
                assert.equal(
                    stepped.editorLine,
                    '    std::int32_t myArray[5] = {4, 67, 24, 265, 231};',
                    `${where}: step 3`,
                );
                assert.deepEqual(
                    stepped,
                    { ...stepped, excerptLine: stepped.editorLine, excerptInView: true, pictureInView: true },
                    `${where}: the step's line, above the picture, and the picture in view together`,
                );
            }

            // Ctrl+Enter at the end of the editor, on a line the compiler refuses.
            await focusEditor(tab);
            await tab.press('Control+End');
            await tab.type(REFUSED_LINE);
            await tab.press('Control+Enter');
            shown = await nextOutcome(tab, shown.runs);
            assert.equal(shown.state, 'not-compiled', `${where}: ${shown.problem}`);
            const { at, ...inView } = await tab.evaluate(messageInView);
            assert.deepEqual(inView, { problem: true, message: true }, `${where}: ${at}`);
            assert.deepEqual(tab.errors, [], `${where}: no error on the console`);
            await tab.close();
        }
        // The one-file page, on a desktop: its picture in the first screen.
        const onePage = await suite.open(programUrl('lesson'), { width: 1280, height: 900 });
        const top = await onePage.evaluate(pictureTop);
        assert.ok(
            top.top + 100 <= top.height,
            `the one-file page's picture starts at ${top.top} px, in the first screen`,
        );
    },
);

// Whether each box's bytes stand on one line, each small box's name apart
// from its neighbour's (by its text, not its box), and the page within
// the window; and how the long names are shown.
function fitting() {
    const slider = document.getElementById('step-slider');
    slider.value = slider.max;
    slider.dispatchEvent(new Event('input'));
    const textRect = (element) => {
        const range = document.createRange();
        range.selectNodeContents(element);
        return range.getBoundingClientRect();
    };
    const wrappedBytes = [...document.querySelectorAll('#trace-map .bytes')].filter((row) => {
        const tops = new Set([...row.children].map((byte) => Math.round(byte.getBoundingClientRect().top)));
        return tops.size > 1;
    }).length;
    const namesTouching = [...document.querySelectorAll('#trace-map .elements:not(.column)')].flatMap((list) => {
        const names = [...list.querySelectorAll(':scope > .element > .cell > .name')].map(textRect);
        return names
            .slice(1)
            .filter((name, i) => name.left - names[i].right < 4)
            .map(() => list.dataset.place);
    });
    const cut = [...document.querySelectorAll('#trace-map [title]')].map((element) => ({
        shown: element.textContent,
        title: element.title,
    }));
    return {
        wrappedBytes,
        namesTouching,
        pageWidth: document.documentElement.scrollWidth,
        windowWidth: window.innerWidth,
        cut,
        text: document.getElementById('step-text').textContent,
    };
}

const LONG_NAME = `a${'b'.repeat(9998)}c`;
const LONG_NAMED = edited('    return 0;\n}', `    int ${LONG_NAME} = 7;\n    return ${LONG_NAME} - 7;\n}`);
const TWO_BYTE_BOXES = edited(
    'std::int32_t myArray[5]',
    'std::int16_t myArray[5]',
    'std::int32_t* ptr',
    'std::int16_t* ptr',
);

siteTest("Site fits a double's bytes, small boxes' names and long names, never wider than the window", async (t) => {
    for (const viewport of [
        { width: 1280, height: 900 },
        { width: 360, height: 780 },
    ]) {
        const where = `${viewport.width} px`;
        const onePage = await suite.open(programUrl('double'), viewport);
        const double = await onePage.evaluate(fitting);
        assert.equal(double.wrappedBytes, 0, `${where}: a double's 8 bytes stand on one line`);
        assert.ok(double.pageWidth <= double.windowWidth, `${where}: the one-file page is ${double.pageWidth} px wide`);
        await onePage.close();

        const tab = await openSite(codeFragment(TWO_BYTE_BOXES), viewport);
        if (!(await compilerReady(t, tab))) return;
        let shown = await nextOutcome(tab, 0);
        assert.equal(shown.state, 'drawn', `${where}: ${shown.problem}`);
        const small = await tab.evaluate(fitting);
        assert.deepEqual(small.namesTouching, [], `${where}: the names of 2-byte boxes stand apart`);

        await openLinkHere(tab, LONG_NAMED);
        shown = await nextOutcome(tab, shown.runs);
        assert.equal(shown.state, 'drawn', `${where}: ${shown.problem}`);
        const long = await tab.evaluate(fitting);
        assert.ok(
            long.pageWidth <= long.windowWidth,
            `${where}: with a long name, the page is ${long.pageWidth} px wide`,
        );
        assert.ok(long.cut.length > 0, `${where}: the long name is cut in the picture`);
        for (const { shown: name, title } of long.cut) {
            assert.equal(title, LONG_NAME, `${where}: the whole name in the tooltip`);
            assert.equal(name, `a${'b'.repeat(46)}\u2026`, `${where}: the name cut, with an ellipsis`);
        }
        assert.ok(long.text.includes(`${LONG_NAME} (int) = 7`), `${where}: the text form says the whole name`);
        assert.deepEqual(tab.errors, [], `${where}: no error on the console`);
        await tab.close();
    }
});
