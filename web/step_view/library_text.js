// A string's characters as C++ source would write them between quotes:
// "Hello, Ada!", "two\nlines", "tab\there", "say \"hi\"". Characters of one
// byte are read as UTF-8 where they are (so "café" reads as it was
// written), and a byte that is no part of UTF-8 as \x and its two digits;
// wider characters (wchar_t, char16_t, char32_t) by their code.

const ESCAPES = {
    0: '\\0',
    7: '\\a',
    8: '\\b',
    9: '\\t',
    10: '\\n',
    11: '\\v',
    12: '\\f',
    13: '\\r',
    34: '\\"',
    92: '\\\\',
};

// The most characters written out: a string of a megabyte is said by its
// start and its length.
export const CHARACTERS_SAID = 200;

const hex2 = (code) => `\\x${code.toString(16).padStart(2, '0')}`;

function codeText(code) {
    if (ESCAPES[code] !== undefined) return ESCAPES[code];
    if (code >= 0x20 && code < 0x7f) return String.fromCharCode(code);
    if (code > 0x9f && code <= 0x10ffff && !(code >= 0xd800 && code < 0xe000)) return String.fromCodePoint(code);
    return code < 0x100 ? hex2(code) : `\\x${code.toString(16)}`;
}

// The length of the UTF-8 sequence that starts at `at`, or 0 where none does.
function sequenceAt(bytes, at) {
    const lead = bytes[at];
    const length = lead >= 0xf0 && lead < 0xf5 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
    if (length === 0 || at + length > bytes.length) return 0;
    for (let k = 1; k < length; k++) if ((bytes[at + k] & 0xc0) !== 0x80) return 0;
    return length;
}

const decoder = new TextDecoder('utf-8', { fatal: true });

function byteText(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length;) {
        const length = bytes[at] >= 0x80 ? sequenceAt(bytes, at) : 1;
        if (length > 1) {
            try {
                text += decoder.decode(bytes.subarray(at, at + length));
                at += length;
                continue;
            } catch {
                // an overlong or surrogate form: each byte by its digits
            }
        }
        text += bytes[at] >= 0x80 ? hex2(bytes[at]) : codeText(bytes[at]);
        at += 1;
    }
    return text;
}

// `bytes`: the characters, `size` bytes each; `length`: how many there
// are in all (more than `bytes` holds where the trace kept fewer).
export function quotedText(bytes, size, length) {
    const shown = Math.min(length, CHARACTERS_SAID, Math.floor(bytes.length / size));
    let text;
    if (size === 1) {
        text = byteText(bytes.subarray(0, shown));
    } else {
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        const codes = Array.from({ length: shown }, (_, i) =>
            size === 2 ? view.getUint16(i * 2, true) : view.getUint32(i * 4, true),
        );
        text = codes.map(codeText).join('');
    }
    return shown < length ? `"${text}"\u2026` : `"${text}"`;
}
