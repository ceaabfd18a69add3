// The #code= link's reading and making (web/site/code_link.js), in Node,
// whose CompressionStream, DecompressionStream, TextDecoder and atob are
// the web's: every hostile link of hostile_links.mjs refused, saying why;
// unpacking stopped at the cap, not after; a source at the cap carried
// whole, in a link within the bound on a link's length, and one byte more
// refused; a decoder that gives back nothing for bytes is not believed;
// and the input a link carries after its code (`&in=`, `&eof`), with the
// source's caps.
// The browsers' own streams are the browser cases' (site_links.test.mjs).

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { deflateRawSync } from 'node:zlib';

import {
    MAX_FRAGMENT_LENGTH,
    MAX_SOURCE_BYTES,
    describeBytes,
    overSourceLimit,
    sourceBytes,
} from '../../web/lesson/source_limit.js';
import {
    CodeLinkProblem,
    codeFragment,
    inflateCapped,
    inputFromFragment,
    sourceFromFragment,
    whyNoInputLink,
    whyNoLink,
} from '../../web/site/code_link.js';
import { TOO_LARGE, bomb, hostileLinks } from './hostile_links.mjs';

const MiB = 1024 * 1024;

const refusal = async (promise) => {
    try {
        await promise;
    } catch (error) {
        assert.ok(error instanceof CodeLinkProblem, `a CodeLinkProblem, not ${error}`);
        return error.message;
    }
    return null;
};

// A source of exactly `bytes` bytes of UTF-8 that packs poorly: one
// comment of code points drawn from all over the Basic Multilingual Plane
// (none of them "*" or "/"), padded with spaces.
function poorlyPacking(bytes) {
    let seed = 1;
    const chars = [];
    let length = '/**/'.length;
    for (;;) {
        seed ^= seed << 13; // xorshift32
        seed ^= seed >>> 17;
        seed ^= seed << 5;
        const unit = 0xa0 + ((seed >>> 0) % (0xd000 - 0xa0));
        const size = unit < 0x800 ? 2 : 3;
        if (length + size > bytes) break;
        chars.push(String.fromCharCode(unit));
        length += size;
    }
    return `/*${chars.join('')}${' '.repeat(bytes - length)}*/`;
}

describe('a #code= link', () => {
    let links;
    before(async () => {
        links = await hostileLinks();
    });

    test('each hostile link is refused, saying why', async () => {
        for (const { what, fragment, why } of links) {
            assert.equal(await refusal(sourceFromFragment(fragment)), why, what);
        }
    });

    describe('unpacking', () => {
        // Every DecompressionStream counted as it gives out its bytes.
        const Real = globalThis.DecompressionStream;
        let unpacked = 0;
        before(() => {
            globalThis.DecompressionStream = class Counted {
                constructor(format) {
                    const inner = new Real(format);
                    this.writable = inner.writable;
                    this.readable = inner.readable.pipeThrough(
                        new TransformStream({
                            transform(chunk, controller) {
                                unpacked += chunk.length;
                                controller.enqueue(chunk);
                            },
                        }),
                    );
                }
            };
        });
        after(() => {
            globalThis.DecompressionStream = Real;
        });

        test('stops as soon as the source passes the cap', async () => {
            for (const { what, fragment, why } of links.filter(({ why: said }) => said === TOO_LARGE)) {
                unpacked = 0;
                assert.equal(await refusal(sourceFromFragment(fragment)), why, what);
                assert.ok(unpacked > MAX_SOURCE_BYTES, `${what}: past the cap`);
                assert.ok(unpacked < MAX_SOURCE_BYTES + 2 * MiB, `${what}: unpacked ${describeBytes(unpacked)}`);
            }
        });

        test('gives a source of exactly the cap whole', async () => {
            const packed = await bomb('x', MAX_SOURCE_BYTES);
            assert.equal((await inflateCapped(packed)).length, MAX_SOURCE_BYTES);
            assert.equal(await refusal(inflateCapped(await bomb('x', MAX_SOURCE_BYTES + 1))), TOO_LARGE);
        });
    });

    test('carries a source of the cap, packing poorly, within the bound on its length', async () => {
        const source = poorlyPacking(MAX_SOURCE_BYTES);
        assert.equal(Buffer.byteLength(source), MAX_SOURCE_BYTES);
        assert.equal(whyNoLink(source), null);
        const fragment = await codeFragment(source);
        assert.ok(fragment.length - '#code='.length <= MAX_FRAGMENT_LENGTH, `${fragment.length} characters`);
        assert.ok(fragment.length > 250000, `it does pack poorly: ${fragment.length} characters`);
        assert.equal(await sourceFromFragment(fragment), source);
        // The same, with CRLF line ends, comes back as it went.
        const crlf = 'int main() {\r\n    return 0;\r\n}\r\n';
        assert.equal(await sourceFromFragment(await codeFragment(crlf)), crlf);
    });

    test('makes no link of a source one byte over the cap, and refuses one made elsewhere', async () => {
        const source = `${poorlyPacking(MAX_SOURCE_BYTES - 1)}é`;
        assert.equal(sourceBytes(source), MAX_SOURCE_BYTES + 1);
        const why = 'the program is too large for a link: it is 262,145 bytes, more than the 256 KiB a link may carry';
        assert.equal(whyNoLink(source), why);
        assert.equal(await refusal(codeFragment(source)), why);
        const elsewhere = `#code=${deflateRawSync(Buffer.from(source)).toString('base64url')}`;
        assert.equal(await refusal(sourceFromFragment(elsewhere)), TOO_LARGE);
        assert.equal(overSourceLimit('x'.repeat(8 * MiB)), 'it is 8.0 MiB, more than the 256 KiB');
    });

    test('counts a source in UTF-8 bytes as TextEncoder writes it', () => {
        for (const text of ['', 'int', 'é', '€', '😀', 'a\ud800b', '\udc00', 'x\ud83d', '\r\n']) {
            assert.equal(sourceBytes(text), new TextEncoder().encode(text).length, JSON.stringify(text));
        }
    });

    test('that unpacks to nothing, or that a decoder reads as nothing, is refused', async () => {
        const empty = `#code=${deflateRawSync(Buffer.alloc(0)).toString('base64url')}`;
        assert.equal(await refusal(sourceFromFragment(empty)), 'it carries no program: its code unpacks to nothing');
        // Chromium's TextDecoder, given 600 MB and more, gives back '' and
        // throws nothing: the page must not open that as an empty program.
        const Real = globalThis.TextDecoder;
        globalThis.TextDecoder = class Silent extends Real {
            decode() {
                return '';
            }
        };
        try {
            const fragment = `#code=${deflateRawSync(Buffer.from('int main() {}\n')).toString('base64url')}`;
            assert.equal(await refusal(sourceFromFragment(fragment)), 'what it unpacks to could not be read as text');
        } finally {
            globalThis.TextDecoder = Real;
        }
    });
});

describe("a link's input", () => {
    const SOURCE = 'int main() { return 0; }\n';
    const packed = (text) => deflateRawSync(Buffer.from(text, 'utf8')).toString('base64url');

    test('goes after the code as &in=, and &eof where it ends, and comes back as it went', async () => {
        const fragment = await codeFragment(SOURCE, { text: '21\nAda é\n', ended: true });
        assert.match(fragment, /^#code=[A-Za-z0-9_-]+&in=[A-Za-z0-9_-]+&eof$/);
        assert.equal(await sourceFromFragment(fragment), SOURCE, 'the code is read up to the input');
        assert.deepEqual(await inputFromFragment(fragment), { text: '21\nAda é\n', ended: true });
        assert.deepEqual(await inputFromFragment(`${fragment}&step=4`), { text: '21\nAda é\n', ended: true });
    });

    test('is none where the link carries none, and the link is then the code alone', async () => {
        const fragment = await codeFragment(SOURCE, { text: '', ended: false });
        assert.match(fragment, /^#code=[A-Za-z0-9_-]+$/);
        assert.deepEqual(await inputFromFragment(fragment), { text: '', ended: false });
        assert.deepEqual(await inputFromFragment(`${fragment}&eof`), { text: '', ended: true });
    });

    test('that cannot be read is refused, saying why', async () => {
        const code = `#code=${packed(SOURCE)}`;
        assert.equal(
            await refusal(inputFromFragment(`${code}&in=not+base64`)),
            'its input is not base64url (letters, digits, "-" and "_", no padding)',
        );
        assert.equal(
            await refusal(inputFromFragment(`${code}&in=${packed('x'.repeat(MAX_SOURCE_BYTES + 1))}`)),
            'its input is too large: it unpacks to more than 256 KiB, the most this page takes',
        );
        assert.equal(
            await refusal(inputFromFragment(`${code}&in=${'A'.repeat(MAX_FRAGMENT_LENGTH + 4)}`)),
            'the link is too long: its input is 524,292 characters, more than the 524,288 of the largest input this page takes',
        );
        assert.equal(
            await refusal(
                inputFromFragment(`${code}&in=${deflateRawSync(Buffer.from([0xff, 0xfe])).toString('base64url')}`),
            ),
            'its input does not unpack to UTF-8 text',
        );
    });

    test('makes no link of an input over the cap', async () => {
        const why = 'the input is too large for a link: it is 262,145 bytes, more than the 256 KiB a link may carry';
        assert.equal(whyNoInputLink({ text: 'x'.repeat(MAX_SOURCE_BYTES + 1) }), why);
        assert.equal(
            await refusal(codeFragment(SOURCE, { text: 'x'.repeat(MAX_SOURCE_BYTES + 1), ended: false })),
            why,
        );
    });
});
