// What the lesson prints and holds, for the browser cases: its 23 lines as
// the native suite expects them (tests/lesson_text.cpp, named by
// ARRAY_DEMO_LESSON_TEXT), and its five int32 elements as memory holds them.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

// The lesson's 23 lines, read from the native suite's own source, with
// "<address>" where an address stands.
export function lessonLines() {
    const source = readFileSync(process.env.ARRAY_DEMO_LESSON_TEXT, 'utf8');
    const block = /kLessonLines = \{([\s\S]*?)\n\};/.exec(source)[1];
    const lines = [...block.matchAll(/^\s*"((?:[^"\\]|\\.)*)",$/gm)].map(([, text]) => text.replace(/\\(.)/g, '$1'));
    assert.equal(lines.length, 23, "the suite's expected text should have 23 lines");
    return lines;
}

// The address in `actual` where `expected` has "<address>", as a list of
// one; [] for a line with no address that matches; null for one that does
// not match.
export function matchLine(expected, actual) {
    const hole = expected.indexOf('<address>');
    if (hole < 0) return actual === expected ? [] : null;
    const address = actual.slice(hole);
    return actual.startsWith(expected.slice(0, hole)) && /^\S+$/.test(address) ? [address] : null;
}

// Each element: the value printed, and the bytes memory holds for it,
// little-endian.
export const INT32_ELEMENTS = [
    { value: '4', bytes: '04 00 00 00' },
    { value: '67', bytes: '43 00 00 00' },
    { value: '24', bytes: '18 00 00 00' },
    { value: '265', bytes: '09 01 00 00' },
    { value: '231', bytes: 'e7 00 00 00' },
];
