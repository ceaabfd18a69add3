// The library's functions kept as rewritten from one compile to the next
// (web/trace/library_cache.js): an edit's module rewritten with the cache
// is the one rewritten without it, byte for byte, with the same tables;
// the library an edit left as it was is taken from the cache; and a
// library function whose bytes changed is rewritten again, never served
// as it was.

import assert from 'node:assert/strict';
import { Buffer } from 'node:buffer';
import { describe, test } from 'node:test';

import { compileForTrace } from '../../web/compile/compile_debug.js';
import { OP, decodeInstructions } from '../../web/wasm/instructions.js';
import { readCode } from '../../web/wasm/sections.js';
import { createLibraryCache, prepareTrace } from '../../web/trace/prepare.js';
import { lesson, siteCompiler, skipUnlessBuilt } from './trace_setup.mjs';

// Each source's module built for the trace, once.
const builds = new Map();
function built(source) {
    if (!builds.has(source)) {
        builds.set(
            source,
            siteCompiler().then(async ({ runClang }) => {
                const result = await compileForTrace(runClang, source);
                if (!result.ok) throw new Error(result.diagnostics);
                return result.module;
            }),
        );
    }
    return builds.get(source);
}

const withValue = (value) => lesson().replace('{4, 67, 24, 265, 231}', `{4, 67, 24, ${value}, 231}`);

// A cache that counts the bodies it had to rewrite itself, and keeps
// where in its module each body it was asked for lies.
function countingCache() {
    const cache = createLibraryCache();
    const counted = {
        made: 0,
        asked: [],
        rewritten(bytes, salt, make) {
            counted.asked.push(bytes.byteOffset);
            return cache.rewritten(bytes, salt, () => {
                counted.made++;
                return make();
            });
        },
        finish: () => cache.finish(),
    };
    return counted;
}

function assertSamePrepared(cached, fresh) {
    assert.ok(Buffer.from(cached.module).equals(Buffer.from(fresh.module)), 'the modules are equal, byte for byte');
    for (const table of ['places', 'functions', 'globals', 'globalsRefused', 'memory', 'refused', 'heapChecked']) {
        assert.deepEqual(cached[table], fresh[table], table);
    }
}

// `module` with one constant of a library function changed (the first
// of those at `offsets`, where their bodies lie in it, that has an
// i32.const of one byte, its value's lowest bit flipped): that function's
// bytes are new, their length the same.
function withLibraryConstantChanged(module, offsets) {
    const changed = module.slice();
    const { section, bodies } = readCode(changed);
    const code = changed.subarray(section.contentStart, section.end);
    const library = new Set(offsets.map((offset) => offset - module.byteOffset - section.contentStart));
    for (const body of bodies.filter(({ start }) => library.has(start))) {
        const constant = decodeInstructions(code, body.codeStart, body.end).find(
            ({ op, at }) => op === OP.i32Const && code[at + 1] > 0 && code[at + 1] < 0x3f,
        );
        if (constant === undefined) continue;
        code[constant.at + 1] ^= 1;
        return changed;
    }
    throw new Error('no library function with a constant of one byte');
}

describe('the library kept as rewritten from one compile to the next', { skip: skipUnlessBuilt }, () => {
    test("an edit's module rewritten with the cache is the one rewritten without it", async () => {
        const cache = countingCache();
        const first = await built(lesson());
        const source = withValue(7001);
        const edit = await built(source);
        assertSamePrepared(prepareTrace(first, { source: lesson(), cache }), prepareTrace(first, { source: lesson() }));
        const before = cache.made;
        assert.ok(before > 1000, `the lesson's library, ${before} functions, rewritten once`);
        assertSamePrepared(prepareTrace(edit, { source, cache }), prepareTrace(edit, { source }));
        assert.equal(cache.made, before, 'the edit rewrote none of the library again');
    });

    test('a library function whose bytes changed is rewritten again, not served as it was', async () => {
        const cache = countingCache();
        const module = await built(lesson());
        const stale = prepareTrace(module, { source: lesson(), cache });
        const changed = withLibraryConstantChanged(module, cache.asked);
        const before = cache.made;
        const again = prepareTrace(changed, { source: lesson(), cache });
        assert.equal(cache.made, before + 1, 'the changed function alone was rewritten again');
        assertSamePrepared(again, prepareTrace(changed, { source: lesson() }));
        assert.ok(!Buffer.from(again.module).equals(Buffer.from(stale.module)), 'the change is in the module');
    });
});

describe('what the cache serves, and how long it keeps it', () => {
    // A cache, and a rewrite of `bytes` with `salt` through it: whether
    // the cache had to make it.
    function asker() {
        const cache = createLibraryCache();
        const made = (bytes, salt) => {
            let called = false;
            cache.rewritten(Uint8Array.from(bytes), salt, () => {
                called = true;
                return { made: Uint8Array.of(...bytes, 0) };
            });
            return called;
        };
        return { cache, made };
    }

    test('the same bytes with the same salt are served; other bytes, or another salt, are made', () => {
        const { made } = asker();
        assert.equal(made([1, 2, 3], '0 5 6'), true);
        assert.equal(made([1, 2, 3], '0 5 6'), false);
        assert.equal(made([1, 2, 4], '0 5 6'), true);
        assert.equal(made([1, 2, 3], '1 5 6'), true);
        assert.equal(made([1, 2], '0 5 6'), true);
    });

    test('what a module asked for is kept for the next, and what it did not is dropped', () => {
        const { cache, made } = asker();
        made([1], 's');
        made([2], 's');
        cache.finish();
        assert.equal(made([1], 's'), false);
        cache.finish();
        assert.equal(made([1], 's'), false);
        assert.equal(made([2], 's'), true);
    });

    test('what it made is given back as it was made', () => {
        const cache = createLibraryCache();
        const first = cache.rewritten(Uint8Array.of(9, 9), 's', () => ({ made: Uint8Array.of(7) }));
        const again = cache.rewritten(Uint8Array.of(9, 9), 's', () => ({ made: Uint8Array.of(8) }));
        assert.deepEqual(again, { made: Uint8Array.of(7) });
        assert.equal(again, first);
    });
});
