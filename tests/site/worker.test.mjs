// The compile worker's side of its messages with the page
// (compile_service.js), driven in Node with the site's own compiler:
// compiles answered in the order asked, each with its id, the module
// transferred; on a first visit, the bytes to be sent told, then ready,
// the precompiled header used; and a site whose compiler cannot be
// loaded answered as unavailable, compiles too.

import assert from 'node:assert/strict';
import {
    copyFileSync,
    mkdirSync,
    mkdtempSync,
    readdirSync,
    readFileSync,
    rmSync,
    statSync,
    symlinkSync,
    writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

import { createCompileService } from '../../web/workers/compile/compile_service.js';
import { loadCompiler } from '../../web/workers/compile/load_compiler.js';
import { SITE, firstVisitFiles, folderFetch, folderFiles, lessonSource, siteBase, skipUnlessBuilt } from './site.mjs';

// A service on the site in `site`, and the messages it sends as they come:
// next(type) resolves to the next message of that type not yet taken, and
// rejects, with the reason, once the service has said it is unavailable.
// The site's files from the folder, uncounted, unless told `files`.
function serviceOn(site, files = folderFiles) {
    const messages = [];
    const waiting = [];
    const post = (message, transfer = []) => {
        messages.push({ message, transfer });
        waiting.splice(0).forEach((wake) => wake());
    };
    const load = (onProgress) => loadCompiler({ base: siteBase(site), files, onProgress });
    const service = createCompileService({ load, post });
    let taken = 0;
    const next = async (type) => {
        for (;;) {
            const at = messages.findIndex(({ message }, i) => i >= taken && message.type === type);
            if (at >= 0) {
                taken = at + 1;
                return messages[at];
            }
            const unavailable = messages.find(({ message }) => message.type === 'unavailable');
            if (unavailable && type !== 'unavailable') throw new Error(`unavailable: ${unavailable.message.reason}`);
            await new Promise((wake) => waiting.push(wake));
        }
    };
    return { service, messages, next };
}

// The bytes a first visit sends before 'ready': the brotli copies of the
// compiler's modules and its C and C++ library, and of the precompiled
// header and its header.
function bytesToSend() {
    const copies = [
        ...readdirSync(join(SITE, 'clang'))
            .filter((name) => /\.(wasm|tar)\.br$/.test(name))
            .map((name) => join(SITE, 'clang', name)),
        join(SITE, 'pch', 'array_demo.h.br'),
        join(SITE, 'pch', 'array_demo.h.pch.br'),
    ];
    return copies.reduce((sum, file) => sum + statSync(file).size, 0);
}

describe('the compile worker', { skip: skipUnlessBuilt }, () => {
    const { service, next } = serviceOn(SITE);

    test('on warm-up, says that it is ready', async () => {
        service.receive({ type: 'warm-up' });
        const { message: ready } = await next('ready');
        assert.equal(typeof ready.ms, 'number');
    });

    test('answers compiles in the order asked, each with its id, the module transferred', async () => {
        const lesson = lessonSource();
        const broken = lesson.replace('std::int32_t* ptr = &myArray[0];', 'std::int32_t* ptr = &myArray[0]');
        service.receive({ type: 'compile', id: 'first', source: lesson });
        service.receive({ type: 'compile', id: 7, source: broken });
        service.receive({ type: 'compile', id: 'third', source: lesson });
        const answers = [await next('compiled'), await next('compiled'), await next('compiled')];
        assert.deepEqual(
            answers.map(({ message }) => message.id),
            ['first', 7, 'third'],
        );

        const [{ message: compiled, transfer }, { message: refused, transfer: none }] = answers;
        assert.equal(compiled.ok, true);
        assert.ok(compiled.module instanceof ArrayBuffer);
        assert.deepEqual(transfer, [compiled.module], 'the module is handed over, not copied');
        assert.equal(compiled.diagnostics, '');
        assert.equal(compiled.usedPch, true);
        assert.equal(typeof compiled.ms, 'number');

        assert.equal(refused.ok, false);
        assert.equal('module' in refused, false);
        assert.deepEqual(none, []);
        assert.match(refused.diagnostics, /^main\.cpp:\d+:36: error: expected ';' at end of declaration$/m);
        assert.deepEqual(refused.errorLines, [Number(/^main\.cpp:(\d+):/.exec(refused.diagnostics)[1])]);
        assert.equal(refused.crashed, false);
        assert.equal(typeof refused.ms, 'number');
    });
});

describe('a first visit, nothing kept', { skip: skipUnlessBuilt }, () => {
    const { service, messages, next } = serviceOn(SITE, firstVisitFiles(folderFetch, siteBase()));

    // In Node the compiler's bundle reads its own files: of the bytes
    // told, those of the precompiled header are the ones counted here.
    test('tells the bytes of the copies to be sent, then that it is ready, and compiles with the header', async () => {
        service.receive({ type: 'warm-up' });
        service.receive({ type: 'compile', id: 1, source: lessonSource() });
        await next('ready');
        const progress = messages.map(({ message }) => message).filter(({ type }) => type === 'progress');
        assert.deepEqual(progress[0], { type: 'progress', loaded: 0, total: bytesToSend() });
        progress.forEach(({ loaded, total }, i) => {
            assert.equal(total, bytesToSend(), 'every message tells the same total');
            if (i > 0) assert.ok(loaded >= progress[i - 1].loaded, 'what is sent only grows');
        });
        assert.equal(
            progress.at(-1).loaded,
            statSync(join(SITE, 'pch', 'array_demo.h.pch.br')).size +
                statSync(join(SITE, 'pch', 'array_demo.h.br')).size,
        );
        const { message: compiled } = await next('compiled');
        assert.equal(compiled.ok, true, compiled.diagnostics);
        assert.equal(compiled.usedPch, true);
    });
});

describe('a site whose precompiled header was made with other flags', { skip: skipUnlessBuilt }, () => {
    // The site's compiler, and its precompiled header described as made at -O2.
    const other = mkdtempSync(join(tmpdir(), 'array-demo-other-pch-'));
    after(() => rmSync(other, { recursive: true, force: true }));
    symlinkSync(join(SITE, 'clang'), join(other, 'clang'));
    mkdirSync(join(other, 'pch'));
    const manifest = JSON.parse(readFileSync(join(SITE, 'pch', 'pch.json'), 'utf8'));
    manifest.flags = manifest.flags.map((flag) => (flag === '-O0' ? '-O2' : flag));
    writeFileSync(join(other, 'pch', 'pch.json'), JSON.stringify(manifest));

    test('compiles without it, rather than fail every compile on it', async () => {
        const { service, next } = serviceOn(other);
        service.receive({ type: 'compile', id: 1, source: lessonSource() });
        await next('ready');
        const { message } = await next('compiled');
        assert.equal(message.ok, true, message.diagnostics);
        assert.equal(message.usedPch, false);
    });
});

describe('a site whose compiler is missing', { skip: skipUnlessBuilt }, () => {
    // The site's bundle and precompiled header, without the compiler's
    // modules and library beside the bundle.
    const partial = mkdtempSync(join(tmpdir(), 'array-demo-partial-site-'));
    after(() => rmSync(partial, { recursive: true, force: true }));
    for (const file of ['clang/bundle.js', 'pch/pch.json', 'pch/array_demo.h', 'pch/array_demo.h.pch']) {
        mkdirSync(join(partial, file, '..'), { recursive: true });
        copyFileSync(join(SITE, file), join(partial, file));
    }

    test('is unavailable, saying what is missing, and answers each compile so, with its id', async () => {
        const { service, messages, next } = serviceOn(partial);
        service.receive({ type: 'compile', id: 1, source: lessonSource() });
        const { message: unavailable } = await next('unavailable');
        assert.match(unavailable.reason, /llvm[.-]/, 'the reason names a file of the compiler');
        const { message: answer } = await next('unavailable');
        assert.equal(answer.id, 1);
        assert.equal(answer.reason, unavailable.reason);
        assert.deepEqual(
            messages.filter(({ message }) => ['ready', 'compiled'].includes(message.type)),
            [],
        );
    });
});
