// Base64 text to bytes: the engine's own Uint8Array.fromBase64 where it has
// one, else a plain loop over the text. (Uint8Array.from(atob(text), ...)
// makes a string and calls a function per byte: about three times slower.)
// Either refuses text that is not base64, with a SyntaxError.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const VALUES = new Int8Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) VALUES[ALPHABET.charCodeAt(i)] = i;

// The 6 bits the character at `at` stands for.
function sextet(text, at) {
    const code = text.charCodeAt(at);
    const value = code < 128 ? VALUES[code] : -1;
    if (value < 0) throw new SyntaxError(`not base64: "${text[at]}" at ${at}`);
    return value;
}

// Padded base64, as Buffer's toString('base64') and btoa write it.
export function decodeBase64ByLoop(text) {
    if (text.length % 4 !== 0) throw new SyntaxError(`not base64: ${text.length} characters, not a multiple of 4`);
    const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
    const bytes = new Uint8Array((text.length / 4) * 3 - padding);
    const whole = text.length - (padding > 0 ? 4 : 0);
    let out = 0;
    for (let at = 0; at < whole; at += 4) {
        const n =
            (sextet(text, at) << 18) |
            (sextet(text, at + 1) << 12) |
            (sextet(text, at + 2) << 6) |
            sextet(text, at + 3);
        bytes[out++] = n >>> 16;
        bytes[out++] = (n >>> 8) & 0xff;
        bytes[out++] = n & 0xff;
    }
    if (padding > 0) {
        // The last group: two or three characters, then its "=" or "==".
        let n = (sextet(text, whole) << 18) | (sextet(text, whole + 1) << 12);
        if (padding === 1) n |= sextet(text, whole + 2) << 6;
        bytes[out++] = n >>> 16;
        if (padding === 1) bytes[out++] = (n >>> 8) & 0xff;
    }
    return bytes;
}

export function bytesFromBase64(text) {
    return typeof Uint8Array.fromBase64 === 'function' ? Uint8Array.fromBase64(text) : decodeBase64ByLoop(text);
}
