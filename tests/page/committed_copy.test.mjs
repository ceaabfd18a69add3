// The one-file page kept in the repository, docs/array_demo.html, for a
// learner with no compiler to download and open: it is the page as the
// wasm build makes it, byte for byte, so that it can never be stale. When
// the page changes, the failure says the one command that copies the new
// page over it.
//
// Set by CTest: ARRAY_DEMO_PAGE (the one-file page as built) and
// ARRAY_DEMO_COMMITTED_PAGE (its copy in the repository).

import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { isAbsolute, relative } from 'node:path';
import { env } from 'node:process';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const { ARRAY_DEMO_PAGE: BUILT, ARRAY_DEMO_COMMITTED_PAGE: COMMITTED } = env;

// A path as the reader would type it from the repository's top, where the
// command is run; one outside it stays whole.
const root = fileURLToPath(new URL('../../', import.meta.url));
const typed = (path) => {
    const inside = relative(root, path);
    return inside.startsWith('..') || isAbsolute(inside) ? path : inside;
};

test('docs/array_demo.html is the one-file page as the build makes it, byte for byte', () => {
    const built = readFileSync(BUILT);
    const committed = existsSync(COMMITTED) ? readFileSync(COMMITTED) : null;
    const state = committed ? `(${committed.length} bytes) is not` : 'is missing: it should be';
    assert.ok(
        committed?.equals(built),
        `${typed(COMMITTED)} ${state} the page as built, ${typed(BUILT)} (${built.length} bytes). ` +
            `Look at the page as built, then refresh the copy, at the repository's top:` +
            `\n\n    cp ${typed(BUILT)} ${typed(COMMITTED)}\n`,
    );
});
