// The most a program's source may be, wherever it comes from: typed in
// the site's editor or carried by a `#code=` link (code_link.js).
//
// 256 KiB of UTF-8. The lesson is under 2 KB, and a teacher's variant or
// a learner's edit of it stays of that order: 256 KiB is over a hundred
// times that, so no program of the lesson reaches it. A source of that size
// still compiles here in seconds, where a source of a megabyte kept Clang,
// as WebAssembly, busy for minutes; and its link, at its longest (below),
// stays under the shortest limit on a URL of the engines: Firefox's 1 MiB
// (network.standard-url.max-length), where Chromium's is 2 MiB.

import { exactSize } from '../words/numbers.js';

export const MAX_SOURCE_BYTES = 256 * 1024;

// The most characters a link's code may have after "#code=". A source
// of MAX_SOURCE_BYTES never packs to more than 262,231 bytes of
// deflate-raw (zlib's deflateBound: stored blocks at their worst add 5
// bytes in 16 KiB), which base64url writes in 349,642 characters: a link
// longer than 512 KiB cannot carry a program the page would open, and is
// refused before any of it is decoded.
export const MAX_FRAGMENT_LENGTH = 512 * 1024;

// The source's length in UTF-8 bytes, counted without encoding it (a lone
// surrogate as the 3 bytes of U+FFFD, as TextEncoder writes it).
export function sourceBytes(source) {
    let bytes = 0;
    for (let i = 0; i < source.length; i += 1) {
        const unit = source.charCodeAt(i);
        if (unit < 0x80) bytes += 1;
        else if (unit < 0x800) bytes += 2;
        else if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < source.length) {
            const next = source.charCodeAt(i + 1);
            if (next >= 0xdc00 && next < 0xe000) {
                bytes += 4;
                i += 1;
            } else bytes += 3;
        } else bytes += 3;
    }
    return bytes;
}

// A size in words, exact under 1 MiB, so that a size just over the cap
// never reads as the cap.
export const describeBytes = exactSize;

// Why `source` is over the cap ("it is 8.0 MiB, more than the 256 KiB"),
// or null where it is not.
export function overSourceLimit(source) {
    const bytes = sourceBytes(source);
    return bytes > MAX_SOURCE_BYTES
        ? `it is ${describeBytes(bytes)}, more than the ${describeBytes(MAX_SOURCE_BYTES)}`
        : null;
}
