// Reads Clang's diagnostics for the lines of the learner's file that an
// error is about.
//
// An error in the learner's file names its line itself. An error that
// Clang finds inside a library header, in a template the learner's code
// instantiated, is about the learner's line that the notes after it lead
// back to ("main.cpp:11:23: note: in instantiation of ... requested
// here"). Clang gives those notes once for a run of errors in the same
// instantiation: the errors after the first are about the same line.

const DIAGNOSTIC = /^(.+?):(\d+):\d+: (fatal error|error|warning|note|remark): /;

export function errorLines(diagnostics, file) {
    const lines = new Set();
    let instantiatedAt = null; // the learner's line the last notes led back to
    let awaiting = false; // an error outside the file, whose notes may yet name its line
    for (const text of diagnostics.split('\n')) {
        const diagnostic = DIAGNOSTIC.exec(text);
        if (diagnostic === null) continue;
        const [, where, line, severity] = diagnostic;
        const inFile = where === file;
        if (severity === 'note') {
            if (awaiting && inFile) {
                instantiatedAt = Number(line);
                lines.add(instantiatedAt);
                awaiting = false;
            }
            continue;
        }
        if (awaiting && instantiatedAt !== null) lines.add(instantiatedAt);
        awaiting = severity.endsWith('error') && !inFile;
        if (severity.endsWith('error') && inFile) lines.add(Number(line));
    }
    if (awaiting && instantiatedAt !== null) lines.add(instantiatedAt);
    return [...lines].sort((a, b) => a - b);
}

// Collects what Clang writes to standard error, as bytes, up to `kept`. A
// write that would pass it keeps what fits and throws
// DiagnosticsPastLimit, which unwinds Clang where it stands: its run then
// ends as if it had crashed, and compile.js says it was stopped. Later
// writes, if any, are dropped.
export class DiagnosticsPastLimit extends Error {
    constructor(kept) {
        super(`the compiler printed more than ${kept} bytes of messages`);
        this.name = 'DiagnosticsPastLimit';
    }
}

export function diagnosticsSink(kept) {
    let buffer = new Uint8Array(Math.min(kept, 4096));
    let length = 0;
    let full = false;
    const grow = (needed) => {
        if (needed <= buffer.length) return;
        const larger = new Uint8Array(Math.min(kept, Math.max(needed, 2 * buffer.length)));
        larger.set(buffer.subarray(0, length));
        buffer = larger;
    };
    return {
        // The package calls it with null at the stream's end.
        write(bytes) {
            if (full || bytes === null || bytes.length === 0) return;
            const fits = Math.min(bytes.length, kept - length);
            grow(length + fits);
            buffer.set(bytes.subarray(0, fits), length);
            length += fits;
            if (fits < bytes.length) {
                full = true;
                throw new DiagnosticsPastLimit(kept);
            }
        },
        // Whether it was stopped at `kept`.
        full: () => full,
        bytes: () => buffer.subarray(0, length),
    };
}

const LINE_END = 0x0a;

// The part of the compiler's messages (`bytes`, UTF-8) to show: its first
// `lines` lines, as far as they fit in `limit` bytes, cut at a line end
// (or, where even the first line is longer, at a character's start within
// it). `stopped`: the compiler was stopped at the worker's bound.
//
// Returns { text, cut }: cut is null where all of it is shown, else
// { lines, bytes, shownLines, shownBytes, stopped }, lines and bytes being
// all the worker kept.
export function shownDiagnostics(bytes, { lines, limit, stopped = false }) {
    let lineEnds = 0;
    for (let at = bytes.indexOf(LINE_END); at >= 0; at = bytes.indexOf(LINE_END, at + 1)) lineEnds += 1;
    const allLines = lineEnds + (bytes.length > 0 && bytes[bytes.length - 1] !== LINE_END ? 1 : 0);
    const decode = (part) => new TextDecoder().decode(part);
    if (!stopped && allLines <= lines && bytes.length <= limit) return { text: decode(bytes), cut: null };

    let end = 0;
    let shownLines = 0;
    while (shownLines < lines) {
        const next = bytes.indexOf(LINE_END, end);
        const after = next < 0 ? bytes.length : next + 1;
        if (after > limit || after === end) break;
        end = after;
        shownLines += 1;
    }
    if (end === 0 && bytes.length > 0) {
        end = Math.min(limit, bytes.length);
        while (end > 0 && (bytes[end] & 0xc0) === 0x80) end -= 1; // not inside a character
        shownLines = 1;
    }
    return {
        text: decode(bytes.subarray(0, end)),
        cut: { lines: allLines, bytes: bytes.length, shownLines, shownBytes: end, stopped },
    };
}
