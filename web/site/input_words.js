// What a step read of the program's input, in words: the text a statement
// took, and the statement, as the learner wrote it, that took it:
//
//   std::cin >> n read "21"
//   std::getline(std::cin, name) read "Ada"
//   line 12 read "x"            (where the line names none of the readers)

// The bytes of `bytes` from `from` to `to` as text, each end moved back to
// the start of its character: a read takes one byte at a time, and a step
// may end inside a character of several.
export function textBetween(bytes, from, to) {
    const start = (at) => {
        let k = Math.min(at, bytes.length);
        while (k > 0 && k < bytes.length && (bytes[k] & 0xc0) === 0x80) k -= 1;
        return k;
    };
    return new TextDecoder().decode(bytes.subarray(start(from), start(to)));
}

// What a statement read, as it is said: the white space after the last
// thing it read left out (the reader looks one character past a number
// or a word to see where it ends), unless it read only white space.
export function readText(text) {
    const trimmed = text.replace(/\s+$/, '');
    return trimmed === '' ? text : trimmed;
}

const ESCAPES = { '\n': '\\n', '\r': '\\r', '\t': '\\t', '"': '\\"', '\\': '\\\\' };

// Text in quotes, with its line ends, tabs, quotes and backslashes written
// as escapes, as C++ writes them.
export const quoted = (text) => `"${text.replace(/[\n\r\t"\\]/g, (c) => ESCAPES[c])}"`;

// A call's arguments, to one level of parentheses within them.
const ARGUMENTS = String.raw`\((?:[^()]|\([^()]*\))*\)`;

// The expressions of a line that read standard input, as a learner writes
// them: the first found is the one named.
const READERS = [
    new RegExp(String.raw`(?:std::)?getline\s*${ARGUMENTS}`),
    new RegExp(String.raw`(?:std::)?cin\s*\.\s*(?:get|getline|ignore|read)\s*${ARGUMENTS}`),
    new RegExp(String.raw`(?:std::)?cin(?:\s*>>\s*[\w.\[\]]+(?:->[\w]+)*)+`),
    new RegExp(String.raw`(?:std::)?\b(?:scanf|fgets|getchar|getc|fgetc|fread|gets)\s*${ARGUMENTS}`),
];

// What read, on the line `text` (line number `line`): the reading
// expression, or the line itself.
export function readerOf(text, line) {
    for (const reader of READERS) {
        const found = reader.exec(text);
        if (found !== null) return found[0].replace(/\s+/g, ' ');
    }
    return `line ${line}`;
}

// The words for a statement on line `line` (its text `lineText`) that read `text`.
export const readWords = (lineText, line, text) => `${readerOf(lineText, line)} read ${quoted(readText(text))}`;

// Where the program waits for more input.
export const waitWords = (line) =>
    line === null ? 'The program waits for input.' : `The program waits for input at line ${line}.`;
