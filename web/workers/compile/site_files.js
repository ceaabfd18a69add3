// The site's files as the compile worker gets them: those that files.json
// lists from Cache Storage where they are kept (file_cache.js), else by
// their brotli copies (fetch_compressed.js), kept as they arrive; any
// other as it is. It counts what is sent, for the progress bar.
//
//   const files = createSiteFiles({ base, fetchRaw, cache, unbrotli })
//   await files.listed(prefix)        the hrefs files.json lists under prefix
//   files.fetch(url)                  a Response of the file's own bytes, typed by its
//                                     name, or a rejection saying what failed
//   files.bundleFetch(input, init)    a fetch for the compiler's bundle to find as
//                                     globalThis.fetch: the listed files as above
//   files.watch(hrefs, onProgress)    onProgress(sent, total): the bytes of these
//                                     files sent so far, of all that will be; told
//                                     now, and as they come
//   await files.hashesOf(prefix)      the listed files under prefix by their hashes,
//                                     one string: what a file made from them is keyed by
//   files.tidy(made)                  deletes what Cache Storage keeps of older builds,
//                                     but the made files' keys `made`
//
// base: the site's top; fetchRaw: the fetch to use (the browser's own);
// cache: an openFileCache() (promised); unbrotli: brotliStreams().
// A site without files.json has its files fetched as they are.

import { fetchChecked, fetchListed } from './fetch_compressed.js';

const hrefOf = (input) => (input instanceof Request ? input.url : String(input));

// Asked for again on every visit (a 304 where it has not changed), even
// within the host's cache lifetime: it is what tells a new build.
async function readList(fetchRaw, base) {
    try {
        const { files } = await (
            await fetchChecked(fetchRaw, new URL('files.json', base), { cache: 'no-cache' })
        ).json();
        return new Map(Object.entries(files).map(([path, entry]) => [new URL(path, base).href, entry]));
    } catch {
        return new Map();
    }
}

export function createSiteFiles({ base, fetchRaw, cache, unbrotli }) {
    const list = readList(fetchRaw, base);
    // href -> { expected, arrived }, of each listed file asked about.
    const meters = new Map();
    const watchers = [];
    // href -> the Response found kept, until fetched.
    const found = new Map();

    const meterOf = (href, expected) => {
        if (!meters.has(href)) meters.set(href, { expected, arrived: 0 });
        return meters.get(href);
    };
    // Tells the watchers of `changed`.
    const tell = (changed) => {
        for (const { hrefs, onProgress } of watchers) {
            if (!hrefs.includes(changed)) continue;
            let sent = 0;
            let total = 0;
            for (const href of hrefs) {
                const { expected, arrived } = meters.get(href);
                sent += arrived;
                total += expected;
            }
            onProgress(sent, total);
        }
    };

    async function kept(href, entry) {
        if (!found.has(href)) found.set(href, (await cache).take(href, entry));
        return found.get(href);
    }

    async function fetchFile(url) {
        const href = hrefOf(url);
        const entry = (await list).get(href);
        if (entry === undefined) return fetchChecked(fetchRaw, href);
        const held = await kept(href, entry);
        found.delete(href); // a Response is read once
        const meter = meterOf(href, entry.br.size);
        if (held !== null) {
            meter.expected = 0;
            tell(href);
            return held;
        }
        const response = await fetchListed(fetchRaw, href, entry, {
            unbrotli,
            meter: {
                expect(count) {
                    meter.expected = count;
                    tell(href);
                },
                arrived(count) {
                    meter.arrived += count;
                    tell(href);
                },
            },
        });
        return (await cache).keep(href, entry, response);
    }

    return {
        listed: async (prefix) => [...(await list).keys()].filter((href) => href.startsWith(String(prefix))),
        fetch: fetchFile,
        bundleFetch: async (input, init) =>
            (await list).has(hrefOf(input)) ? fetchFile(hrefOf(input)) : fetchRaw(input, init),
        async watch(hrefs, onProgress) {
            const entries = await list;
            for (const href of hrefs) {
                // A file whose fetch has begun has its meter already (and
                // what was kept of it is taken).
                if (meters.has(href)) continue;
                const entry = entries.get(href);
                meterOf(href, (await kept(href, entry)) === null ? entry.br.size : 0);
            }
            watchers.push({ hrefs, onProgress });
            if (hrefs.length > 0) tell(hrefs[0]);
        },
        async hashesOf(prefix) {
            const entries = [...(await list)].filter(([href]) => href.startsWith(String(prefix)));
            return entries.map(([, entry]) => entry.sha256).join('.');
        },
        async tidy(made = []) {
            const entries = await list;
            const listed = Object.fromEntries(entries);
            await (await cache).forgetOthers(String(base), listed, made);
        },
    };
}
