// A trace (web/trace/recorder.js's finish()) as JSON and back, for
// the trace view's test page: its typed arrays as { type, values }, read
// back as the same typed arrays, and its pool of bytes as base64 (a pool
// of 12 MB as a list of numbers is a JSON text of 40 MB, whose parsing
// and collecting the page would otherwise pay for in its steps, as the
// pages, which are handed the typed arrays themselves, never do). Runs in
// Node and in the page alike.

const TYPED = {
    Int32Array,
    Uint32Array,
    Float64Array,
    Uint8Array,
};

// Bytes as base64, a piece at a time (String.fromCharCode takes so many
// arguments at most).
function toBase64(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 32768) {
        text += String.fromCharCode(...bytes.subarray(at, at + 32768));
    }
    return btoa(text);
}

function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
}

export function traceToJson(trace) {
    return JSON.stringify(trace, (key, value) => {
        if (value instanceof Uint8Array) return { typed: 'Uint8Array', base64: toBase64(value) };
        const type = Object.keys(TYPED).find((name) => value instanceof TYPED[name]);
        return type === undefined ? value : { typed: type, values: Array.from(value) };
    });
}

export function traceFromJson(text) {
    return JSON.parse(text, (key, value) => {
        if (value === null || typeof value !== 'object' || typeof value.typed !== 'string') return value;
        return typeof value.base64 === 'string' ? fromBase64(value.base64) : TYPED[value.typed].from(value.values);
    });
}
