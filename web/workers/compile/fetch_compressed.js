// Fetches the site's big files by their compressed copies beside them, and
// unpacks them in the worker: the compiler's files and the precompiled
// header by their brotli copy (FILE.br), the brotli decoder's own
// WebAssembly by its gzip copy (FILE.gz), which every browser unpacks.
//
// Why not leave compression to the host: a host that compresses nothing
// sends the compiler's core as it is, tens of megabytes, and Firefox keeps
// no file that large in its cache. Brotli at its best makes it a fraction
// of that (docs/measured.md, "Fetching the compiler").
//
// What a host may send for FILE.br, and what is made of it:
//
//   the copy, as a file               unpacked here
//   the copy as brotli-encoded        the browser has unpacked it already: the file's
//                                     own bytes arrive, and pass as they are
//   the copy, gzipped on the fly      the browser unpacks the gzip: the copy arrives
//   no copy (404), or something else  the file itself is fetched
//
// Brotli has no magic number: files.json (web/build/list_files.js) holds
// the first bytes of the file and of its copy, and what arrives is told by
// them.

import { readBytes } from '../../bytes/concat_bytes.js';

const GZIP_MAGIC = [0x1f, 0x8b];

const TYPES = { '.wasm': 'application/wasm', '.js': 'text/javascript' };

// Content-Type by the name: compileStreaming insists on application/wasm,
// whatever the host sent the copy as.
function typeOf(url) {
    const name = new URL(url).pathname;
    const dot = name.lastIndexOf('.');
    return TYPES[dot < 0 ? '' : name.slice(dot)] ?? 'application/octet-stream';
}

const typed = (href, body) => new Response(body, { headers: { 'Content-Type': typeOf(href) } });

// The stream's first bytes, and a stream of all of it again.
async function peek(stream, count) {
    const reader = stream.getReader();
    const head = await readBytes(reader, count);
    const whole = new ReadableStream({
        start(controller) {
            if (head.length > 0) controller.enqueue(head);
        },
        async pull(controller) {
            const { value, done } = await reader.read();
            if (done) controller.close();
            else controller.enqueue(value);
        },
        cancel: (reason) => reader.cancel(reason),
    });
    return { head: head.subarray(0, count), whole };
}

const hexOf = (bytes) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');

// A stream of `stream`'s bytes that tells each chunk's length as it passes.
function counted(stream, onBytes) {
    return stream.pipeThrough(
        new TransformStream({
            transform(chunk, controller) {
                onBytes(chunk.length);
                controller.enqueue(chunk);
            },
        }),
    );
}

// A stream that errors unless it holds exactly `size` bytes.
function sized(stream, size, href) {
    let length = 0;
    return stream.pipeThrough(
        new TransformStream({
            transform(chunk, controller) {
                length += chunk.length;
                if (length > size) throw new Error(`${href} is longer than its ${size} bytes`);
                controller.enqueue(chunk);
            },
            flush() {
                if (length !== size) throw new Error(`${href} ended after ${length} of its ${size} bytes`);
            },
        }),
    );
}

// fetchRaw: the fetch to use (the browser's own). A Response that is ok,
// or a rejection saying what failed.
export async function fetchChecked(fetchRaw, url, init = undefined) {
    const response = await fetchRaw(url, init);
    if (!response.ok) throw new Error(`${url}: the server answered ${response.status} ${response.statusText}`.trim());
    return response;
}

// Unpacked for as long as it is gzip: a host that gzips what it sends
// gzips the .gz copy again, and WebKit does not undo that for a file sent
// as application/gzip.
async function unpackedIfGzip(stream) {
    const { head, whole } = await peek(stream, GZIP_MAGIC.length);
    const isGzip = GZIP_MAGIC.every((byte, i) => head[i] === byte);
    return isGzip ? unpackedIfGzip(whole.pipeThrough(new DecompressionStream('gzip'))) : whole;
}

// A Response of the file's own bytes, typed by its name, by its gzip copy
// where there is one, or a rejection saying what failed.
export async function fetchPreferringGzip(fetchRaw, url) {
    const href = String(url);
    const gzipped = await fetchRaw(`${href}.gz`).catch(() => null);
    if (gzipped?.ok) return typed(href, await unpackedIfGzip(gzipped.body));
    await gzipped?.body?.cancel();
    return typed(href, (await fetchChecked(fetchRaw, href)).body);
}

// The bytes a response of `size` unpacked bytes took to send, where the
// browser unpacked it: its Content-Length where the host told it, else
// `otherwise`.
function sentSize(response, otherwise) {
    if (!response.headers.has('Content-Encoding')) return null;
    const length = Number(response.headers.get('Content-Length'));
    return length > 0 ? length : otherwise;
}

// A stream of a file of `size` bytes, sent in `sent` bytes, that tells the
// meter each share of `sent` as the file's bytes arrive.
function meteredUnpacked(stream, size, sent, meter) {
    let unpacked = 0;
    let told = 0;
    meter.expect(sent);
    return counted(stream, (count) => {
        unpacked += count;
        const now = Math.round((unpacked / size) * sent);
        meter.arrived(now - told);
        told = now;
    });
}

// A Response of the listed file's own bytes, typed by its name, or a
// rejection saying what failed. `entry` is its line of files.json;
// unbrotli() a brotli TransformStream (brotli_stream.js); meter.expect(n)
// hears how many bytes will be sent for it, once that is known, and
// meter.arrived(n) each n bytes of them as they come.
export async function fetchListed(fetchRaw, url, entry, { unbrotli, meter }) {
    const href = String(url);
    const copy = await fetchRaw(`${href}.br`).catch(() => null);
    if (copy?.ok && copy.body !== null) {
        const { head, whole } = await peek(copy.body, entry.br.head.length / 2);
        const begins = hexOf(head);
        if (begins === entry.br.head) {
            meter.expect(sentSize(copy, entry.br.size) ?? entry.br.size);
            const packed = counted(whole, (count) => meter.arrived(count));
            return typed(href, sized(packed.pipeThrough(await unbrotli()), entry.size, href));
        }
        if (entry.head.startsWith(begins) && begins.length > 0) {
            const sent = sentSize(copy, entry.br.size) ?? entry.size;
            return typed(href, sized(meteredUnpacked(whole, entry.size, sent, meter), entry.size, href));
        }
        await whole.cancel(); // a host's page for a missing file, say
    } else await copy?.body?.cancel();
    const own = await fetchChecked(fetchRaw, href);
    const sent = sentSize(own, entry.size) ?? entry.size;
    return typed(href, sized(meteredUnpacked(own.body, entry.size, sent, meter), entry.size, href));
}
