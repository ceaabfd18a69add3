// What the lesson prints, for the browser and site cases: its 23 lines as
// tests/lesson.txt holds them, the file the native suite compiles in (named
// by ARRAY_DEMO_LESSON_TEXT, which CTest sets; else the one beside these
// tests).

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { env } from 'node:process';
import { fileURLToPath } from 'node:url';

// The lesson's 23 lines, without their line ends, with "<address>" where
// an address stands.
export function lessonLines() {
    const file = env.ARRAY_DEMO_LESSON_TEXT ?? fileURLToPath(new URL('../lesson.txt', import.meta.url));
    const text = readFileSync(file, 'utf8');
    assert.ok(text.endsWith('\n'), `${file}: its last line should have a line end`);
    // A checkout that turned LF into CR LF (git's core.autocrlf) holds the
    // same lines.
    const lines = text.slice(0, -1).split(/\r?\n/);
    assert.equal(lines.length, 23, `${file} should hold 23 lines`);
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
