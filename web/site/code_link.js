// A program carried in a link, so that a teacher can hand out a variant of
// the lesson: the fragment `#code=` and the source, as UTF-8, compressed
// by deflate-raw, in base64url without padding; then, where the program
// is given input (input_box.js), `&in=` and the input packed the same way,
// and `&eof` where the input ends there: `#code=…&in=…&eof`.
//
// A link is anyone's to make, so it is read as hostile: a fragment longer
// than any program's is refused unread (MAX_FRAGMENT_LENGTH); the code is
// unpacked a little at a time, counting the bytes as they come out, and
// refused as soon as they pass MAX_SOURCE_BYTES, so that a bomb (a
// megabyte that unpacks to a gigabyte) never unpacks further than that
// (web/lesson/source_limit.js says why these caps; the input has the
// source's); and the bytes are
// decoded as UTF-8 that must be whole, never as an empty text in place of
// one the decoder could not hold.

import { MAX_FRAGMENT_LENGTH, MAX_SOURCE_BYTES, describeBytes, overSourceLimit } from '../lesson/source_limit.js';
import { counted } from '../words/numbers.js';
import { concatBytes, streamBytes } from '../bytes/concat_bytes.js';

const PREFIX = '#code=';
const INPUT = /&in=([^&]*)/;
const INPUT_ENDS = /&eof(?=&|$)/;
const BASE64URL = /^[A-Za-z0-9_-]*$/;

// How much of the packed code goes into the decompressor at a time.
// Deflate unpacks at most about 1,032 bytes from one, so no step unpacks
// more than about 256 KiB past the cap before it is counted.
const PIECE = 256;

export class CodeLinkProblem extends Error {}

// The bytes through a compression stream. Written and read by hand: a
// browser may log a stream that fails as an error of the page (Firefox
// does, for a Response), where here it is an answer.
async function compress(bytes) {
    const stream = new CompressionStream('deflate-raw');
    const writer = stream.writable.getWriter();
    writer.write(bytes).catch(() => {});
    writer.close().catch(() => {});
    return streamBytes(stream.readable);
}

const TOO_LARGE = `its program is too large: it unpacks to more than ${describeBytes(MAX_SOURCE_BYTES)}, the most this page opens`;

// What the link's two packed texts are called in what is said of them.
const CODE = { name: 'its code', tooLarge: TOO_LARGE };
const INPUT_WORDS = {
    name: 'its input',
    tooLarge: `its input is too large: it unpacks to more than ${describeBytes(MAX_SOURCE_BYTES)}, the most this page takes`,
};

// deflate-raw `packed`, unpacked to at most `cap` bytes. The pieces go in
// one at a time, each once the last has come out (the stream's readable
// side asks for no more until it is read), and the count is checked after
// every chunk read: past the cap, the stream is cancelled and the rest of
// the code is never unpacked. (So it reads its stream itself, not by
// streamBytes, which reads a stream to its end.)
export async function inflateCapped(packed, cap = MAX_SOURCE_BYTES, words = CODE) {
    const stream = new DecompressionStream('deflate-raw');
    const writer = stream.writable.getWriter();
    const reader = stream.readable.getReader();
    let allIn = false;
    const feeding = (async () => {
        for (let at = 0; at < packed.length; at += PIECE) await writer.write(packed.subarray(at, at + PIECE));
        allIn = true;
        await writer.close();
    })();
    feeding.catch(() => {}); // its failure is the reader's too, and answered there
    const chunks = [];
    let length = 0;
    for (;;) {
        let next;
        try {
            next = await reader.read();
        } catch {
            // Where every piece went in whole, the stream failed at its
            // end: the code stops before the deflate stream does.
            throw new CodeLinkProblem(
                allIn
                    ? `${words.name} is cut short: the deflate-raw stream stops before its end (was the link copied whole?)`
                    : `${words.name} does not unpack as deflate-raw`,
            );
        }
        if (next.done) break;
        length += next.value.length;
        if (length > cap) {
            reader.cancel().catch(() => {});
            throw new CodeLinkProblem(words.tooLarge);
        }
        chunks.push(next.value);
    }
    return concatBytes(chunks);
}

function toBase64url(bytes) {
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text, words = CODE) {
    if (!BASE64URL.test(text) || text.length % 4 === 1) {
        throw new CodeLinkProblem(`${words.name} is not base64url (letters, digits, "-" and "_", no padding)`);
    }
    const base64 = text.replace(/-/g, '+').replace(/_/g, '/');
    return Uint8Array.from(atob(base64.padEnd(Math.ceil(base64.length / 4) * 4, '=')), (c) => c.charCodeAt(0));
}

// Why `source` cannot go into a link, or null.
export function whyNoLink(source) {
    const over = overSourceLimit(source);
    return over === null ? null : `the program is too large for a link: ${over} a link may carry`;
}

const packed = async (text) => toBase64url(await compress(new TextEncoder().encode(text)));

// Why `input` ({ text }) cannot go into a link, or null.
export function whyNoInputLink({ text }) {
    const over = overSourceLimit(text);
    return over === null ? null : `the input is too large for a link: ${over} a link may carry`;
}

// The fragment that carries `source`, and `input` ({ text, ended }), each
// of which must be within the cap (whyNoLink, whyNoInputLink): each part
// of its fragment then is within MAX_FRAGMENT_LENGTH.
export async function codeFragment(source, input = { text: '', ended: false }) {
    const why = whyNoLink(source) ?? whyNoInputLink(input);
    if (why !== null) throw new CodeLinkProblem(why);
    const given = input.text === '' ? '' : `&in=${await packed(input.text)}`;
    return `${PREFIX}${await packed(source)}${given}${input.ended ? '&eof' : ''}`;
}

// The input the fragment `hash` carries, { text, ended }: none, where it
// carries none. A part that is too long, or does not unpack to text within
// the cap, throws CodeLinkProblem, saying why.
export async function inputFromFragment(hash) {
    const ended = INPUT_ENDS.test(hash);
    const found = INPUT.exec(hash);
    if (found === null) return { text: '', ended };
    const code = found[1];
    if (code.length > MAX_FRAGMENT_LENGTH) {
        throw new CodeLinkProblem(
            `the link is too long: its input is ${counted(code.length)} characters, more than the ` +
                `${counted(MAX_FRAGMENT_LENGTH)} of the largest input this page takes`,
        );
    }
    const bytes = await inflateCapped(fromBase64url(code, INPUT_WORDS), MAX_SOURCE_BYTES, INPUT_WORDS);
    try {
        return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), ended };
    } catch {
        throw new CodeLinkProblem('its input does not unpack to UTF-8 text');
    }
}

// Whether the fragment `hash` carries a program.
export const carriesCode = (hash) => hash.startsWith(PREFIX);

// The source the fragment carries; a fragment that is too long, does not
// unpack, unpacks past the cap or is not UTF-8 text throws
// CodeLinkProblem, saying why.
export async function sourceFromFragment(fragment) {
    // The code runs to the first `&`, after which the input may come.
    const end = fragment.indexOf('&');
    const hash = end < 0 ? fragment : fragment.slice(0, end);
    const length = hash.length - PREFIX.length;
    if (length > MAX_FRAGMENT_LENGTH) {
        throw new CodeLinkProblem(
            `the link is too long: its code is ${counted(length)} characters, more than the ` +
                `${counted(MAX_FRAGMENT_LENGTH)} of the largest program this page opens`,
        );
    }
    const bytes = await inflateCapped(fromBase64url(hash.slice(PREFIX.length)));
    let source;
    try {
        source = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
        throw new CodeLinkProblem('what it unpacks to is not UTF-8 text');
    }
    // Bytes decoded to nothing: a decoder that gave up without saying so.
    if (source === '' && bytes.length > 0) throw new CodeLinkProblem('what it unpacks to could not be read as text');
    if (source === '') throw new CodeLinkProblem('it carries no program: its code unpacks to nothing');
    return source;
}
