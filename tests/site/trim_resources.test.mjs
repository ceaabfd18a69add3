// web/build/trim_resources.js refuses, with its reason and a failing
// status, a tar it cannot trim faithfully: one of which its list names
// nothing (the package has moved what the list means), and one with
// entries the compiler's own reader would misread. It then writes no tar.
// (What it keeps of the real package is folder.test.mjs's.)

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const TRIM = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'build', 'trim_resources.js');
const dir = mkdtempSync(join(tmpdir(), 'array-demo-trim-'));
after(() => rmSync(dir, { recursive: true, force: true }));

// A tar of `files` (path: text), made by the system's tar in `format`.
function tarOf(name, format, files) {
    const tree = join(dir, `${name}.tree`);
    for (const [path, text] of Object.entries(files)) {
        mkdirSync(dirname(join(tree, path)), { recursive: true });
        writeFileSync(join(tree, path), text);
    }
    const tar = join(dir, `${name}.tar`);
    execFileSync('tar', [`--format=${format}`, '-cf', tar, '-C', tree, ...Object.keys(files)]);
    return tar;
}

function trim(tar) {
    const out = `${tar}.trimmed`;
    const { status, stdout, stderr } = spawnSync(process.execPath, [TRIM, tar, out], { encoding: 'utf8' });
    return { status, stdout, stderr, wrote: existsSync(out) };
}

describe('trim_resources.js refusing a tar', () => {
    test('of which its list names nothing: each pattern that matched nothing is named', () => {
        const tar = tarOf('elsewhere', 'ustar', { 'include/stdio.h': 'int printf(const char *, ...);\n' });
        const { status, stdout, stderr, wrote } = trim(tar);
        assert.equal(status, 1);
        assert.equal(stdout, '');
        assert.ok(stderr.startsWith(`trim_resources: these patterns of resources_kept.js match nothing in ${tar}:\n`));
        for (const pattern of ['include/c++/v1/**', 'include/stddef.h', 'lib/wasm32-wasip1/libc.a']) {
            assert.ok(stderr.includes(`\n    ${pattern}\n`), stderr);
        }
        assert.equal(wrote, false);
    });

    test("with a long name in GNU's own form, which the compiler's reader does not read", () => {
        const long = `include/c++/v1/${'a'.repeat(120)}.h`;
        const tar = tarOf('long-name', 'gnu', { [long]: '\n' });
        const { status, stderr, wrote } = trim(tar);
        assert.equal(status, 1);
        assert.equal(stderr, `trim_resources: ${tar}: the tar entry ././@LongLink is neither a file nor a directory\n`);
        assert.equal(wrote, false);
    });

    test('with a name too long for its field, in the POSIX form', () => {
        const long = `include/c++/v1/${'b'.repeat(60)}/${'c'.repeat(60)}.h`;
        const tar = tarOf('prefix', 'ustar', { [long]: '\n' });
        const { status, stderr, wrote } = trim(tar);
        assert.equal(status, 1);
        assert.match(
            stderr,
            /^trim_resources: .*: the tar entry c{60}\.h has a name prefix, which the compiler does not read\n$/,
        );
        assert.equal(wrote, false);
    });

    test('that is not a tar', () => {
        const notTar = join(dir, 'not.tar');
        writeFileSync(notTar, 'x'.repeat(2048));
        const { status, stderr, wrote } = trim(notTar);
        assert.equal(status, 1);
        assert.equal(stderr, `trim_resources: ${notTar}: the tar entry at byte 0 (${'x'.repeat(100)}) is not ustar\n`);
        assert.equal(wrote, false);
    });
});
