// The program's standard input, as the site gives it: the text of the
// page's Input box, handed to the program's reads (wasi.js's fd_read on
// descriptor 0) one byte at a time. One byte a read keeps the C library's
// own buffer empty, so that what the program has taken of its input is
// what the reads have handed it, step by step, and the same whatever more
// input follows.
//
// A read past the end of the text gives end of file where the input is
// said to end; else the program waits for more, which a page cannot make
// it do (a blocking read on the web would hold the worker's thread for
// ever), so the run ends at that read instead, and the page runs the
// program again from its start once it has more input. The runs are
// alike up to that read, as the program reads the same bytes the same way
// (and the clock the same, replayed_clock.js).

import { ProgramExit } from './wasi.js';

// The bytes a program is given for the Input box's `text`: its lines as
// typed at a terminal, each with its line end, the last one too, as if
// Enter had been pressed after it; where the input `ended` there, the text
// as it is (a terminal's Ctrl+D ends the input at once, mid-line or not).
export function givenBytes(text, ended) {
    const whole = ended || text === '' || text.endsWith('\n') ? text : `${text}\n`;
    return new TextEncoder().encode(whole);
}

// Ends the run at a read that found no input left, as proc_exit ends it:
// thrown out of the program to its _start. The run then has exitCode null.
export class InputWanted extends ProgramExit {
    constructor() {
        super(null);
    }
}

// `text`: the input; `ended`: whether a read past it gives end of file
// (else it waits). `read(buffer, iovs, iovsLength)` answers fd_read on
// descriptor 0, in the memory `buffer`, with how many bytes it gave;
// `consumed` counts the bytes given so far, and `waits` says whether the
// run ended at a read that wanted more.
export function createStandardInput(text, { ended = false } = {}) {
    const bytes = givenBytes(text, ended);
    let consumed = 0;
    let waits = false;
    return {
        read(buffer, iovs, iovsLength) {
            const view = new DataView(buffer);
            for (let i = 0; i < iovsLength; i++) {
                const start = view.getUint32(iovs + 8 * i, true);
                const length = view.getUint32(iovs + 8 * i + 4, true);
                if (length === 0) continue;
                if (consumed < bytes.length) {
                    new Uint8Array(buffer)[start] = bytes[consumed];
                    consumed += 1;
                    return 1;
                }
                if (ended) return 0;
                waits = true;
                throw new InputWanted();
            }
            return 0;
        },
        get consumed() {
            return consumed;
        },
        get waits() {
            return waits;
        },
        bytes,
    };
}
