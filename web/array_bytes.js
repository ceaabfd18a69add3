// The array's bytes, copied out of the module's memory while main is still
// running, so that its frame, and the array in it, are still there.

import { arraySpan } from './lesson.js';

// Returns an `onOutput` for runModule, and `bytes()`, which gives what it
// copied: the bytes from the first element's printed address to the end of
// the last element, or null if the output never listed them.
export function watchArrayBytes() {
    let copied = null;
    return {
        onOutput(stdout, memory) {
            if (copied !== null) return;
            const span = arraySpan(stdout);
            if (span === null || span.length <= 0 || span.start + span.length > memory.buffer.byteLength) return;
            copied = new Uint8Array(memory.buffer, span.start, span.length).slice();
        },
        bytes: () => copied,
    };
}

// The bytes of element k, which is `step` bytes long, as two hex digits each.
export function elementBytes(bytes, k, step) {
    return Array.from(bytes.subarray(k * step, (k + 1) * step), (byte) => byte.toString(16).padStart(2, '0'));
}
