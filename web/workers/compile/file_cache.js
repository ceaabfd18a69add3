// The browser's Cache Storage, for the site's big files once unpacked: a
// second visit takes them from there, fetching and unpacking nothing. Each
// is kept under its URL with its hash from files.json
// (FILE?sha256=...), so that a new build of the site never gets the bytes
// of an old one; the entries of older builds are deleted.
//
// A file the worker made itself (the precompiled header, made_pch.js) is
// kept whole under a key that says what it was made from, with its size
// in a header of its own.
//
// Where there is no Cache Storage (a page from file://, a private window,
// a browser that refuses it, a full quota) the files are fetched each
// time, as they would be without it: nothing of it is an error.
//
//   const cache = await openFileCache(caches)   caches: the browser's, or undefined
//   await cache.take(href, entry)                the file's Response, or null
//   cache.keep(href, entry, response)            the response to use in its place;
//                                                its bytes are kept as they pass
//   await cache.takeMade(key)                    a made file's bytes, or null
//   await cache.keepMade(key, bytes)             keeps them
//   await cache.forgetOthers(prefix, listed, made)
//                                                deletes the entries under prefix
//                                                not of these { href: entry }, nor
//                                                of the made files' keys

const NAME = 'array-demo-files';

const keyOf = (href, entry) => `${href}?sha256=${entry.sha256}`;

const SIZE_HEADER = 'X-Array-Demo-Size';

const NONE = {
    take: async () => null,
    keep: (href, entry, response) => response,
    takeMade: async () => null,
    keepMade: async () => {},
    forgetOthers: async () => {},
};

export async function openFileCache(caches) {
    let cache;
    try {
        cache = await caches.open(NAME);
    } catch {
        return NONE; // undefined, or refused
    }
    return {
        // Read whole and held to its size before it is used: a worker
        // ended while its file was being kept (its tab closed) can leave
        // the entry cut short in Firefox. Such an entry is deleted.
        async take(href, entry) {
            try {
                const kept = await cache.match(keyOf(href, entry));
                if (kept === undefined) return null;
                const bytes = await kept.arrayBuffer();
                if (bytes.byteLength === entry.size) return new Response(bytes, { headers: kept.headers });
                await cache.delete(keyOf(href, entry));
                return null;
            } catch {
                return null;
            }
        },
        keep(href, entry, response) {
            if (response.body === null) return response;
            const [mine, kept] = response.body.tee();
            const { headers } = response;
            // A file that fails to arrive, or to fit, is not kept: put()
            // keeps nothing of a body that errors.
            cache.put(keyOf(href, entry), new Response(kept, { headers })).catch(() => {});
            return new Response(mine, { headers });
        },
        async takeMade(key) {
            try {
                const kept = await cache.match(key);
                if (kept === undefined) return null;
                const bytes = new Uint8Array(await kept.arrayBuffer());
                if (String(bytes.length) === kept.headers.get(SIZE_HEADER)) return bytes;
                await cache.delete(key);
                return null;
            } catch {
                return null;
            }
        },
        async keepMade(key, bytes) {
            const headers = { 'Content-Type': 'application/octet-stream', [SIZE_HEADER]: String(bytes.length) };
            await cache.put(key, new Response(bytes, { headers })).catch(() => {});
        },
        async forgetOthers(prefix, listed, made = []) {
            try {
                const wanted = new Set(Object.entries(listed).map(([href, entry]) => keyOf(href, entry)));
                for (const key of made) wanted.add(key);
                for (const request of await cache.keys()) {
                    if (request.url.startsWith(prefix) && !wanted.has(request.url)) await cache.delete(request);
                }
            } catch {
                // Left for the next visit to delete.
            }
        },
    };
}
