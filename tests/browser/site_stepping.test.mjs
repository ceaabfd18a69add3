// Claims about the trace and its drawing on the site, checked in a real
// browser: every run comes with its trace, the lesson built with the site
// and compiled here; a picture bomb is drawn within its bound; half a
// million lines of output are shown and stepped through.
//
// The harness and the readers of what the page shows are site_toolkit.mjs's.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { lessonLines } from './lesson_expected.mjs';
import {
    answered,
    assertLessonOutput,
    codeFragment,
    compilerReady,
    edited,
    nextOutcome,
    openLinked,
    openSite,
    readSiteHere,
    siteTest,
} from './site_toolkit.mjs';
import { LESSON_LINES, PAGE_LESSON_STEPS, SITE_LESSON_STEPS, STEPS_LOOKED_AT, readTrace } from './trace_expected.mjs';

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

// A program none of whose statements stand in main.cpp's own lines (they
// stand under another file's name, by #line) records no step: its output
// is shown whole, the page says why there are no steps, and nothing of
// the run before stays in the picture or in its words.
const UNDER_ANOTHER_NAME = `#include <iostream>

#line 1 "lesson.cpp"
int main()
{
    std::cout << "no steps of its own\\n";
    return 0;
}
`;

siteTest('Site shows the output of a program with no steps of its own, and says why', async (t) => {
    const { tab, shown: lesson } = await openLinked(t, edited());
    if (lesson === null) return;
    assert.equal(lesson.state, 'drawn', lesson.problem ?? '');
    // The same tab, taken to the other program's link.
    await tab.evaluate((hash) => {
        window.location.hash = hash;
    }, codeFragment(UNDER_ANOTHER_NAME));
    const shown = await nextOutcome(tab, lesson.runs);
    assert.equal(shown.state, 'untraced', shown.problem ?? '');
    assert.match(shown.problem, /This run cannot be stepped: the program ran no statement of its own source/);
    assert.equal(shown.output, 'no steps of its own\n');
    assert.deepEqual(shown.stepText, [], "no words of the lesson's step are left");
    assert.deepEqual(tab.errors, [], 'no error on the console');
    await tab.close();
});
