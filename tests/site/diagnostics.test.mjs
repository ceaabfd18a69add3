// The bounds on the compiler's messages (web/compile/limits.js):
// the worker keeps at most 1 MiB of them and stops Clang past it; the page
// is given at most its first 200 lines, of at most 64 KiB, with an account
// of what was left out; the lines marked are those of what is shown. The
// cutting alone, then the site's own compiler (as the worker loads it) on
// floods of warnings; and the compiler's stack running out, said as such.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { compile } from '../../web/compile/compile.js';
import { DIAGNOSTICS_KEPT, DIAGNOSTICS_SHOWN_BYTES, DIAGNOSTICS_SHOWN_LINES } from '../../web/compile/limits.js';
import { DiagnosticsPastLimit, diagnosticsSink, shownDiagnostics } from '../../web/compile/diagnostics.js';
import { loadCompiler } from '../../web/workers/compile/load_compiler.js';
import { folderFiles, lessonSource, siteBase, skipUnlessBuilt } from './site.mjs';

const utf8 = (text) => new TextEncoder().encode(text);
const bounds = { lines: 3, limit: 20 };

describe('what of the messages is shown', () => {
    test('all of them, where they fit', () => {
        assert.deepEqual(shownDiagnostics(utf8('a\nb\nc\n'), bounds), { text: 'a\nb\nc\n', cut: null });
        assert.deepEqual(shownDiagnostics(utf8(''), bounds), { text: '', cut: null });
    });

    test('the first lines, cut at a line end, and how many there were', () => {
        assert.deepEqual(shownDiagnostics(utf8('a\nb\nc\nd\ne'), bounds), {
            text: 'a\nb\nc\n',
            cut: { lines: 5, bytes: 9, shownLines: 3, shownBytes: 6, stopped: false },
        });
        // 20 bytes hold the first two lines only.
        assert.deepEqual(shownDiagnostics(utf8('012345678\n01234567\n0\n'), bounds), {
            text: '012345678\n01234567\n',
            cut: { lines: 3, bytes: 21, shownLines: 2, shownBytes: 19, stopped: false },
        });
    });

    test('one line longer than the bound, cut where no character is split', () => {
        // "é" is two bytes, at 19 and 20: the cut comes before it.
        const { text, cut } = shownDiagnostics(utf8(`${'x'.repeat(19)}é${'y'.repeat(10)}\n`), bounds);
        assert.equal(text, 'x'.repeat(19));
        assert.deepEqual(cut, { lines: 1, bytes: 32, shownLines: 1, shownBytes: 19, stopped: false });
    });

    test('a compiler stopped at the bound is said to be, even where all it printed is shown', () => {
        assert.deepEqual(shownDiagnostics(utf8('a\n'), { ...bounds, stopped: true }).cut, {
            lines: 1,
            bytes: 2,
            shownLines: 1,
            shownBytes: 2,
            stopped: true,
        });
    });
});

describe('what of the messages the worker keeps', () => {
    test('up to its bound, then it stops the compiler by throwing, and keeps nothing more', () => {
        const sink = diagnosticsSink(10);
        sink.write(utf8('0123'));
        sink.write(null);
        assert.throws(() => sink.write(utf8('456789abc')), DiagnosticsPastLimit);
        sink.write(utf8('more'));
        assert.equal(sink.full(), true);
        assert.equal(new TextDecoder().decode(sink.bytes()), '0123456789');
    });
});

// `count` thousand warnings, each with its notes: 15 lines and 650 bytes
// the thousand. `before` and `after` stand before and after them in main.
const flood = (count, { before = '', after = '' } = {}) =>
    '#define W { int unused; }\n' +
    '#define W10 W W W W W W W W W W\n' +
    '#define W100 W10 W10 W10 W10 W10 W10 W10 W10 W10 W10\n' +
    '#define W1000 W100 W100 W100 W100 W100 W100 W100 W100 W100 W100\n' +
    'int main() {\n' +
    before +
    '    W1000\n'.repeat(count) +
    after +
    '    return 0;\n' +
    '}\n';

const lineCount = (text) => text.split('\n').length - (text.endsWith('\n') ? 1 : 0);

describe("the site's compiler on floods of messages", { skip: skipUnlessBuilt }, () => {
    let compiler;
    before(async () => {
        compiler = await loadCompiler({ base: siteBase(), files: folderFiles });
    });
    const compileOf = (source) => compile(compiler.runLLVM, source, compiler.pch);

    test('warnings past the bound shown are cut, the program still compiles, and the cut is told', async () => {
        const result = await compileOf(flood(1));
        assert.equal(result.ok, true);
        assert.equal(lineCount(result.diagnostics), DIAGNOSTICS_SHOWN_LINES);
        assert.ok(result.diagnostics.length <= DIAGNOSTICS_SHOWN_BYTES);
        assert.match(result.diagnostics, /^main\.cpp:6:5: warning: unused variable 'unused' \[-Wunused-variable\]$/m);
        assert.deepEqual(result.diagnosticsCut, {
            lines: 15001,
            bytes: result.diagnosticsCut.bytes,
            shownLines: DIAGNOSTICS_SHOWN_LINES,
            shownBytes: utf8(result.diagnostics).length,
            stopped: false,
        });
        assert.ok(result.diagnosticsCut.bytes > 600000, `${result.diagnosticsCut.bytes} bytes printed`);
    });

    test('an error past what is shown marks no line; one within it does', async () => {
        const late = await compileOf(flood(1, { after: '    int late = ;\n' }));
        assert.equal(late.ok, false);
        assert.doesNotMatch(late.diagnostics, /error/, 'the error lies past what is shown');
        assert.deepEqual(late.errorLines, [], 'and its line is not marked');

        const early = await compileOf(flood(1, { before: '    int early = ;\n' }));
        assert.match(early.diagnostics, /^main\.cpp:6:17: error: expected expression$/m);
        assert.deepEqual(early.errorLines, [6]);
    });

    test("a compiler that prints past the worker's bound is stopped there, and the next compile runs", async () => {
        const started = performance.now();
        const result = await compileOf(flood(100));
        const ms = performance.now() - started;
        assert.equal(result.ok, false);
        assert.equal(result.crashed, false, 'stopped, not crashed');
        assert.equal(result.diagnosticsCut.stopped, true);
        assert.equal(result.diagnosticsCut.bytes, DIAGNOSTICS_KEPT, 'it kept 1 MiB, and no more');
        assert.equal(lineCount(result.diagnostics), DIAGNOSTICS_SHOWN_LINES);
        // All 100,000 warnings would be 65 MB, and take a minute.
        assert.ok(ms < 20000, `stopped after ${ms.toFixed(0)} ms`);

        const next = await compileOf(lessonSource());
        assert.equal(next.ok, true, next.diagnostics);
        assert.equal(next.diagnosticsCut, null);
    });

    test('the compiler running out of its own stack is said to be so', async () => {
        // A sum 20,000 terms long: an expression nested 20,000 deep, which
        // overflows the compiler's stack in Node and in all three engines.
        const result = await compileOf(`int main() { return ${Array(20000).fill('1').join(' + ')}; }\n`);
        assert.equal(result.ok, false);
        assert.equal(result.crashed, true);
        assert.equal(result.stackOverflow, true);
        assert.match(result.diagnostics, /^the compiler crashed: RangeError: Maximum call stack size exceeded$/m);

        const next = await compileOf(lessonSource());
        assert.equal(next.ok, true, next.diagnostics);
    });
});
