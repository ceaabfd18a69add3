// A program carried in a link, so that a teacher can hand out a variant of
// the lesson: the fragment `#code=` and the source, as UTF-8, compressed
// by deflate-raw, in base64url without padding.

const PREFIX = '#code=';
const BASE64URL = /^[A-Za-z0-9_-]*$/;

export class CodeLinkProblem extends Error {}

// The bytes through a compression or decompression stream. Written and
// read by hand: a browser may log a stream that fails as an error of the
// page (Firefox does, for a Response), where here it is an answer.
async function transform(bytes, stream) {
    const writer = stream.writable.getWriter();
    writer.write(bytes).catch(() => {});
    writer.close().catch(() => {});
    const reader = stream.readable.getReader();
    const chunks = [];
    for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        chunks.push(value);
    }
    const whole = new Uint8Array(chunks.reduce((length, chunk) => length + chunk.length, 0));
    chunks.reduce((at, chunk) => {
        whole.set(chunk, at);
        return at + chunk.length;
    }, 0);
    return whole;
}

function toBase64url(bytes) {
    let binary = '';
    for (const byte of bytes) binary += String.fromCharCode(byte);
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text) {
    if (!BASE64URL.test(text) || text.length % 4 === 1) {
        throw new CodeLinkProblem('its code is not base64url (letters, digits, "-" and "_", no padding)');
    }
    const base64 = text.replace(/-/g, '+').replace(/_/g, '/');
    return Uint8Array.from(atob(base64.padEnd(Math.ceil(base64.length / 4) * 4, '=')), (c) => c.charCodeAt(0));
}

// The fragment that carries `source`.
export async function codeFragment(source) {
    const packed = await transform(new TextEncoder().encode(source), new CompressionStream('deflate-raw'));
    return PREFIX + toBase64url(packed);
}

// Whether the fragment `hash` carries a program.
export const carriesCode = (hash) => hash.startsWith(PREFIX);

// The source the fragment carries; a fragment that does not unpack to
// UTF-8 text throws CodeLinkProblem, saying why.
export async function sourceFromFragment(hash) {
    const packed = fromBase64url(hash.slice(PREFIX.length));
    let bytes;
    try {
        bytes = await transform(packed, new DecompressionStream('deflate-raw'));
    } catch {
        throw new CodeLinkProblem('its code does not unpack as deflate-raw');
    }
    try {
        return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch {
        throw new CodeLinkProblem('what it unpacks to is not UTF-8 text');
    }
}
