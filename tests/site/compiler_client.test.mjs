// The page's side of the compile worker (web/site/compiler_client.js),
// in Node, with workers of its own making that post what a test tells
// them to: only the newest source is compiled; a compile still going when
// a newer one is asked for, when it is stopped, or at the time limit, ends
// with its worker, and another worker starts from what the page holds of
// the compiler; a worker still loading is never ended. And what the page
// holds (web/workers/compile/held_files.js): a new worker fetches and
// compiles none of it again.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { startCompiler } from '../../web/site/compiler_client.js';
import { createHeldFiles } from '../../web/workers/compile/held_files.js';

// A worker that records what it is sent and posts what it is told to.
class FakeWorker {
    constructor() {
        this.sent = [];
        this.terminated = false;
        this.listeners = { message: [], error: [] };
    }
    addEventListener(type, listener) {
        this.listeners[type].push(listener);
    }
    postMessage(message) {
        this.sent.push(message);
    }
    terminate() {
        this.terminated = true;
    }
    // What the worker posts to the page.
    post(data) {
        for (const listener of this.listeners.message) listener({ data });
    }
    fail(message) {
        for (const listener of this.listeners.error) listener({ message, preventDefault() {} });
    }
    compiles() {
        return this.sent.filter(({ type }) => type === 'compile');
    }
}

// early: the first worker as early_worker.js hands it over, { missed,
// warmingUp }, the events it gave before it was taken.
function client({ limitMs = 60000, warmUps = 10, maxLimitMs = 600000, early = null } = {}) {
    const workers = [];
    const heard = { ready: [], restarting: 0, restarted: [], unavailable: [], progress: [] };
    const compiler = startCompiler({
        createWorker: () => {
            const worker = new FakeWorker();
            workers.push(worker);
            const taken = workers.length === 1 && early !== null ? early : { missed: [], warmingUp: false };
            return { worker, ...taken };
        },
        limitMs,
        warmUps,
        maxLimitMs,
        onReady: (ms) => heard.ready.push(ms),
        onRestarting: () => {
            heard.restarting += 1;
        },
        onRestarted: (ms) => heard.restarted.push(ms),
        onUnavailable: (reason) => heard.unavailable.push(reason),
        onProgress: (progress) => heard.progress.push(progress),
    });
    return { compiler, workers, heard, last: () => workers.at(-1) };
}

const settled = () => new Promise((resolve) => setImmediate(resolve));

// What a promise has settled to by now, or 'pending'.
async function stateOf(promise) {
    let value = 'pending';
    promise.then((result) => (value = result));
    await settled();
    return value;
}

describe('the page side of the compile worker', () => {
    test('sends no compile before the worker is ready, then only the newest source', async () => {
        const { compiler, last, workers } = client();
        const first = compiler.compile('first');
        const second = compiler.compile('second');
        assert.deepEqual(
            last().sent.map(({ type }) => type),
            ['warm-up'],
            'the worker is warmed up, and sent no compile while it loads',
        );
        assert.deepEqual(await stateOf(first), { ok: false, stopped: 'superseded', diagnostics: '', errorLines: [] });
        assert.equal(workers.length, 1, 'a worker still loading is not ended');
        assert.equal(last().terminated, false);

        last().post({ type: 'progress', loaded: 1, total: 2 });
        last().post({ type: 'ready', ms: 5 });
        assert.deepEqual(
            last()
                .compiles()
                .map(({ source }) => source),
            ['second'],
        );
        const { id } = last().compiles()[0];
        last().post({ type: 'compiled', id, ok: true, diagnostics: '' });
        assert.deepEqual(await second, { type: 'compiled', id, ok: true, diagnostics: '' });
    });

    test('the worker started early is warmed up once, and what it said before it was taken is heard', async () => {
        const failure = { type: 'error', message: 'refused', preventDefault() {} };
        const missed = [
            { type: 'message', data: { type: 'progress', loaded: 1, total: 4 } },
            { type: 'message', data: { type: 'ready', ms: 7 } },
        ];
        const { compiler, heard, last } = client({ early: { missed, warmingUp: true } });
        await settled();
        assert.deepEqual(heard.progress, [{ type: 'progress', loaded: 1, total: 4 }]);
        assert.deepEqual(heard.ready, [7], 'ready, as the worker said before the page listened');
        compiler.compile('main');
        assert.deepEqual(
            last().sent.map(({ type }) => type),
            ['compile'],
            'no second warm-up: early_worker.js asked for it; the compile goes at once',
        );

        const { heard: failed } = client({ early: { missed: [failure], warmingUp: true } });
        await settled();
        assert.deepEqual(failed.unavailable, ["the compiler's worker could not start (refused)"]);
    });

    test('a newer source ends the compile the worker is on, with its worker, and a new one compiles it', async () => {
        const { compiler, workers, heard, last } = client();
        last().post({ type: 'held', files: { 'x.tar.gz': 'bytes' }, modules: { 'x.wasm': 'module' } });
        last().post({ type: 'ready', ms: 5 });
        const busy = compiler.compile('endless');
        assert.equal(workers[0].compiles().length, 1);
        const newer = compiler.compile('newer');
        assert.equal((await stateOf(busy)).stopped, 'superseded');
        assert.equal(workers[0].terminated, true, 'the worker on the old compile is ended');
        assert.equal(workers.length, 2, 'and another started');
        assert.equal(heard.restarting, 1, 'onRestarting, as it starts');
        assert.deepEqual(
            workers[1].sent.slice(0, 2),
            [{ type: 'hold', files: { 'x.tar.gz': 'bytes' }, modules: { 'x.wasm': 'module' } }, { type: 'warm-up' }],
            'the new worker is handed what the first fetched, then warmed up',
        );
        assert.deepEqual(workers[1].compiles(), [], 'nothing is sent to it before it is ready');

        // What the ended worker posts after all counts for nothing.
        workers[0].post({ type: 'compiled', id: workers[0].compiles()[0].id, ok: true });
        assert.equal(await stateOf(newer), 'pending');

        last().post({ type: 'ready', ms: 1 });
        assert.equal(heard.ready.length, 1, 'onReady is told once, for the first load');
        assert.equal(heard.restarted.length, 1, 'onRestarted, for the new worker');
        const [{ id, source }] = last().compiles();
        assert.equal(source, 'newer');
        last().post({ type: 'compiled', id, ok: false, diagnostics: 'e' });
        assert.equal((await newer).diagnostics, 'e');
    });

    test('stop() ends the compile; the worker on it is ended, one still loading is not', async () => {
        const { compiler, workers, last } = client();
        const waiting = compiler.compile('waiting');
        compiler.stop();
        assert.equal((await stateOf(waiting)).stopped, 'stopped');
        assert.equal(workers.length, 1);

        last().post({ type: 'ready', ms: 5 });
        const going = compiler.compile('going');
        compiler.stop();
        assert.equal((await stateOf(going)).stopped, 'stopped');
        assert.equal(workers[0].terminated, true);
        assert.equal(workers.length, 2);
        compiler.stop(); // nothing to stop: nothing happens
        assert.equal(workers.length, 2);
    });

    test('a compile still going at the time limit is ended with its worker, and the next one runs', async () => {
        const { compiler, workers, last } = client({ limitMs: 50 });
        last().post({ type: 'ready', ms: 5 });
        const endless = await compiler.compile('endless');
        assert.deepEqual(endless, {
            ok: false,
            stopped: 'time-limit',
            limitMs: 50,
            diagnostics: '',
            errorLines: [],
        });
        assert.equal(workers[0].terminated, true);
        assert.equal(workers.length, 2);

        const next = compiler.compile('next');
        last().post({ type: 'ready', ms: 1 });
        const [{ id }] = last().compiles();
        last().post({ type: 'compiled', id, ok: true });
        assert.equal((await next).ok, true);
        await new Promise((resolve) => setTimeout(resolve, 80));
        assert.equal(workers.length, 2, 'a compile answered in time stops no worker');
    });

    test('a worker whose warm-up was slow is given ten times as long, where that is longer', async () => {
        const { compiler, workers, last } = client({ limitMs: 50 });
        last().post({ type: 'ready', ms: 5, warmUpMs: 12 });
        const started = performance.now();
        const slow = await compiler.compile('slow');
        const took = performance.now() - started;
        assert.equal(slow.stopped, 'time-limit');
        assert.equal(slow.limitMs, 120);
        assert.ok(took >= 115, `stopped after ${took.toFixed(0)} ms`);
        // The new worker's own warm-up sets its limit.
        last().post({ type: 'ready', ms: 1, warmUpMs: 2 });
        assert.equal((await compiler.compile('next')).limitMs, 50);
        assert.equal(workers.length, 3);
    });

    test('a worker whose warm-up was very slow is given no more than the ceiling', async () => {
        const { compiler, last } = client({ limitMs: 50, maxLimitMs: 150 });
        last().post({ type: 'ready', ms: 5, warmUpMs: 40 });
        const slow = await compiler.compile('slow');
        assert.equal(slow.stopped, 'time-limit');
        assert.equal(slow.limitMs, 150, 'not ten times 40 ms');
    });

    test('a worker that fails after it was ready answers the compile as a crash, and is replaced', async () => {
        const { compiler, workers, last } = client();
        last().post({ type: 'ready', ms: 5 });
        const crashing = compiler.compile('crashing');
        last().fail('out of memory');
        const answer = await crashing;
        assert.equal(answer.crashed, true);
        assert.match(answer.diagnostics, /out of memory/);
        assert.equal(workers.length, 2);
    });

    test('a compile on which the compiler crashed is answered so, and the next one has a new worker', async () => {
        const { compiler, workers, last } = client();
        last().post({ type: 'ready', ms: 5 });
        const crashing = compiler.compile('too deep');
        const [{ id }] = last().compiles();
        last().post({ type: 'compiled', id, ok: false, crashed: true, stackOverflow: true, diagnostics: '' });
        assert.equal((await crashing).stackOverflow, true);
        assert.equal(workers[0].terminated, true, 'the worker it crashed in is ended');
        assert.equal(workers.length, 2);

        const next = compiler.compile('next');
        assert.equal(workers[0].compiles().length, 1, 'the next compile is not sent to the ended worker');
        last().post({ type: 'ready', ms: 1 });
        const [{ id: nextId }] = last().compiles();
        last().post({ type: 'compiled', id: nextId, ok: true });
        assert.equal((await next).ok, true);
        assert.equal(workers.length, 2, 'a compile that did not crash ends no worker');
    });

    test('a compiler that cannot load answers every compile so, and starts no other worker', async () => {
        const { compiler, workers, heard, last } = client();
        const asked = compiler.compile('asked');
        last().post({ type: 'unavailable', reason: 'no files' });
        assert.deepEqual(await asked, { ok: false, unavailable: 'no files' });
        assert.deepEqual(heard.unavailable, ['no files']);
        assert.deepEqual(await compiler.compile('later'), { ok: false, unavailable: 'no files' });
        compiler.stop();
        assert.equal(workers.length, 1);
    });
});

// What a worker hands the page to hold, and takes back from it
// (web/workers/compile/held_files.js), with fetches and a WebAssembly of
// the test's own.
describe('the files the page holds for a new worker', () => {
    const prefix = 'https://site.example/top/';
    const at = (path) => `${prefix}${path}`;
    const bytesOf = async (response) => new Uint8Array(await response.arrayBuffer());

    // A fetch that answers every URL with its own name's bytes, and counts.
    function server() {
        const asked = [];
        const fetch = async (input) => {
            const href = String(input);
            asked.push(href);
            return new Response(new TextEncoder().encode(href), {
                headers: { 'Content-Type': href.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream' },
            });
        };
        return { asked, fetch };
    }

    test("keeps the bytes of the compiler's files as they came, and answers them again without fetching", async () => {
        const first = server();
        const held = createHeldFiles(prefix);
        const fetch = held.fetching(first.fetch);
        const answered = await bytesOf(await fetch(at('pch/array_demo.h.pch.br')));
        await bytesOf(await fetch('https://elsewhere.example/x'));
        await bytesOf(await fetch(at('clang/llvm.core.wasm.br')));
        await settled();
        const { files, modules, transfer } = held.handOver();
        assert.deepEqual(Object.keys(files), [at('pch/array_demo.h.pch.br')], 'not a module, nor elsewhere');
        assert.deepEqual(new Uint8Array(files[at('pch/array_demo.h.pch.br')]), answered);
        assert.deepEqual(transfer, Object.values(files), 'handed over, not copied');
        assert.deepEqual(modules, {});

        const second = server();
        const again = createHeldFiles(prefix);
        again.take({ files: { [at('pch/array_demo.h.pch.br')]: answered.buffer } });
        const refetch = again.fetching(second.fetch);
        assert.deepEqual(await bytesOf(await refetch(at('pch/array_demo.h.pch.br'))), answered);
        assert.deepEqual(second.asked, [], 'nothing fetched');
    });

    test('matches each compile of a module to its file, and answers a module held at once', async () => {
        const compiled = [];
        const fakeWebAssembly = {
            compileStreaming: async (response) => {
                const module = { from: new TextDecoder().decode(await bytesOf(response)) };
                compiled.push(module);
                return module;
            },
        };
        const first = server();
        const held = createHeldFiles(prefix);
        held.compiling(fakeWebAssembly);
        const fetch = held.modulesFetch(first.fetch);
        // The bundle wraps each response in one of its own, keeping its headers.
        const wrapped = (response) => new Response(response.body, response);
        const module = await fakeWebAssembly.compileStreaming(wrapped(await fetch(at('clang/llvm.core.wasm'))));
        assert.deepEqual(module, { from: at('clang/llvm.core.wasm') });
        assert.deepEqual(held.handOver().modules, { [at('clang/llvm.core.wasm')]: module });

        const second = server();
        const again = createHeldFiles(prefix);
        again.compiling(fakeWebAssembly);
        again.take({ modules: { [at('clang/llvm.core.wasm')]: module } });
        const refetch = again.modulesFetch(second.fetch);
        const same = await fakeWebAssembly.compileStreaming(wrapped(await refetch(at('clang/llvm.core.wasm'))));
        assert.equal(same, module, 'the module held');
        assert.deepEqual(second.asked, [], 'nothing fetched');
        assert.equal(compiled.length, 1, 'nothing compiled again');
    });
});
