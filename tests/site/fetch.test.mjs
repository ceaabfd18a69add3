// How the worker fetches the site's files (site_files.js,
// fetch_compressed.js), from a web server on loopback that serves the
// built site as hosts do. Each way, the bytes that arrive are the file's
// own, typed by its name, and the progress counts what was sent:
//
//   the host                                   asks for          sent, as counted
//   serves the .br copies as files             FILE.br           the copy's size
//   sends the .br copies brotli-encoded        FILE.br           the copy's size (Content-Length)
//   gzips everything on the fly                FILE.br           the copy's size
//   has no .br copies                          FILE.br, FILE     the file's size
//   answers a missing copy with a page         FILE.br, FILE     the file's size
//
// Brotli is unpacked by the site's own decoder, as in Chromium and WebKit
// (Firefox's own is used in the browser cases).
//
// And the compiler's files are asked for side by side, as soon as
// files.json has named them (load_compiler.js, fetched_ahead.js), not one
// by one as its bundle asks for them.

import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { gzipSync } from 'node:zlib';

import { brotliStreams, loadBrotliDecoder } from '../../web/workers/compile/brotli_stream.js';
import { fetchListed, fetchPreferringGzip } from '../../web/workers/compile/fetch_compressed.js';
import { fetchedAhead } from '../../web/workers/compile/fetched_ahead.js';
import { fetchedByPage } from '../../web/workers/compile/fetched_by_page.js';
import { loadCompiler } from '../../web/workers/compile/load_compiler.js';
import { serve } from '../browser/loopback_server.mjs';
import { SITE, firstVisitFiles, folderFetch, siteBase, skipUnlessBuilt } from './site.mjs';

const sizeOf = (path) => statSync(join(SITE, path)).size;

// How each host answers: the server's options, what it is asked for a
// file, and what is counted as sent for it.
const HOSTS = {
    'serves the .br copies as files': {
        options: { headers: (file) => (file.endsWith('.br') ? { 'Content-Type': 'application/octet-stream' } : {}) },
        asked: (path) => [`/${path}.br`],
        sent: (path) => sizeOf(`${path}.br`),
    },
    'sends the .br copies brotli-encoded': {
        options: { headers: (file) => (file.endsWith('.br') ? { 'Content-Encoding': 'br' } : {}) },
        asked: (path) => [`/${path}.br`],
        sent: (path) => sizeOf(`${path}.br`),
    },
    'gzips everything on the fly': {
        options: { gzip: () => true },
        asked: (path) => [`/${path}.br`],
        sent: (path) => sizeOf(`${path}.br`),
    },
    'has no .br copies': {
        options: { headers: (file) => (file.endsWith('.br') ? null : {}) },
        asked: (path) => [`/${path}.br`, `/${path}`],
        sent: (path) => sizeOf(path),
    },
    'answers a missing copy with a page of its own': {
        options: {
            headers: (file) => (file.endsWith('.br') ? null : {}),
            pages: {
                '/clang/llvm.core2.wasm.br': '<!doctype html><title>Not here</title>',
                '/clang/llvm-resources.tar.br': '<!doctype html><title>Not here</title>',
            },
        },
        asked: (path) => [`/${path}.br`, `/${path}`],
        sent: (path) => sizeOf(path),
    },
};

const bytesOf = async (response) => new Uint8Array(await response.arrayBuffer());

for (const [host, { options, asked, sent }] of Object.entries(HOSTS)) {
    describe(`a host that ${host}`, { skip: skipUnlessBuilt }, () => {
        let server;
        let files;
        before(async () => {
            server = await serve(SITE, options);
            files = firstVisitFiles(fetch, server.url(''));
            await files.listed(server.url('')); // files.json, read first
        });
        after(() => server?.close());

        for (const [path, type] of [
            ['clang/llvm.core2.wasm', 'application/wasm'],
            ['clang/llvm-resources.tar', 'application/octet-stream'],
        ]) {
            test(`${path} arrives as its own bytes, as ${type}, its bytes sent counted`, async () => {
                server.requests.length = 0;
                const told = [];
                await files.watch([server.url(path)], (count, total) => told.push([count, total]));
                const response = await files.fetch(server.url(path));
                assert.equal(response.headers.get('Content-Type'), type);
                assert.deepEqual(await bytesOf(response), new Uint8Array(readFileSync(join(SITE, path))));
                assert.deepEqual(server.requests, asked(path));
                assert.deepEqual(told.at(-1), [sent(path), sent(path)]);
            });
        }

        test('a file that files.json does not list comes as it is', async () => {
            server.requests.length = 0;
            const response = await files.fetch(server.url('README.md'));
            assert.deepEqual(await bytesOf(response), new Uint8Array(readFileSync(join(SITE, 'README.md'))));
            assert.deepEqual(server.requests, ['/README.md']);
        });

        test('a file that is not there is an error that names it', async () => {
            await assert.rejects(
                files.fetch(server.url('clang/none.wasm')),
                /clang\/none\.wasm: the server answered 404/,
            );
        });

        test("the compiler's bundle gets the listed files so, anything else as it is", async () => {
            server.requests.length = 0;
            const response = await files.bundleFetch(server.url('README.md'));
            assert.deepEqual(await bytesOf(response), new Uint8Array(readFileSync(join(SITE, 'README.md'))));
            assert.deepEqual(server.requests, ['/README.md']);
            assert.equal(
                (await bytesOf(await files.bundleFetch(server.url('clang/llvm.core4.wasm')))).length,
                sizeOf('clang/llvm.core4.wasm'),
            );
        });
    });
}

// What the worker makes of a copy that is not what files.json says: the
// table of what arrives for FILE.br, and the error each gives.
describe('a damaged or foreign copy', { skip: skipUnlessBuilt }, () => {
    const list = JSON.parse(readFileSync(join(SITE, 'files.json'), 'utf8')).files;
    const path = 'clang/llvm.core2.wasm';
    const entry = list[path];
    const copy = readFileSync(join(SITE, `${path}.br`));
    const own = readFileSync(join(SITE, path));
    const decoder = (name) => new URL(`brotli/${name}`, new URL(`file://${SITE}/`));
    const unbrotli = brotliStreams(
        () =>
            loadBrotliDecoder(decoder('brotli_dec_wasm.js'), () =>
                fetchPreferringGzip(folderFetch, decoder('brotli_dec_wasm_bg.wasm')),
            ),
        { native: false },
    );
    const meter = { expect: () => {}, arrived: () => {} };
    // A host that answers FILE.br with `body`.
    const answering = (body) => async () => new Response(body);
    const url = `http://127.0.0.1/${path}`;

    for (const [what, body, error] of [
        ['the copy cut short', copy.subarray(0, copy.length - 100), /the brotli data ended early/],
        ['the copy with bytes after its end', Buffer.concat([copy, Buffer.from('more')]), /goes on past its end/],
        ['the file itself cut short', own.subarray(0, own.length - 1), /ended after \d+ of its \d+ bytes/],
    ]) {
        test(`${what}: ${error.source}`, async () => {
            const response = await fetchListed(answering(body), url, entry, { unbrotli, meter });
            await assert.rejects(response.arrayBuffer(), error);
        });
    }

    test("brotli data damaged after the copy's first bytes: the decoder says so", async () => {
        const damaged = Buffer.concat([copy.subarray(0, 16), gzipSync(own)]);
        const response = await fetchListed(answering(damaged), url, entry, { unbrotli, meter });
        await assert.rejects(response.arrayBuffer(), /the brotli data is damaged or not brotli|ended early/);
    });

    test('a gzip file in place of the copy is taken for a page, and the file itself fetched', async () => {
        const asked = [];
        const host = async (href) => {
            asked.push(new URL(href).pathname);
            return new Response(href.endsWith('.br') ? gzipSync(own) : own);
        };
        const response = await fetchListed(host, url, entry, { unbrotli, meter });
        assert.deepEqual(await bytesOf(response), new Uint8Array(own));
        assert.deepEqual(asked, [`/${path}.br`, `/${path}`]);
    });
});

// The decoder's own WebAssembly comes by its gzip copy, which the browser
// unpacks: as the copy, as the copy gzipped again (a host that gzips all,
// which WebKit does not undo for application/gzip), or the file itself.
describe("the brotli decoder's WebAssembly", { skip: skipUnlessBuilt }, () => {
    const path = 'brotli/brotli_dec_wasm_bg.wasm';
    const own = readFileSync(join(SITE, path));
    const copy = readFileSync(join(SITE, `${path}.gz`));
    const url = `http://127.0.0.1/${path}`;
    for (const [what, answer, asked] of [
        ['its gzip copy', (href) => (href.endsWith('.gz') ? copy : null), ['.gz']],
        ['its gzip copy, gzipped again', (href) => (href.endsWith('.gz') ? gzipSync(copy) : null), ['.gz']],
        ['no copy', (href) => (href.endsWith('.gz') ? null : own), ['.gz', '']],
    ]) {
        test(`arrives as its own bytes, as application/wasm, from ${what}`, async () => {
            const seen = [];
            const host = async (href) => {
                seen.push(href.slice(url.length));
                const body = answer(href);
                return body === null ? new Response(null, { status: 404 }) : new Response(body);
            };
            const response = await fetchPreferringGzip(host, url);
            assert.equal(response.headers.get('Content-Type'), 'application/wasm');
            assert.deepEqual(await bytesOf(response), new Uint8Array(own));
            assert.deepEqual(seen, asked);
        });
    }
});

// A fetch that says what it was asked for, in order, and answers each with
// a Response of its href and its init's method (GET unless told), or, for
// an href ending in "/missing", a rejection.
function recordingFetch() {
    const asked = [];
    const fetch = async (input, init) => {
        const href = String(input);
        asked.push(href);
        if (href.endsWith('/missing')) throw new TypeError(`${href}: no such file`);
        return new Response(`${href} ${init?.method ?? 'GET'}`);
    };
    return { asked, fetch };
}

describe('fetches started ahead (fetched_ahead.js)', () => {
    test('each is asked for at once, and the first fetch of it gets that response, not a fetch of its own', async () => {
        const { asked, fetch } = recordingFetch();
        const ahead = fetchedAhead(fetch);
        ahead.start(['http://127.0.0.1/a', 'http://127.0.0.1/b']);
        assert.deepEqual(asked, ['http://127.0.0.1/a', 'http://127.0.0.1/b']);
        assert.equal(await (await ahead.fetch(new URL('http://127.0.0.1/b'))).text(), 'http://127.0.0.1/b GET');
        assert.equal(await (await ahead.fetch(new Request('http://127.0.0.1/a'))).text(), 'http://127.0.0.1/a GET');
        assert.deepEqual(asked, ['http://127.0.0.1/a', 'http://127.0.0.1/b']);
    });

    test('a second fetch of it, or a fetch of another, is a fetch of its own, with its init', async () => {
        const { asked, fetch } = recordingFetch();
        const ahead = fetchedAhead(fetch);
        ahead.start(['http://127.0.0.1/a']);
        ahead.start(['http://127.0.0.1/a']);
        await ahead.fetch('http://127.0.0.1/a');
        assert.equal(
            await (await ahead.fetch('http://127.0.0.1/a', { method: 'HEAD' })).text(),
            'http://127.0.0.1/a HEAD',
        );
        assert.equal(await (await ahead.fetch('http://127.0.0.1/c')).text(), 'http://127.0.0.1/c GET');
        assert.deepEqual(asked, ['http://127.0.0.1/a', 'http://127.0.0.1/a', 'http://127.0.0.1/c']);
    });

    test('one that fails fails for whoever asks for it, and for no one before', async () => {
        const { fetch } = recordingFetch();
        const unhandled = [];
        const hear = (reason) => unhandled.push(reason);
        process.on('unhandledRejection', hear);
        try {
            const ahead = fetchedAhead(fetch);
            ahead.start(['http://127.0.0.1/missing']);
            await new Promise((resolve) => setTimeout(resolve, 10));
            assert.deepEqual(unhandled, [], 'nothing unhandled while no one has asked');
            await assert.rejects(
                ahead.fetch('http://127.0.0.1/missing'),
                /^TypeError: http:\/\/127.0.0.1\/missing: no such file$/,
            );
        } finally {
            process.off('unhandledRejection', hear);
        }
    });
});

// The worker's side of the files the page fetches for it: each message
// as site/early_fetches.js posts it, and what the worker's fetch gets.
describe('files the page fetched for the worker (fetched_by_page.js)', () => {
    const CORE = 'https://host.example/clang/llvm.core.wasm.br';
    const TAR = 'https://host.example/clang/llvm-resources.tar.br';
    // The worker's own fetch, which says what it was asked for.
    function ownFetch() {
        const asked = [];
        const fetch = async (href) => {
            asked.push(String(href));
            return new Response('its own', { status: 200 });
        };
        return { asked, fetch };
    }
    const textOf = (response) => response.text();

    test("a stream posted whole, and one chunk by chunk, come as the page's responses; a second fetch goes itself", async () => {
        const own = ownFetch();
        const byPage = fetchedByPage(own.fetch);
        assert.equal(byPage.receive({ type: 'coming', hrefs: [CORE, TAR] }), true);
        const core = byPage.fetch(CORE);
        const tar = byPage.fetch(TAR);
        byPage.receive({
            type: 'came',
            href: CORE,
            status: 200,
            headers: [['x-from', 'page']],
            body: new Response('whole').body,
        });
        byPage.receive({ type: 'came', href: TAR, status: 200, headers: [], body: null });
        byPage.receive({ type: 'chunk', href: TAR, bytes: new TextEncoder().encode('in ') });
        byPage.receive({ type: 'chunk', href: TAR, bytes: new TextEncoder().encode('chunks') });
        byPage.receive({ type: 'end', href: TAR, failed: false });
        const [coreResponse, tarResponse] = await Promise.all([core, tar]);
        assert.equal(coreResponse.headers.get('x-from'), 'page');
        assert.deepEqual(await Promise.all([textOf(coreResponse), textOf(tarResponse)]), ['whole', 'in chunks']);
        assert.equal(await textOf(await byPage.fetch(CORE)), 'its own');
        assert.deepEqual(own.asked, [CORE]);
    });

    test('a file the page did not fetch after all, or could not, the worker fetches itself; others are not waited for', async () => {
        const own = ownFetch();
        const byPage = fetchedByPage(own.fetch);
        byPage.receive({ type: 'coming', hrefs: [CORE] });
        const core = byPage.fetch(CORE);
        assert.equal(await textOf(await byPage.fetch(TAR)), 'its own', 'not one the page said it fetches');
        byPage.receive({ type: 'came', href: CORE, status: 0 });
        assert.equal(await textOf(await core), 'its own');
        assert.deepEqual(own.asked, [TAR, CORE]);
        assert.equal(byPage.receive({ type: 'hold', files: {} }), false, "another message is not the page's fetches'");
    });

    test('a response that stops coming is a stream that errors, saying which file', async () => {
        const byPage = fetchedByPage(ownFetch().fetch);
        byPage.receive({ type: 'coming', hrefs: [TAR] });
        byPage.receive({ type: 'came', href: TAR, status: 200, headers: [], body: null });
        byPage.receive({ type: 'chunk', href: TAR, bytes: new Uint8Array([1, 2]) });
        byPage.receive({ type: 'end', href: TAR, failed: true });
        await assert.rejects(textOf(await byPage.fetch(TAR)), /llvm-resources\.tar\.br stopped coming/);
    });
});

// loadCompiler with the site's files as on a first visit, each fetch of
// them said in order; the bundle refused, so that nothing more is loaded.
describe("the compiler's files, asked for", { skip: skipUnlessBuilt }, () => {
    test('all at once, as soon as files.json has named them, before the bundle', async () => {
        const base = siteBase();
        const files = firstVisitFiles(folderFetch, base);
        const said = [];
        const place = (href) => String(href).slice(base.href.length);
        const refused = new Error('the bundle is not fetched here');
        const recording = {
            ...files,
            fetch: async (url) => {
                said.push(`fetch ${place(url)}`);
                if (place(url) === 'clang/bundle.js') throw refused;
                return files.fetch(url);
            },
        };
        const fetchAhead = (hrefs) => said.push(`ahead ${hrefs.map(place).join(' ')}`);
        await assert.rejects(loadCompiler({ base, files: recording, fetchAhead }), refused);
        assert.deepEqual(said, [
            'ahead clang/llvm-resources.tar clang/llvm.core.wasm clang/llvm.core2.wasm clang/llvm.core3.wasm clang/llvm.core4.wasm',
            'fetch clang/bundle.js',
        ]);
    });
});
