// The site's llvm-resources.tar is trimmed to what a wasm32 compile reads
// (web/build/resources_kept.js); a learner cannot tell. Each header a
// learner may include, in a program of its own, compiles and links with
// the site's compile exactly as with the compiler package's whole tar: the
// same outcome, the same messages, the same module to the byte, from the
// same header files. The
// lesson's module is the same with either tar, with the precompiled header
// and without. A header that is left out is Clang's own "file not found".
//
// The compiles run in a few threads (two_tars_worker.mjs), each with both
// compilers; each header is still a compile of its own.
//
// Set by CTest, beside site.mjs's: ARRAY_DEMO_NODE_TOOLS, where npm
// installed the compiler's package.

import assert from 'node:assert/strict';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { env } from 'node:process';
import { after, before, describe, test } from 'node:test';
import { Worker } from 'node:worker_threads';

import { compile } from '../../web/compile/compile.js';
import { loadCompiler } from '../../web/workers/compile/load_compiler.js';
import { SITE, folderFiles, lessonSource, siteBase, skipUnlessBuilt } from './site.mjs';

const TOOLS = env.ARRAY_DEMO_NODE_TOOLS ?? join(SITE, '..', 'module', 'node-tools');
const WHOLE = join(TOOLS, 'node_modules', '@yowasp', 'clang', 'gen', 'bundle.js');
const TRIMMED = join(SITE, 'clang', 'bundle.js');

const LINKS = 'links';

// What a learner may include: every header of C++17's library, of its C
// library, and of C's (to C23), then some from elsewhere. The outcome is
// the package's as it is: LINKS, or words its messages hold.
const TABLE = [
    {
        what: "C++17's library headers",
        outcome: LINKS,
        headers: `algorithm any array atomic bitset chrono codecvt complex condition_variable deque exception execution
            filesystem forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
            iterator limits list locale map memory memory_resource mutex new numeric optional ostream queue random
            ratio regex scoped_allocator set shared_mutex sstream stack stdexcept streambuf string string_view
            strstream system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility
            valarray variant vector`,
    },
    {
        what: "C++17's headers of the C library",
        outcome: LINKS,
        headers: `cassert ccomplex cctype cerrno cfenv cfloat cinttypes ciso646 climits clocale cmath cstdalign cstdarg
            cstdbool cstddef cstdint cstdio cstdlib cstring ctgmath ctime cuchar cwchar cwctype`,
    },
    {
        what: "C's headers",
        outcome: LINKS,
        headers: `assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h
            stdalign.h stdarg.h stdatomic.h stdbool.h stdckdint.h stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h
            string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h`,
    },
    {
        what: 'setjmp, which WebAssembly without its exceptions lacks',
        outcome: 'error: Setjmp/longjmp support requires Exception handling support',
        headers: 'csetjmp setjmp.h',
    },
    {
        what: 'signals, which WASI lacks',
        outcome: 'error: "wasm lacks signal support',
        headers: 'csignal signal.h',
    },
    {
        what: 'C23 headers the C library does not have',
        outcome: "fatal error: 'stdbit.h' file not found",
        headers: 'stdbit.h',
    },
    {
        what: 'later C++ headers, which compile as C++17',
        outcome: LINKS,
        headers: 'bit concepts format numbers ranges span version',
    },
    {
        what: "POSIX's headers that WASI has, and wasm32's own intrinsics",
        outcome: LINKS,
        headers: 'pthread.h unistd.h wasm_simd128.h',
    },
    ...['bits/stdc++.h', 'conio.h', 'windows.h', 'iostream.h', 'arm_neon.h'].map((header) => ({
        what: "other compilers' and systems' headers",
        outcome: `fatal error: '${header}' file not found`,
        headers: header,
    })),
];

const program = (header) => `#include <${header}>\n\nint main()\n{\n    return 0;\n}\n`;

// The threads, each sent its share of the sources in turn.
function twoTarsPool(size) {
    const url = new URL('./two_tars_worker.mjs', import.meta.url);
    const threads = Array.from({ length: size }, () => ({
        worker: new Worker(url, { workerData: { bundles: [WHOLE, TRIMMED] } }),
        pending: new Map(),
    }));
    for (const { worker, pending } of threads) {
        worker.on('message', ({ id, ...results }) => {
            pending.get(id).resolve(results);
            pending.delete(id);
        });
        const failAll = (error) => {
            pending.forEach(({ reject }) => reject(error));
            pending.clear();
        };
        worker.on('error', failAll);
        worker.on('exit', (code) => failAll(new Error(`a compiling thread ended with status ${code}`)));
    }
    let sent = 0;
    return {
        compile(source) {
            const id = sent++;
            const { worker, pending } = threads[id % threads.length];
            return new Promise((resolve, reject) => {
                pending.set(id, { resolve, reject });
                worker.postMessage({ id, source });
            });
        },
        close: () => Promise.all(threads.map(({ worker }) => worker.terminate())),
    };
}

function assertSameModule(whole, trimmed) {
    assert.ok(whole !== null && trimmed !== null, 'both linked');
    assert.ok(
        Buffer.from(trimmed).equals(Buffer.from(whole)),
        `the modules differ (${whole.length}, ${trimmed.length})`,
    );
}

let pool;
// Sent all at once, to keep the threads busy; each test awaits its own.
const results = new Map();
before(() => {
    if (skipUnlessBuilt) return;
    pool = twoTarsPool(Math.max(1, Math.min(3, availableParallelism() - 1)));
    const send = (name, source) => {
        const result = pool.compile(source);
        result.catch(() => {}); // the test that awaits it says why
        results.set(name, result);
    };
    for (const { headers } of TABLE) headers.split(/\s+/).forEach((header) => send(header, program(header)));
    send('immintrin.h', program('immintrin.h'));
    send('the lesson', lessonSource());
});
after(() => pool?.close());

describe(
    'each header a learner may include, with the trimmed tar as with the whole one',
    { skip: skipUnlessBuilt },
    () => {
        for (const { what, outcome, headers } of TABLE) {
            for (const header of headers.split(/\s+/)) {
                test(`${what}: <${header}> ${outcome === LINKS ? 'links' : `says ${outcome}`}`, async () => {
                    const { whole, trimmed } = await results.get(header);
                    assert.equal(whole.crashed, false, whole.diagnostics);
                    if (outcome === LINKS) {
                        assert.equal(whole.ok, true, whole.diagnostics);
                        assert.equal(whole.diagnostics, '');
                    } else {
                        assert.equal(whole.ok, false);
                        assert.ok(whole.diagnostics.includes(outcome), whole.diagnostics);
                    }
                    assert.deepEqual(
                        { ok: trimmed.ok, crashed: trimmed.crashed, diagnostics: trimmed.diagnostics },
                        { ok: whole.ok, crashed: whole.crashed, diagnostics: whole.diagnostics },
                    );
                    if (outcome === LINKS) {
                        assertSameModule(whole.module, trimmed.module);
                        assert.ok(whole.reads?.includes(`/${header}`), `-M lists what it read: ${whole.reads}`);
                        assert.equal(trimmed.reads, whole.reads, 'the files read');
                    }
                });
            }
        }
    },
);

describe('a header the trimmed tar leaves out', { skip: skipUnlessBuilt }, () => {
    test("<immintrin.h>, x86's, fails either way: with the trimmed tar as Clang's own file not found", async () => {
        const { whole, trimmed } = await results.get('immintrin.h');
        assert.equal(whole.ok, false);
        assert.ok(
            whole.diagnostics.includes('error: "This header is only meant to be used on x86 and x64 architecture"'),
            whole.diagnostics,
        );
        assert.deepEqual(trimmed, {
            ok: false,
            crashed: false,
            diagnostics:
                "main.cpp:1:10: fatal error: 'immintrin.h' file not found\n" +
                '    1 | #include <immintrin.h>\n' +
                '      |          ^~~~~~~~~~~~~\n' +
                '1 error generated.\n',
            module: null,
            reads: null,
        });
    });
});

describe("the lesson's module", { skip: skipUnlessBuilt }, () => {
    test('is the same with either tar, and with the precompiled header made with the trimmed one', async () => {
        const { whole, trimmed } = await results.get('the lesson');
        assert.equal(whole.diagnostics, '');
        assertSameModule(whole.module, trimmed.module);
        const site = await loadCompiler({ base: siteBase(), files: folderFiles });
        const withPch = await compile(site.runLLVM, lessonSource(), site.pch);
        assert.equal(withPch.usedPch, true);
        assertSameModule(whole.module, new Uint8Array(withPch.module));
    });
});
