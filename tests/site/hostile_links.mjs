// Links made to harm the page that opens them, made here by Node's own
// zlib: decompression bombs (a little deflate-raw that unpacks to a lot),
// a fragment far longer than any program's, code that is not base64url, a
// deflate stream cut short, and bytes that are not UTF-8. The site's Node
// cases (code_link.test.mjs) and its browser cases (site_links.test.mjs) read
// the same table.
//
//   hostileLinks()    [{ what, fragment, why }]: each link's fragment
//                     ("#code=…") and the reason the page must give for
//                     refusing it
//   bomb(unit, total) deflate-raw of `unit` (a byte or a string) repeated
//                     to `total` bytes, made streaming, a MiB at a time:
//                     the test never holds what it unpacks to
//   TOO_LARGE         the reason given for a link that unpacks past the cap

import { Readable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { createDeflateRaw, deflateRawSync } from 'node:zlib';

import { MAX_FRAGMENT_LENGTH, MAX_SOURCE_BYTES } from '../../web/lesson/source_limit.js';

const MiB = 1024 * 1024;

export async function bomb(unit, total) {
    const block = Buffer.alloc(MiB, unit);
    const chunks = [];
    await pipeline(
        Readable.from(
            (function* blocks() {
                for (let left = total; left > 0; left -= block.length) {
                    yield left >= block.length ? block : block.subarray(0, left);
                }
            })(),
        ),
        createDeflateRaw({ level: 9, memLevel: 9 }),
        async function collect(packed) {
            for await (const chunk of packed) chunks.push(chunk);
        },
    );
    return Buffer.concat(chunks);
}

const fragmentOf = (packed) => `#code=${packed.toString('base64url')}`;

const kib = (bytes) => `${bytes / 1024} KiB`;
export const TOO_LARGE = `its program is too large: it unpacks to more than ${kib(MAX_SOURCE_BYTES)}, the most this page opens`;
const tooLong = (length) =>
    `the link is too long: its code is ${length.toLocaleString('en')} characters, more than the ` +
    `${MAX_FRAGMENT_LENGTH.toLocaleString('en')} of the largest program this page opens`;

// The lesson's first lines, for a stream cut short that is otherwise sound.
const SOME_SOURCE =
    '// Working with arrays:\n#include <cstdint>\n#include <cstdlib>\n#include <iostream>\n\nint main() {\n' +
    '    std::int32_t myArray[5] = {4, 67, 24, 265, 231};\n'.repeat(20) +
    '    return 0;\n}\n';

// The largest bomb of zeros whose fragment is still within the page's
// bound on the fragment: the one that only the cap on unpacking stops.
async function largestBomb() {
    // Deflate packs zeros about 1,030 to 1 at its best.
    const packedLimit = Math.floor(((MAX_FRAGMENT_LENGTH - '#code='.length) * 3) / 4);
    let total = packedLimit * 1000;
    for (;;) {
        const packed = await bomb(0, total);
        if (packed.length <= packedLimit) return { total, packed };
        total = Math.floor((total * packedLimit) / packed.length) - MiB;
    }
}

export async function hostileLinks() {
    const line = Buffer.from('// the same line, over and over, until the program is 10 MB long\n');
    const tenMB = await bomb(line.toString(), 10 * MiB);
    const gigabyte = fragmentOf(await bomb(0, 1024 * MiB));
    const largest = await largestBomb();
    const cut = deflateRawSync(Buffer.from(SOME_SOURCE));
    const severalMB = `#code=${'A'.repeat(4 * MiB)}`;
    return [
        { what: 'a bomb of 10 MB unpacked, of one line repeated', fragment: fragmentOf(tenMB), why: TOO_LARGE },
        {
            what: `a bomb of ${Math.round(largest.total / MiB)} MB unpacked, its link just within the bound`,
            fragment: fragmentOf(largest.packed),
            why: TOO_LARGE,
        },
        {
            what: 'a bomb of 1 GB unpacked',
            fragment: gigabyte,
            why: tooLong(gigabyte.length - '#code='.length),
        },
        { what: 'a fragment of 4 MB', fragment: severalMB, why: tooLong(4 * MiB) },
        {
            what: 'a link that is not base64url',
            fragment: '#code=a+b/c=',
            why: 'its code is not base64url (letters, digits, "-" and "_", no padding)',
        },
        {
            what: 'a deflate stream cut short',
            fragment: fragmentOf(cut.subarray(0, Math.floor(cut.length / 2))),
            why: 'its code is cut short: the deflate-raw stream stops before its end (was the link copied whole?)',
        },
        {
            what: 'bytes that are not UTF-8',
            fragment: fragmentOf(deflateRawSync(Buffer.from([0x69, 0x6e, 0x74, 0x20, 0xc3, 0x28, 0xff, 0x0a]))),
            why: 'what it unpacks to is not UTF-8 text',
        },
    ];
}
