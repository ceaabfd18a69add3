// Claims about the writes and reads of memory as the site draws them, in a
// real browser against the site served on loopback: a table of programs,
// each opened by its #code= link and run, and the boxes, marks and words its
// last step must show. An array never written is drawn indeterminate with
// its bytes; a write past its end is drawn where it landed, as a dashed slot
// past the array holding what it wrote, and said; the elements a line wrote
// and read are marked; and a write through a null pointer stops the run at
// its line, its steps kept.
//
// The harness, its waits and its readers are site_toolkit.mjs's.

import assert from 'node:assert/strict';

import { openLinked, siteTest } from './site_toolkit.mjs';

const program = (lines) => `${lines.join('\n')}\n`;

const cellsOf = (shown, name) =>
    shown.frames.find((frame) => frame.name === 'main').variables.find((variable) => variable.name === name).cells;

// Each program, and what its last step must show: `check(shown)` holds
// the page to it.
const PROGRAMS = [
    {
        what: 'an array never written but for a[0], and a line that reads a[0] and writes one past the end',
        source: program([
            'int main()',
            '{',
            '    int a[5];',
            '    a[0] = 3;',
            '    int sum = 0;',
            '    a[5] = 7; sum += a[0];',
            '    return sum - 3;',
            '}',
        ]),
        check(shown) {
            assert.equal(shown.state, 'drawn', shown.problem ?? '');
            const cells = cellsOf(shown, 'a');
            assert.deepEqual(
                cells.map(({ place, value, bytes, indeterminate, read, written, stray, label }) => ({
                    place,
                    value,
                    bytes,
                    indeterminate,
                    read,
                    written,
                    stray,
                    label,
                })),
                [
                    {
                        place: 'f0:a[0]',
                        value: '3',
                        bytes: '03 00 00 00',
                        indeterminate: null,
                        read: true,
                        written: false,
                        stray: false,
                        label: null,
                    },
                    ...[1, 2, 3, 4].map((i) => ({
                        place: `f0:a[${i}]`,
                        value: '?',
                        bytes: '00 00 00 00',
                        indeterminate: 'indeterminate: never written',
                        read: false,
                        written: false,
                        stray: false,
                        label: null,
                    })),
                    {
                        place: 'f0:a[end]',
                        value: '7',
                        bytes: '07 00 00 00',
                        indeterminate: null,
                        read: false,
                        written: true,
                        stray: true,
                        label: 'written past the end: no variable lies there',
                    },
                ],
            );
            const sum = cellsOf(shown, 'sum')[0];
            assert.deepEqual([sum.value, sum.written, sum.read, sum.changed], ['3', true, true, true]);
            for (const line of [
                'a[5] = 7; sum += a[0] wrote 4 bytes one past the end of a: no variable lies there.',
                'Written since the step before: sum.',
                'Read since the step before: a[0], sum.',
            ]) {
                assert.ok(shown.stepText.includes(line), shown.stepText.join('\n'));
            }
        },
    },
    {
        what: 'a write through a null pointer stops the run at its line, with the output and steps up to there',
        source: program([
            '#include <iostream>',
            '',
            'int main()',
            '{',
            '    int* p = nullptr;',
            '    std::cout << "before" << std::endl;',
            '    *p = 5;',
            '    return 0;',
            '}',
        ]),
        check(shown) {
            assert.equal(
                shown.problem,
                'The program was stopped: *p = 5 at line 7 writes through a null pointer. Its output and its steps up to there are below.',
            );
            assert.equal(shown.output, 'before\n');
            assert.equal(shown.stepText[0].replace(/^Step \d+ of \d+, /, ''), 'line 7.');
            assert.deepEqual(cellsOf(shown, 'p')[0].target, 'a null pointer: it points at nothing');
        },
    },
];

siteTest(
    'Site draws what each line wrote and read: never written, past the end, and through a null pointer',
    async (t) => {
        for (const { what, source, check } of PROGRAMS) {
            const { tab, shown } = await openLinked(t, source);
            if (shown === null) return;
            try {
                check(shown);
            } catch (error) {
                error.message = `${what}: ${error.message}`;
                throw error;
            }
            await tab.close();
        }
    },
);
