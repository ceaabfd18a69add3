// Claims about editing on the site, checked in a real browser: an edit
// typed by keyboard compiles with the site's own Clang and runs; the
// compiler's errors show as it printed them, their lines marked and no
// picture drawn, and its message stays whole at a phone's width; each
// experiment opens in the editor, its changes marked, and runs.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import { messageLayout, messageNotCutOff } from './message_layout.mjs';
import { EXPERIMENTS, PROGRAMS } from './programs.mjs';
import {
    addressesOf,
    answered,
    compilerReady,
    edited,
    focusEditor,
    nextOutcome,
    openLinked,
    openSite,
    pictureOf,
    readSite,
    readSiteHere,
    replaceInEditor,
    siteTest,
    valuesAndBytes,
} from './site_toolkit.mjs';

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

    // Escape, then Tab, moves on from the editor, to the Input box under
    // it; past the box and its checkbox, Tab reaches the run's Back.
    await tab.press('Escape');
    await tab.press('Tab');
    assert.equal(
        (await readSite(tab)).focus,
        'input',
        'Escape then Tab reaches what follows the editor: the Input box',
    );
    await tab.press('Tab');
    await tab.press('Tab');
    assert.equal((await readSite(tab)).focus, 'back', "two Tabs more reach the run's Back");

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
