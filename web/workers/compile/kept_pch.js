// The precompiled header as a compile worker gets it: made by the
// compiler itself once the compiler has come (makePch, compile.js), and
// kept, so that a browser makes it once for each build of the site: a
// worker started after this one is handed it by the page (held_files.js),
// and the next visit takes it from Cache Storage (file_cache.js). It is
// kept under a key that names what it was made from: the compiler's files
// by their hashes (files.json), the flags and the header's text.
//
//   const pch = keptPch({ base, files, held, cache })
//   await pch.get(make)    { headerText, headers, bytes }: the one kept, else
//                          make()'s (makePch), then kept
//   await pch.key          the key, which files.tidy(made) must spare

import { COMPILE_FLAGS, PCH_DIR, PCH_FLAGS, PCH_NAME, pchHeaderText, pchOf } from '../../compile/compile.js';

async function keyOf(base, files) {
    const made = new URLSearchParams({
        compiler: await files.hashesOf(new URL('clang/', base)),
        flags: [...COMPILE_FLAGS, ...PCH_FLAGS].join(' '),
        header: pchHeaderText(),
    });
    return `${new URL(`${PCH_DIR}/${PCH_NAME}`, base).href}?${made}`;
}

export function keptPch({ base, files, held, cache }) {
    const key = keyOf(base, files);
    key.catch(() => {}); // said where it is awaited

    async function kept(href) {
        const given = held.givenFile(href);
        if (given !== undefined) return new Uint8Array(given);
        return (await cache).takeMade(href);
    }

    return {
        key,
        async get(make) {
            const href = await key;
            const bytes = await kept(href);
            if (bytes !== null) return pchOf(bytes);
            const pch = await make();
            // Copies: the page is handed its own, and the compiles read this one.
            held.keepMade(href, pch.bytes.slice().buffer);
            await (await cache).keepMade(href, pch.bytes);
            return pch;
        },
    };
}
