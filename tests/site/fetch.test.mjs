// How the worker fetches the compiler's files (fetch_compressed.js), from a
// web server on loopback that serves the built site as hosts do: the .gz
// copy as a file of its own, the .gz copy marked as gzip-encoded (the
// client unpacks it), or no copies at all. Each way, the bytes that arrive
// are the file's own, typed by its name.

import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { fetchPreferringGzip, gzipPreferringFetch } from '../../web/workers/compile/fetch_compressed.js';
import { serve } from '../browser/loopback_server.mjs';
import { SITE, skipUnlessBuilt } from './site.mjs';

// How the server treats a request for FILE.gz: the headers it sends with
// it over the server's own (a Content-Type by the name), or null for none.
const HOSTS = {
    // GitHub Pages, python3 -m http.server: a file like any other.
    'serves .gz copies as files': () => ({ 'Content-Type': 'application/gzip' }),
    // Hosts told that .gz means gzip-encoded: the client unpacks it.
    'serves .gz copies as gzip-encoded': () => ({
        'Content-Type': 'application/octet-stream',
        'Content-Encoding': 'gzip',
    }),
    // A copy of the site without its compressed copies.
    'has no .gz copies': () => null,
};

// The files themselves go out with no Content-Type, so that the type that
// arrives is the client's, by the name.
const startServer = (site, gzipCopy) =>
    serve(site, { headers: (file) => (file.endsWith('.gz') ? gzipCopy(file) : { 'Content-Type': undefined }) });

const bytesOf = async (response) => new Uint8Array(await response.arrayBuffer());

for (const [host, gzipCopy] of Object.entries(HOSTS)) {
    describe(`a host that ${host}`, { skip: skipUnlessBuilt }, () => {
        let server;
        before(async () => {
            server = await startServer(SITE, gzipCopy);
        });
        after(() => server?.close());

        for (const [path, type] of [
            ['clang/llvm.core2.wasm', 'application/wasm'],
            ['pch/array_demo.h', 'application/octet-stream'],
        ]) {
            test(`${path} arrives as its own bytes, as ${type}`, async () => {
                server.requests.length = 0;
                const response = await fetchPreferringGzip(fetch, server.url(path));
                assert.equal(response.headers.get('Content-Type'), type);
                assert.deepEqual(await bytesOf(response), new Uint8Array(readFileSync(join(SITE, path))));
                const askedFor =
                    gzipCopy(join(SITE, `${path}.gz`)) === null ? [`/${path}.gz`, `/${path}`] : [`/${path}.gz`];
                assert.deepEqual(server.requests, askedFor);
            });
        }

        test('a file that is not there is an error that names it', async () => {
            await assert.rejects(
                fetchPreferringGzip(fetch, server.url('clang/none.wasm')),
                /clang\/none\.wasm: the server answered 404/,
            );
        });

        test("the compiler's bundle gets the files under clang/ so, anything else as it is", async () => {
            const bundleFetch = gzipPreferringFetch(fetch, server.url('clang/'));
            server.requests.length = 0;
            const response = await bundleFetch(server.url('pch/pch.json'));
            assert.deepEqual(await bytesOf(response), new Uint8Array(readFileSync(join(SITE, 'pch', 'pch.json'))));
            assert.deepEqual(server.requests, ['/pch/pch.json']);
            assert.equal(
                (await bytesOf(await bundleFetch(server.url('clang/llvm.core4.wasm')))).length,
                statSync(join(SITE, 'clang', 'llvm.core4.wasm')).size,
            );
        });
    });
}
