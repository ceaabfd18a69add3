// Claims about the library's types as the site draws them, in a real
// browser against the site served on loopback: one program, opened by its
// #code= link and run, holds a vector filled by push_back, an iterator
// into it, a string grown into its long form and a std::array. At its
// last step the vector's elements are a row with its slots past the size
// drawn apart, the iterator's arrow runs to the element, the string shows
// its text and where its characters are, the array is a row named
// scores[0] on; and "Show how the library holds it" shows, once opened,
// the vector's and the string's members with their arrows and their bytes
// under each member's offset. The controls are the keyboard's and a
// screen reader's as well: the page passes the accessibility audit with
// them closed and open.
//
// The harness, its waits and its readers are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import { openLinked, siteTest, waitFor } from './site_toolkit.mjs';
import { assertAccessible } from './suite.mjs';

const PROGRAM = `#include <array>
#include <string>
#include <vector>

int main()
{
    std::vector<int> v;
    for (int i = 1; i <= 5; i++) {
        v.push_back(i * i);
    }
    std::vector<int>::iterator it = v.begin() + 3;
    std::string s = "Hello, ";
    s += "Ada!";
    std::array<int, 5> scores = {90, 85, 77, 68, 95};
    return 0;
}
`;

// What the picture draws of each library object: the boxes of what it
// holds, with their place, value and label; its line of facts; and how
// the library holds it: each member (its place, offset, value, target)
// and each run of bytes (its offset, its member, its bytes).
function libraryMarkup() {
    const textOf = (element) => element?.textContent ?? null;
    const objects = [...document.querySelectorAll('#trace-map .frame .variable')].filter(
        (variable) => variable.querySelector(':scope > .library') !== null,
    );
    return {
        library: objects.map((variable) => {
            const box = variable.querySelector(':scope > .library');
            const held = box.querySelector(':scope > .library-held');
            return {
                name: variable.dataset.name,
                text: textOf(box.querySelector(':scope > .library-text')),
                facts: textOf(box.querySelector(':scope > .library-facts')),
                row: box.querySelector(':scope > .elements') !== null,
                boxes: [...box.querySelectorAll(':scope > .elements > .element > .cell')].map((cell) => ({
                    place: cell.dataset.place ?? null,
                    value: textOf(cell.querySelector('.value')),
                    label: textOf(cell.querySelector('.reserved-label, .name')),
                })),
                control: textOf(held?.querySelector('summary')),
                open: held?.open ?? false,
                members: [...(held?.querySelectorAll('.held-member') ?? [])].map((cell) => ({
                    place: cell.dataset.place,
                    offset: textOf(cell.querySelector('.held-offset')),
                    value: textOf(cell.querySelector('.value')),
                    target: textOf(cell.querySelector('.pointer-target')),
                })),
                bytes: [...(held?.querySelectorAll('.held-run') ?? [])].map((run) => [
                    textOf(run.querySelector('.held-offset')),
                    textOf(run.querySelector('.name')),
                    [...run.querySelectorAll('.byte')].map(textOf).join(' '),
                ]),
            };
        }),
        arrows: [...document.querySelectorAll('#trace-map .arrow-path')].map((path) => [
            path.dataset.from,
            path.dataset.to,
        ]),
    };
}

const readLibrary = (tab) => tab.evaluate(libraryMarkup);
const objectOf = (markup, name) => markup.library.find((object) => object.name === name);

siteTest("Site draws the library's types by what they hold, and shows how the library holds them", async (t) => {
    const { tab, shown } = await openLinked(t, PROGRAM);
    if (shown === null) return;
    assert.equal(shown.state, 'drawn', shown.problem ?? '');
    for (const line of [
        'v (std::vector<int>) = {1, 4, 9, 16, 25}, size 5, capacity 8',
        'it (std::vector<int>::iterator) = \u2192 v[3]',
        's (std::string) = "Hello, Ada!", length 11, its characters in block 5',
        'scores (std::array<int, 5>) = {90, 85, 77, 68, 95}',
    ]) {
        assert.ok(shown.stepText.includes(line), `the step's words say ${line}:\n${shown.stepText.join('\n')}`);
    }
    const main = shown.frames.find((frame) => frame.name === 'main');
    assert.deepEqual(
        main.variables.map(({ name, type }) => [name, type]),
        [
            ['v', 'std::vector<int>'],
            ['it', 'std::vector<int>::iterator'],
            ['s', 'std::string'],
            ['scores', 'std::array<int, 5>'],
        ],
    );

    const before = await readLibrary(tab);
    const v = objectOf(before, 'v');
    assert.equal(v.row, true, "the vector's elements are a row");
    assert.deepEqual(v.boxes, [
        { place: 'f0:v[0]', value: '1', label: 'v[0]' },
        { place: 'f0:v[1]', value: '4', label: 'v[1]' },
        { place: 'f0:v[2]', value: '9', label: 'v[2]' },
        { place: 'f0:v[3]', value: '16', label: 'v[3]' },
        { place: 'f0:v[4]', value: '25', label: 'v[4]' },
        { place: 'f0:v[end]', value: '', label: 'reserved, not an element' },
        { place: null, value: '', label: 'reserved, not an element' },
        { place: null, value: '', label: 'reserved, not an element' },
    ]);
    assert.equal(v.facts, 'size 5, capacity 8, its elements in block 4');
    assert.equal(v.control, 'Show how the library holds it');
    assert.equal(v.open, false);
    assert.ok(
        before.arrows.some(([from, to]) => from === 'f0:it' && to === 'f0:v[3]'),
        `an arrow from the iterator to v[3]: ${JSON.stringify(before.arrows)}`,
    );
    assert.ok(!before.arrows.some(([from]) => from.startsWith('f0:v.')), 'no arrow from a member not yet shown');
    const scores = objectOf(before, 'scores');
    assert.deepEqual(
        scores.boxes.map(({ place, value }) => [place, value]),
        [
            ['f0:scores[0]', '90'],
            ['f0:scores[1]', '85'],
            ['f0:scores[2]', '77'],
            ['f0:scores[3]', '68'],
            ['f0:scores[4]', '95'],
        ],
    );
    const s = objectOf(before, 's');
    assert.equal(s.text, '"Hello, Ada!"');
    assert.equal(s.facts, 'length 11, its characters in block 5');

    await assertAccessible(tab, 'with the controls closed');
    await tab.click('#trace-map .variable[data-name="v"] .library-held summary');
    await tab.click('#trace-map .variable[data-name="s"] .library-held summary');
    await waitFor(tab, 'the members shown', () =>
        [...document.querySelectorAll('#trace-map .arrow-path')].some((path) => path.dataset.from === 'f0:v.__begin_'),
    );
    await assertAccessible(tab, 'with two controls open');
    const after = await readLibrary(tab);
    const held = objectOf(after, 'v');
    assert.equal(held.open, true);
    assert.deepEqual(held.members, [
        { place: 'f0:v.__begin_', offset: 'offset 0', value: '0x100d30', target: '\u2192 v[0]' },
        {
            place: 'f0:v.__end_',
            offset: 'offset 4',
            value: '0x100d44',
            target: '\u2192 one past the end of v (where block 4[5] lies)',
        },
        { place: 'f0:v.__cap_', offset: 'offset 8', value: '0x100d50', target: '\u2192 one past the end of block 4' },
    ]);
    assert.deepEqual(held.bytes, [
        ['offset 0', '__begin_', '30 0d 10 00'],
        ['offset 4', '__end_', '44 0d 10 00'],
        ['offset 8', '__cap_', '50 0d 10 00'],
    ]);
    for (const [from, to] of [
        ['f0:v.__begin_', 'f0:v[0]'],
        ['f0:v.__end_', 'f0:v[end]'],
    ]) {
        assert.ok(
            after.arrows.some((arrow) => arrow[0] === from && arrow[1] === to),
            `an arrow from ${from} to ${to}`,
        );
    }
    const string = objectOf(after, 's');
    assert.deepEqual(
        string.members.map(({ place, offset }) => [place, offset]),
        [
            ['f0:s.__rep_.__l.__data_', 'offset 0'],
            ['f0:s.__rep_.__l.__size_', 'offset 4'],
            ['f0:s.__rep_.__l.__cap_', 'byte 8, bits 0 to 30'],
            ['f0:s.__rep_.__l.__is_long_', 'byte 11, bit 7'],
        ],
    );
    assert.deepEqual(
        string.bytes.map(([offset, member]) => [offset, member]),
        [
            ['offset 0', '__rep_.__l.__data_'],
            ['offset 4', '__rep_.__l.__size_'],
            ['offset 8', '__rep_.__l.__cap_'],
            ['offset 11', '__rep_.__l.__cap_, __rep_.__l.__is_long_'],
        ],
    );
    await tab.close();
});
