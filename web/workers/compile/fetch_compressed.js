// Fetches one of the compiler's big files by its gzipped copy beside it
// (FILE.gz), and unpacks it in the worker.
//
// Why not leave compression to the host: a host that compresses nothing
// sends the compiler's 73 MB core as it is, and Firefox keeps no file that
// large in its cache, so it fetches it again on every visit. Gzipped it is
// 22 MB, which is kept, and a third of the bytes to send on any host.
//
// A host that sends the .gz file with Content-Encoding: gzip has the
// browser unpack it already: what arrives is then no longer gzip (its
// first two bytes tell), and is passed on as it is. Where the .gz file is
// missing, the file itself is fetched.

const GZIP_MAGIC = [0x1f, 0x8b];

const TYPES = { '.wasm': 'application/wasm', '.js': 'text/javascript' };

// Content-Type by the name: compileStreaming insists on application/wasm,
// whatever the host sent the .gz file as.
function typeOf(url) {
    const name = new URL(url).pathname;
    const dot = name.lastIndexOf('.');
    return TYPES[dot < 0 ? '' : name.slice(dot)] ?? 'application/octet-stream';
}

// The stream's first bytes, and a stream of all of it again.
async function peek(stream, count) {
    const reader = stream.getReader();
    const chunks = [];
    let length = 0;
    while (length < count) {
        const { value, done } = await reader.read();
        if (done) break;
        chunks.push(value);
        length += value.length;
    }
    const head = new Uint8Array(length);
    chunks.reduce((at, chunk) => (head.set(chunk, at), at + chunk.length), 0);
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

async function unpackedIfGzip(stream) {
    const { head, whole } = await peek(stream, GZIP_MAGIC.length);
    const isGzip = GZIP_MAGIC.every((byte, i) => head[i] === byte);
    return isGzip ? whole.pipeThrough(new DecompressionStream('gzip')) : whole;
}

// fetchRaw: the fetch to use (the browser's own). A Response that is ok,
// or a rejection saying what failed.
export async function fetchChecked(fetchRaw, url) {
    const response = await fetchRaw(url);
    if (!response.ok) throw new Error(`${url}: the server answered ${response.status} ${response.statusText}`.trim());
    return response;
}

// A Response of the file's own bytes, typed by its name, or a rejection
// saying what failed. A browser without DecompressionStream fetches the
// file itself.
export async function fetchPreferringGzip(fetchRaw, url) {
    const href = String(url);
    const typed = (body) => new Response(body, { headers: { 'Content-Type': typeOf(href) } });
    const gzipped = typeof DecompressionStream === 'function' ? await fetchRaw(`${href}.gz`).catch(() => null) : null;
    if (gzipped?.ok) return typed(await unpackedIfGzip(gzipped.body));
    await gzipped?.body?.cancel();
    return typed((await fetchChecked(fetchRaw, href)).body);
}

// A fetch for the compiler's bundle to find as globalThis.fetch: the files
// under `base` come by fetchPreferringGzip, anything else as before.
export function gzipPreferringFetch(fetchRaw, base) {
    const prefix = String(base);
    return (input, init) => {
        const href = input instanceof Request ? input.url : String(input);
        return href.startsWith(prefix) ? fetchPreferringGzip(fetchRaw, href) : fetchRaw(input, init);
    };
}
