// The built site as a folder to hand to a host: the compiler's files as
// the package has them, byte for byte, but for its resources tar, trimmed
// to what the site's compiles read; compressed copies that unpack to their
// files, listed in files.json; the brotli decoder as its package has it;
// the precompiled header described as made; the licence texts and the
// host's README; no file over a static host's limit.
//
// Set by CTest, beside site.mjs's: ARRAY_DEMO_NODE_TOOLS, where npm
// installed the site's packages.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, posix, relative, sep } from 'node:path';
import { env } from 'node:process';
import { describe, test } from 'node:test';
import { createHash } from 'node:crypto';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { EARLY_FILES } from '../../web/site/early_fetches.js';
import { SITE, SITE_SOURCES, skipUnlessBuilt } from './site.mjs';

const TOOLS = env.ARRAY_DEMO_NODE_TOOLS ?? join(SITE, '..', 'module', 'node-tools');
const PACKAGE = join(TOOLS, 'node_modules', '@yowasp', 'clang');
const DECODER = join(TOOLS, 'node_modules', 'brotli-dec-wasm');

function filesUnder(dir) {
    return readdirSync(dir, { withFileTypes: true, recursive: true })
        .filter((entry) => entry.isFile())
        .map((entry) => relative(dir, join(entry.parentPath ?? entry.path, entry.name)))
        .sort();
}

const read = (...path) => readFileSync(join(SITE, ...path));

// A tar's entries as the system's tar lists them: type, mode, owner, size,
// time and path, one a line.
function tarListing(file) {
    const listing = execFileSync('tar', ['--numeric-owner', '--full-time', '-tvf', file], { encoding: 'utf8' });
    return listing
        .trimEnd()
        .split('\n')
        .map((line) => line.replace(/ +/g, ' ').replace(/\/$/, ''));
}

// A tar's files, path to bytes, as the system's tar unpacks them.
function tarFiles(file) {
    const dir = mkdtempSync(join(tmpdir(), 'array-demo-tar-'));
    try {
        execFileSync('tar', ['-xf', file, '-C', dir]);
        return new Map(filesUnder(dir).map((path) => [path.split(sep).join('/'), readFileSync(join(dir, path))]));
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

describe('the site folder', { skip: skipUnlessBuilt }, () => {
    test("clang/ holds the compiler package's files, each with its .br; all but the tar unchanged", () => {
        const packaged = readdirSync(join(PACKAGE, 'gen')).sort();
        const copies = readdirSync(join(SITE, 'clang'))
            .filter((name) => !/\.(gz|br)$/.test(name))
            .sort();
        assert.deepEqual(copies, packaged);
        for (const name of packaged.filter((name) => name !== 'llvm-resources.tar')) {
            assert.ok(read('clang', name).equals(readFileSync(join(PACKAGE, 'gen', name))), `${name} is as packaged`);
        }
        assert.deepEqual(
            readdirSync(join(SITE, 'clang')).sort(),
            packaged.flatMap((name) => [name, `${name}.br`]).sort(),
        );
    });

    test("llvm-resources.tar is the package's trimmed: each file it keeps is the package's, as tar lists it", () => {
        const whole = tarListing(join(PACKAGE, 'gen', 'llvm-resources.tar'));
        const trimmed = tarListing(join(SITE, 'clang', 'llvm-resources.tar'));
        assert.ok(trimmed.length < whole.length, `${trimmed.length} of ${whole.length} entries`);
        // In the package's order: a directory before what it holds.
        const kept = new Set(trimmed);
        assert.deepEqual(
            whole.filter((line) => kept.has(line)),
            trimmed,
        );
        const wholeFiles = tarFiles(join(PACKAGE, 'gen', 'llvm-resources.tar'));
        for (const [path, bytes] of tarFiles(join(SITE, 'clang', 'llvm-resources.tar'))) {
            assert.ok(bytes.equals(wholeFiles.get(path)), `${path} is as packaged`);
        }
    });

    test('llvm-resources.tar holds what a wasm32 compile reads, and none of what it leaves out', () => {
        const paths = new Set(
            tarListing(join(SITE, 'clang', 'llvm-resources.tar')).map((line) => line.split(' ').pop()),
        );
        const holds = [
            'include/c++/v1/iostream',
            'include/c++/v1/__config_site',
            'include/c++/v1/__algorithm/sort.h',
            'include/wasm32-wasip1/stdio.h',
            'include/wasm32-wasip1/sys/types.h',
            'include/stddef.h',
            'include/stdint.h',
            'include/stdarg.h',
            'include/__stddef_size_t.h',
            'include/wasm_simd128.h',
            'lib/wasm32-wasip1/crt1-command.o',
            'lib/wasm32-wasip1/libc++.a',
            'lib/wasm32-wasip1/libc++abi.a',
            'lib/wasm32-wasip1/libc.a',
            'lib/wasm32-unknown-wasip1/libclang_rt.builtins.a',
        ];
        assert.deepEqual(
            holds.filter((path) => !paths.has(path)),
            [],
        );
        const leavesOut = [
            'include/immintrin.h',
            'include/arm_acle.h',
            'include/altivec.h',
            'include/hexagon_protos.h',
            'include/opencl-c.h',
            'include/__clang_cuda_runtime_wrapper.h',
            'include/hlsl.h',
            'include/module.modulemap',
            'include/c++/v1/module.modulemap',
            'lib/wasm32-unknown-wasip1/libclang_rt.profile.a',
            'lib/wasm32-wasip1/libm.a',
        ];
        assert.deepEqual(
            leavesOut.filter((path) => paths.has(path)),
            [],
        );
        const foldersLeftOut = [
            'include/c++/v1/__cxx03',
            'include/sanitizer',
            'include/hlsl',
            'include/ppc_wrappers',
            'include/cuda_wrappers',
            'include/openmp_wrappers',
            'include/profile',
            'share',
        ];
        assert.deepEqual(
            [...paths].filter((path) =>
                foldersLeftOut.some((folder) => path === folder || path.startsWith(`${folder}/`)),
            ),
            [],
        );
    });

    test('every .gz and .br copy unpacks to the file beside it', () => {
        const copies = filesUnder(SITE).filter((path) => /\.(gz|br)$/.test(path));
        for (const copy of copies) {
            const unpack = copy.endsWith('.gz') ? gunzipSync : brotliDecompressSync;
            assert.ok(unpack(read(copy)).equals(read(copy.slice(0, -3))), `${copy} unpacks to its file`);
        }
        assert.deepEqual(
            copies.filter((path) => path.endsWith('.gz')),
            ['brotli/brotli_dec_wasm_bg.wasm.gz', 'site/editor.js.gz'],
            "the gzip copies, which the browser unpacks itself: the decoder's own, and the editor's, for the page",
        );
        for (const path of ['clang/llvm.core.wasm', 'clang/llvm-resources.tar']) {
            assert.ok(copies.includes(`${path}.br`), `${path} has its copy`);
        }
    });

    test("files.json lists each file with a .br copy: its size, first bytes and hash, and the copy's", () => {
        const { files } = JSON.parse(read('files.json'));
        const withCopies = filesUnder(SITE)
            .filter((path) => path.endsWith('.br'))
            .map((path) => path.slice(0, -3));
        assert.deepEqual(Object.keys(files).sort(), withCopies);
        const head = (bytes) => bytes.subarray(0, 16).toString('hex');
        for (const [path, entry] of Object.entries(files)) {
            const [own, copy] = [read(path), read(`${path}.br`)];
            assert.deepEqual(
                entry,
                {
                    size: own.length,
                    head: head(own),
                    sha256: createHash('sha256').update(own).digest('hex'),
                    br: { size: copy.length, head: head(copy) },
                },
                path,
            );
        }
        assert.equal(files['clang/llvm.core.wasm'].head.slice(0, 8), '0061736d', 'a module begins \\0asm');
    });

    test("brotli/ holds the decoder package's web build, unchanged, and licenses/ its licence", () => {
        for (const name of ['brotli_dec_wasm.js', 'brotli_dec_wasm_bg.wasm']) {
            assert.ok(read('brotli', name).equals(readFileSync(join(DECODER, 'pkg', name))), `${name} is as packaged`);
        }
        assert.ok(
            read('licenses', 'brotli-dec-wasm-LICENSE-MIT.txt').equals(readFileSync(join(DECODER, 'LICENSE-MIT.txt'))),
        );
    });

    test('the files the page fetches for the compile worker at once are copies files.json lists; no precompiled header is served', () => {
        const { files } = JSON.parse(read('files.json'));
        assert.deepEqual(EARLY_FILES, ['clang/llvm.core.wasm.br', 'clang/llvm-resources.tar.br']);
        for (const path of EARLY_FILES) assert.ok(Object.hasOwn(files, path.replace(/\.br$/, '')), path);
        assert.equal(existsSync(join(SITE, 'pch')), false, 'the worker makes it');
    });

    test("licenses/ holds LLVM's licence with its exceptions, and wasi-libc's", () => {
        const llvm = read('licenses', 'LLVM.txt').toString();
        assert.match(llvm, /^ +Apache License\n +Version 2\.0, January 2004$/m);
        assert.match(llvm, /^ +END OF TERMS AND CONDITIONS$/m);
        assert.match(
            llvm,
            /^---- LLVM Exceptions to the Apache 2\.0 License ----\n\nAs an exception, if, as a result of your compiling/m,
        );
        assert.match(llvm, /with respect to the Combined\nSoftware\.\n$/);
        assert.match(read('licenses', 'wasi-libc-debian-copyright.txt').toString(), /^Upstream-Name: wasi-libc$/m);
        for (const name of ['LLVM-debian-copyright.txt', 'Apache-2.0.txt', 'CC0-1.0.txt']) {
            assert.ok(statSync(join(SITE, 'licenses', name)).size > 0, name);
        }
        assert.ok(read('licenses', 'README.md').equals(readFileSync(join(SITE_SOURCES, 'LICENSES.md'))));
    });

    test('the page and its workers stand in the site at their paths under web/, byte for byte', () => {
        const WEB = join(SITE_SOURCES, '..');
        const reached = new Set();
        const visit = (path) => {
            if (reached.has(path)) return;
            reached.add(path);
            const text = read(...path.split('/')).toString();
            assert.ok(text === readFileSync(join(WEB, path), 'utf8'), `${path} is web/${path}`);
            for (const [, imported] of text.matchAll(/^import [^;]*? from '(\.\.?\/[\w./-]+)';$/gm)) {
                const target = posix.join(posix.dirname(path), imported);
                if (target !== 'site/editor.js') visit(target);
            }
        };
        ['site/site_main.js', 'workers/compile/compile_worker.js', 'workers/run/run_worker.js'].forEach(visit);
        for (const folder of [
            'bytes/',
            'wasm/',
            'trace/',
            'step_view/',
            'run/',
            'compile/',
            'pack/',
            'lesson/',
            'run_section/',
            'site/',
            'workers/compile/',
            'workers/run/',
        ]) {
            assert.ok(
                [...reached].some((path) => path.startsWith(folder)),
                `nothing reached in ${folder}`,
            );
        }
        assert.ok(statSync(join(SITE, 'site', 'editor.js')).size > 0, 'the bundled editor');
        assert.ok(
            gunzipSync(read('site', 'editor.js.gz')).equals(read('site', 'editor.js')),
            'and its gzip copy, which the page fetches in its place, unpacks to it',
        );
    });

    test("README.md is the host's guide", () => {
        assert.ok(read('README.md').equals(readFileSync(join(SITE_SOURCES, 'HOSTING.md'))));
    });

    test("no file is as large as 100 MiB, a static host's limit for one file", () => {
        const sizes = filesUnder(SITE).map((path) => [path, statSync(join(SITE, path)).size]);
        assert.deepEqual(
            sizes.filter(([, size]) => size >= 100 * 1024 * 1024),
            [],
        );
    });
});
