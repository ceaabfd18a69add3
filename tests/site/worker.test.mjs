// The compile worker's side of its messages with the page
// (compile_service.js), driven in Node with the site's own compiler:
// compiles answered in the order asked, each with its id, the module
// transferred; on a first visit, the bytes to be sent told, then that
// the header is being precompiled, then ready, the precompiled header
// used; the precompiled header made once and kept; and a site whose
// compiler cannot be loaded answered as unavailable, compiles too.

import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

import { createCompileService } from '../../web/workers/compile/compile_service.js';
import { keptPch } from '../../web/workers/compile/kept_pch.js';
import { loadCompiler } from '../../web/workers/compile/load_compiler.js';
import { SITE, firstVisitFiles, folderFetch, folderFiles, lessonSource, siteBase, skipUnlessBuilt } from './site.mjs';

// A service on the site in `site`, and the messages it sends as they come:
// next(type) resolves to the next message of that type not yet taken, and
// rejects, with the reason, once the service has said it is unavailable.
// The site's files from the folder, uncounted, unless told `files`;
// the precompiled header made, unless told `pchFor`.
function serviceOn(site, files = folderFiles, pchFor = undefined) {
    const messages = [];
    const waiting = [];
    const post = (message, transfer = []) => {
        messages.push({ message, transfer });
        waiting.splice(0).forEach((wake) => wake());
    };
    const load = (onProgress, onMaking) => loadCompiler({ base: siteBase(site), files, onProgress, onMaking, pchFor });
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
// compiler's modules and its C and C++ library.
function bytesToSend() {
    return readdirSync(join(SITE, 'clang'))
        .filter((name) => /\.(wasm|tar)\.br$/.test(name))
        .reduce((sum, name) => sum + statSync(join(SITE, 'clang', name)).size, 0);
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

    // In Node the compiler's bundle reads its own files, which are not
    // counted: the bar stays at its start, and says so at every message.
    test('tells the bytes of the copies to be sent, then that it makes the header, then that it is ready, and compiles with the header', async () => {
        service.receive({ type: 'warm-up' });
        service.receive({ type: 'compile', id: 1, source: lessonSource() });
        await next('ready');
        const said = messages.map(({ message }) => message);
        const progress = said.filter(({ type }) => type === 'progress');
        assert.deepEqual(progress.at(0), { type: 'progress', loaded: 0, total: bytesToSend() });
        assert.deepEqual(progress.at(-1), { type: 'progress', making: true });
        for (const { loaded, total } of progress.slice(0, -1)) assert.deepEqual([loaded, total], [0, bytesToSend()]);
        assert.ok(said.indexOf(progress.at(-1)) < said.findIndex(({ type }) => type === 'ready'));
        const { message: compiled } = await next('compiled');
        assert.equal(compiled.ok, true, compiled.diagnostics);
        assert.equal(compiled.usedPch, true);
    });
});

describe('a precompiled header that cannot be made', { skip: skipUnlessBuilt }, () => {
    test('compiles without it, rather than fail every compile on it', async () => {
        const refused = async () => {
            throw new Error('Clang could not precompile the header');
        };
        const { service, next } = serviceOn(SITE, folderFiles, refused);
        service.receive({ type: 'compile', id: 1, source: lessonSource() });
        await next('ready');
        const { message } = await next('compiled');
        assert.equal(message.ok, true, message.diagnostics);
        assert.equal(message.usedPch, false);
    });
});

// keptPch with stand-ins for the page's held files and Cache Storage, and
// a make() that says each time it runs.
function keeping() {
    const given = new Map();
    const handed = new Map();
    const stored = new Map();
    const held = { givenFile: (href) => given.get(href), keepMade: (href, buffer) => handed.set(href, buffer) };
    const cache = Promise.resolve({
        takeMade: async (key) => stored.get(key) ?? null,
        keepMade: async (key, bytes) => stored.set(key, new Uint8Array(bytes)),
    });
    let made = 0;
    const make = async () => {
        made += 1;
        return { headerText: 'h', headers: ['cstdint', 'cstdlib', 'iostream'], bytes: new Uint8Array([1, 2, made]) };
    };
    return { given, handed, stored, held, cache, make, made: () => made };
}

const filesOf = (hashes) => ({ hashesOf: async () => hashes });

describe('the precompiled header, kept', () => {
    const base = new URL('https://host.example/site/');

    test('made once: then handed to the page and kept in Cache Storage, under the same key', async () => {
        const kept = keeping();
        const pch = keptPch({ base, files: filesOf('a.b'), held: kept.held, cache: kept.cache });
        const first = await pch.get(kept.make);
        const key = await pch.key;
        assert.match(key, /^https:\/\/host\.example\/site\/pch\/array_demo\.h\.pch\?compiler=a\.b&flags=/);
        assert.deepEqual([...new Uint8Array(kept.handed.get(key))], [1, 2, 1]);
        assert.deepEqual([...kept.stored.get(key)], [1, 2, 1]);
        const again = keptPch({ base, files: filesOf('a.b'), held: kept.held, cache: kept.cache });
        const second = await again.get(kept.make);
        assert.equal(kept.made(), 1, 'the next visit takes it from Cache Storage');
        assert.deepEqual([...second.bytes], [...first.bytes]);
        assert.deepEqual(second.headers, ['cstdint', 'cstdlib', 'iostream']);
    });

    test("taken from the page where it holds one, and made again for another build's compiler", async () => {
        const kept = keeping();
        const key = await keptPch({ base, files: filesOf('a.b'), held: kept.held, cache: kept.cache }).key;
        kept.given.set(key, new Uint8Array([9]).buffer);
        const fromPage = await keptPch({ base, files: filesOf('a.b'), held: kept.held, cache: kept.cache }).get(
            kept.make,
        );
        assert.deepEqual([[...fromPage.bytes], kept.made()], [[9], 0]);
        const other = keptPch({ base, files: filesOf('c.d'), held: kept.held, cache: kept.cache });
        assert.notEqual(await other.key, key);
        await other.get(kept.make);
        assert.equal(kept.made(), 1);
    });
});

describe('a site whose compiler is missing', { skip: skipUnlessBuilt }, () => {
    // The site's bundle, without the compiler's modules and library
    // beside it.
    const partial = mkdtempSync(join(tmpdir(), 'array-demo-partial-site-'));
    after(() => rmSync(partial, { recursive: true, force: true }));
    for (const file of ['clang/bundle.js']) {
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
