// Claims about the page, checked in a real browser, in the engine
// ARRAY_DEMO_ENGINE names (engines.mjs): it shows the program's own run,
// draws the array from that run's addresses and memory, steps by keyboard,
// loads nothing, fits a narrow window, shows a failed run as a failure, and
// passes an accessibility audit.
//
// Set by CTest: ARRAY_DEMO_ENGINE, ARRAY_DEMO_PAGE (the page),
// ARRAY_DEMO_FIXTURES (the fixture programs' pages),
// ARRAY_DEMO_NODE_TOOLS (where npm installed puppeteer-core and
// axe-core), ARRAY_DEMO_LESSON_TEXT (the suite's expected text).

import assert from 'node:assert/strict';
import { basename, dirname } from 'node:path';
import { after, before, test } from 'node:test';

import { audit, chosenEngine, launchEngine, openPage, serve, skipReason } from './engines.mjs';
import { INT32_ELEMENTS, lessonLines, matchLine } from './lesson_expected.mjs';

const ENGINE = chosenEngine();
// An engine that cannot run here skips every case, saying why.
const skip = skipReason(ENGINE);
const browserTest = (name, body) => test(name, { skip }, body);

const PAGE = process.env.ARRAY_DEMO_PAGE;
const FIXTURES = process.env.ARRAY_DEMO_FIXTURES;
const pageUrl = (file, fragment = '') => `file://${file}${fragment}`;

// What the page shows, read from its document.
function readPage(tab) {
    return tab.evaluate(() => {
        const textOf = (element) => (element ? element.textContent : null);
        return {
            state: document.documentElement.dataset.state ?? null,
            output: document.getElementById('output').textContent,
            problem: document.getElementById('problem').hidden ? null : textOf(document.getElementById('problem')),
            pictureShown: document.getElementById('picture').checkVisibility(),
            controlsShown: document.getElementById('controls').checkVisibility(),
            elements: [...document.querySelectorAll('#elements > li')].map((item) => ({
                address: textOf(item.querySelector('.address')),
                value: textOf(item.querySelector('.value')),
                names: [...item.querySelectorAll('.name')].map(textOf),
                step: textOf(item.querySelector('.step-marker')),
                bytes: [...item.querySelectorAll('.byte')].map(textOf).join(' '),
                said: textOf(item.querySelector('.visually-hidden')),
                current: item.classList.contains('current'),
                listing: item.dataset.listing,
            })),
            sourceLine: textOf(document.querySelector('#program-source .current'))?.trim() ?? null,
            hash: window.location.hash,
            status: textOf(document.getElementById('status')),
        };
    });
}

let browser;
before(async () => {
    if (!skip) browser = await launchEngine(ENGINE);
});
after(async () => {
    await browser?.close();
});

browserTest('Browser shows the output exactly as the lesson prints it', async () => {
    const tab = await openPage(browser, pageUrl(PAGE));
    const shown = await readPage(tab);
    assert.equal(shown.state, 'drawn');
    assert.ok(shown.output.endsWith('\n'), 'the output ends with its last line end');
    const lines = shown.output.slice(0, -1).split('\n');
    const expected = lessonLines();
    assert.equal(lines.length, expected.length);
    expected.forEach((line, i) => {
        assert.notEqual(matchLine(line, lines[i]), null, `line ${i + 1} is "${lines[i]}", expected "${line}"`);
    });
});

// Each page's elements: the value printed, and the bytes memory holds for
// it, little-endian. The learner's edits change the element's size and
// bytes (double) or where the array lies (static).
const PICTURES = [
    { page: PAGE, size: 4, elements: INT32_ELEMENTS },
    {
        page: PAGE,
        fragment: '#try=double',
        size: 8,
        elements: [
            { value: '4', bytes: '00 00 00 00 00 00 10 40' },
            { value: '67', bytes: '00 00 00 00 00 c0 50 40' },
            { value: '24', bytes: '00 00 00 00 00 00 38 40' },
            { value: '265', bytes: '00 00 00 00 00 90 70 40' },
            { value: '231', bytes: '00 00 00 00 00 e0 6c 40' },
        ],
    },
    { page: `${FIXTURES}/static_array.html`, size: 4, elements: INT32_ELEMENTS },
];

browserTest('Browser draws the picture from the run: its addresses, step, values and bytes', async () => {
    const firstAddresses = new Set();
    for (const { page: file, fragment = '', size, elements } of PICTURES) {
        const tab = await openPage(browser, pageUrl(file, fragment));
        const shown = await readPage(tab);
        const where = `${file.split('/').at(-1)}${fragment}`;
        assert.equal(shown.state, 'drawn', where);

        const printed = shown.output
            .split('\n')
            .filter((line) => line.startsWith('&myArray['))
            .map((line) => line.split(' = ')[1]);
        assert.deepEqual(
            shown.elements.map((element) => element.address),
            printed,
            `${where}: the addresses printed`,
        );
        firstAddresses.add(printed[0]);

        const addresses = printed.map((address) => Number.parseInt(address, 16));
        addresses.slice(1).forEach((address, k) => {
            assert.equal(
                address - addresses[k],
                size,
                `${where}: element ${k + 1} lies ${size} bytes after element ${k}`,
            );
        });
        assert.deepEqual(
            shown.elements.map((element) => element.step),
            ['', ...Array(4).fill(`+${size} bytes`)],
            where,
        );
        assert.deepEqual(
            shown.elements.map(({ value, bytes }) => ({ value, bytes })),
            elements,
            where,
        );

        shown.elements.forEach((element, k) => {
            assert.deepEqual(element.names, [`myArray[${k}]`, `ptr + ${k}`], where);
            for (const fact of [element.address, element.value, element.bytes]) {
                assert.ok(
                    element.said.includes(fact),
                    `${where}: the words for element ${k} say ${fact}: "${element.said}"`,
                );
            }
        });
    }
    assert.equal(firstAddresses.size, 3, "each page's array lies somewhere else");
});

// After k steps: the last line shown, the statement that printed it, and
// the element it is about (null: none).
const STEPS = [
    {
        k: 1,
        line: 'Working With Arrays Part 2',
        statement: 'std::cout << "Working With Arrays Part 2\\n\\n";',
        element: null,
    },
    { k: 2, line: '', statement: 'std::cout << "Working With Arrays Part 2\\n\\n";', element: null },
    {
        k: 4,
        line: '',
        statement:
            'std::cout << "Here we display address of each element by using reference to elements in myArray: \\n\\n";',
        element: null,
    },
    {
        k: 5,
        line: '&myArray[0] = ',
        statement: 'std::cout << "&myArray[" << k << "] = " << static_cast<const void*>(&myArray[k]) << std::endl;',
        element: [0, 'element'],
    },
    {
        k: 9,
        line: '&myArray[4] = ',
        statement: 'std::cout << "&myArray[" << k << "] = " << static_cast<const void*>(&myArray[k]) << std::endl;',
        element: [4, 'element'],
    },
    {
        k: 10,
        line: '',
        statement: 'std::cout << "\\nHere we display address using pointers: " << std::endl;',
        element: null,
    },
    {
        k: 14,
        line: 'ptr + 2 = ',
        statement: 'std::cout << "ptr + " << k << " = " << static_cast<const void*>(ptr + k) << std::endl;',
        element: [2, 'pointer'],
    },
    {
        k: 17,
        line: '',
        statement: 'std::cout << "\\nNow let\'s view the data in each element: " << std::endl;',
        element: null,
    },
    {
        k: 19,
        line: 'myArray[0] = 4',
        statement: 'std::cout << "myArray[" << k << "] = " << myArray[k] << std::endl;',
        element: [0, 'value'],
    },
    {
        k: 23,
        line: 'myArray[4] = 231',
        statement: 'std::cout << "myArray[" << k << "] = " << myArray[k] << std::endl;',
        element: [4, 'value'],
    },
];

function assertStep(shown, { k, line, statement, element }) {
    const lines = shown.output === '' ? [] : shown.output.slice(0, -1).split('\n');
    assert.equal(lines.length, k, `after ${k} steps, ${k} lines show`);
    assert.ok(
        lines[k - 1].startsWith(line) && (line.endsWith(' = ') || lines[k - 1] === line),
        `line ${k} is "${lines[k - 1]}", expected "${line}"`,
    );
    assert.equal(shown.sourceLine, statement, `line ${k} was printed by ${statement}`);
    const current = shown.elements
        .filter((box) => box.current)
        .map((box) => [shown.elements.indexOf(box), box.listing]);
    assert.deepEqual(current, element === null ? [] : [element], `the box of line ${k}`);
    assert.equal(shown.hash, `#step=${k}`);
}

browserTest('Browser steps line by line by keyboard, and opens at the step a link names', async () => {
    const tab = await openPage(browser, pageUrl(PAGE, '#step=0'));
    let shown = await readPage(tab);
    assert.equal(shown.output, '', 'at step 0 nothing is printed yet');
    assert.equal(shown.sourceLine, null);

    let at = 0;
    for (const expected of STEPS) {
        for (; at < expected.k; at++) await tab.press('ArrowRight');
        assertStep(await readPage(tab), expected);
    }
    await tab.press('ArrowRight'); // past the end: stays at the last line
    await tab.press('ArrowLeft');
    assertStep(await readPage(tab), {
        k: 22,
        line: 'myArray[3] = 265',
        statement: STEPS.at(-1).statement,
        element: [3, 'value'],
    });

    // The buttons, reached with Tab and pressed with Enter.
    for (let i = 0; i < 10 && (await tab.evaluate(() => document.activeElement.id)) !== 'back'; i++) {
        await tab.press('Tab');
    }
    await tab.press('Enter');
    shown = await readPage(tab);
    assert.equal(shown.hash, '#step=21');

    const linked = await openPage(browser, pageUrl(PAGE, '#step=7'));
    assertStep(await readPage(linked), {
        k: 7,
        line: '&myArray[2] = ',
        statement: STEPS[3].statement,
        element: [2, 'element'],
    });
});

// Loads are seen where they arrive, at a web server on loopback, in every
// engine; in Chromium, from disk too, by the browser's own request events.
browserTest('Browser page loads nothing and logs no error, from disk and from a web server', async () => {
    const server = await serve(dirname(PAGE));
    try {
        const served = server.url(basename(PAGE));
        for (const url of [pageUrl(PAGE), served]) {
            const tab = await openPage(browser, url);
            assert.equal((await readPage(tab)).state, 'drawn', url);
            if (ENGINE === 'chromium') assert.deepEqual(tab.requests, [url], `${url} requests nothing but itself`);
            assert.deepEqual(tab.errors, [], `${url} logs no error`);
            await tab.close();
        }
        assert.deepEqual(server.requests, [`/${basename(PAGE)}`], `${served} is the only path asked of the server`);
    } finally {
        await server.close();
    }
});

// A phone is 360 px wide; a 1280 px window at 200% zoom shows 640 px.
browserTest("Browser page fits a phone's width, and a desktop window at 200% zoom", async () => {
    for (const width of [360, 640]) {
        const tab = await openPage(browser, pageUrl(PAGE), { width, height: 740 });
        const wide = await tab.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(wide <= width, `the page is ${wide} px wide in a ${width} px window`);
    }
});

const FAILURES = [
    { fixture: 'exits_with_failure.html', says: /exit status 1/ },
    { fixture: 'traps.html', says: /trap/ },
    { fixture: 'pointer_one_past.html', says: /ptr \+ 0 is 0x[0-9a-f]+, but &myArray\[0\] is 0x[0-9a-f]+/ },
    { fixture: 'writes_to_stderr.html', says: /standard error: a note on standard error/ },
];

browserTest('Browser shows a run that fails as a failure, not as a picture', async () => {
    for (const { fixture, says } of FAILURES) {
        const tab = await openPage(browser, pageUrl(`${FIXTURES}/${fixture}`));
        const shown = await readPage(tab);
        assert.equal(shown.state, 'failed', fixture);
        assert.match(shown.problem ?? '', says, fixture);
        assert.equal(shown.pictureShown, false, `${fixture} shows no picture`);
        assert.equal(shown.controlsShown, false, `${fixture} offers no steps through it`);
        assert.ok(shown.output.startsWith('Working With Arrays Part 2\n'), `${fixture} still shows what was printed`);
        assert.deepEqual(tab.errors, [], `${fixture} logs no error`);
    }
});

function describe(violations) {
    return violations
        .map(({ id, impact, help, targets }) => `${id} (${impact}): ${help}: ${targets.join(', ')}`)
        .join('; ');
}

// axe-core's WCAG 2.1 A and AA rules, as the page opens and after three
// steps (a line, a statement and a box marked current), at a desktop's
// width and a phone's.
browserTest('Browser passes an accessibility audit', async () => {
    for (const viewport of [
        { width: 1280, height: 900 },
        { width: 360, height: 740 },
    ]) {
        const opened = await openPage(browser, pageUrl(PAGE), viewport);
        assert.equal((await readPage(opened)).state, 'drawn');
        let violations = await audit(opened);
        assert.deepEqual(violations, [], `at ${viewport.width} px as it opens: ${describe(violations)}`);
        assert.deepEqual(opened.errors, [], 'the audit logs no error');
        await opened.close();

        const stepped = await openPage(browser, pageUrl(PAGE, '#step=0'), viewport);
        for (let k = 0; k < 3; k++) await stepped.press('ArrowRight');
        assert.equal((await readPage(stepped)).hash, '#step=3');
        violations = await audit(stepped);
        assert.deepEqual(violations, [], `at ${viewport.width} px after three steps: ${describe(violations)}`);
        assert.deepEqual(stepped.errors, [], 'the audit logs no error');
        await stepped.close();
    }
});
