// The array's bytes, copied out of the module's memory while main is still
// running, so that its frame, and the array in it, are still there.

import { arraySpan } from './lesson.js';

// How far past the array's end the copy reaches: enough for one more
// element, or for a few bytes of whatever lies beyond.
const BEYOND = 16;

// Returns an `onOutput` for runModule, and `memory()`, which gives what it
// copied: `{ start, bytes }`, the bytes from the first element's address to
// a little past the last element's end, or null if the output never listed
// the addresses.
export function watchArrayBytes() {
    let copied = null;
    return {
        onOutput(stdout, memory) {
            if (copied !== null) return;
            const span = arraySpan(stdout);
            if (span === null || span.length <= 0 || span.start + span.length > memory.buffer.byteLength) return;
            const end = Math.min(span.start + span.length + BEYOND, memory.buffer.byteLength);
            copied = { start: span.start, bytes: new Uint8Array(memory.buffer, span.start, end - span.start).slice() };
        },
        memory: () => copied,
    };
}

const hex = (byte) => byte.toString(16).padStart(2, '0');

// The `length` bytes at `address`, as two hex digits each, or null where
// the copy does not reach them all.
export function bytesAt(memory, address, length) {
    const from = address - memory.start;
    if (from < 0 || from + length > memory.bytes.length) return null;
    return Array.from(memory.bytes.subarray(from, from + length), hex);
}

// The bytes from `address` up to the first zero byte, the zero included,
// as a piece of text in memory is read: `{ bytes, ended }`, where `ended`
// says whether the zero lies within the copy.
export function textAt(memory, address) {
    const from = address - memory.start;
    const rest = memory.bytes.subarray(Math.max(from, 0));
    const zero = rest.indexOf(0);
    const bytes = zero < 0 ? rest : rest.subarray(0, zero + 1);
    return { bytes: Array.from(bytes, hex), raw: bytes, ended: zero >= 0 };
}
