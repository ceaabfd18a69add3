// Reads the program's output as the lesson: which line is which, and what
// the rows say about the array. Nothing here knows the array's addresses or
// values; they are read from the output, or the output is refused.

// The three listings, one row per element: the row's fixed text, then the
// element's index, then what the row shows.
const ROW_FORMS = [
    { listing: 'element', pattern: /^&myArray\[(\d+)\] = (0x[0-9a-f]+)$/ },
    { listing: 'pointer', pattern: /^ptr \+ (\d+) = (0x[0-9a-f]+)$/ },
    { listing: 'value', pattern: /^myArray\[(\d+)\] = (-?\d+(?:\.\d+)?(?:e[+-]?\d+)?)$/ },
];

export class LessonProblem extends Error {}

// Splits the output into lines. Output that does not end its last line is
// cut off, and refused.
function splitLines(stdout) {
    if (stdout !== '' && !stdout.endsWith('\n')) {
        throw new LessonProblem('the output stops in the middle of a line');
    }
    return stdout === '' ? [] : stdout.slice(0, -1).split('\n');
}

// One line of output: a row of a listing (`listing`, `index`, `shown`), or
// text (a heading or a blank line) with `listing` null.
function readLine(text, number) {
    for (const { listing, pattern } of ROW_FORMS) {
        const match = pattern.exec(text);
        if (match) {
            return { number, text, listing, index: Number(match[1]), shown: match[2] };
        }
    }
    if (text.includes(' = ')) {
        throw new LessonProblem(`line ${number} does not read as a row of the lesson: "${text}"`);
    }
    return { number, text, listing: null, index: null, shown: null };
}

function rowsOf(lines, listing) {
    const rows = lines.filter((line) => line.listing === listing);
    rows.forEach((row, position) => {
        if (row.index !== position) {
            throw new LessonProblem(`line ${row.number} is about element ${row.index}, expected element ${position}`);
        }
    });
    return rows;
}

// The distance in bytes from each element to the next: the element's size,
// which must be the same all the way along.
function elementStep(addresses) {
    if (addresses.length < 2) {
        throw new LessonProblem('the output lists fewer than two elements, too few to show a step');
    }
    const step = addresses[1] - addresses[0];
    addresses.forEach((address, k) => {
        if (k > 0 && address - addresses[k - 1] !== step) {
            throw new LessonProblem(`element ${k} is not ${step} bytes past element ${k - 1}`);
        }
    });
    if (step <= 0) {
        throw new LessonProblem('each element should lie after the one before it');
    }
    return step;
}

// The whole run read as the lesson: its lines, and one entry per element
// with its address, value and the name of each row about it.
export function readLesson(stdout) {
    const lines = splitLines(stdout).map((text, i) => readLine(text, i + 1));
    const byAddress = rowsOf(lines, 'element');
    const byPointer = rowsOf(lines, 'pointer');
    const values = rowsOf(lines, 'value');
    if (byPointer.length !== byAddress.length || values.length !== byAddress.length) {
        throw new LessonProblem(`the listings differ in length: ${byAddress.length} addresses, `
            + `${byPointer.length} pointers, ${values.length} values`);
    }
    byPointer.forEach((row, k) => {
        if (row.shown !== byAddress[k].shown) {
            throw new LessonProblem(`line ${row.number}: ptr + ${k} is ${row.shown}, `
                + `but &myArray[${k}] is ${byAddress[k].shown}`);
        }
    });
    const addresses = byAddress.map((row) => Number.parseInt(row.shown, 16));
    const step = elementStep(addresses);
    const elements = byAddress.map((row, k) => ({
        index: k,
        address: addresses[k],
        addressText: row.shown,
        value: values[k].shown,
    }));
    return { lines, elements, step };
}

// The addresses listed so far, once the listing of element addresses is
// over (a line after its last row has begun): the span of memory the array
// takes, or null while it is not yet known.
export function arraySpan(stdout) {
    const complete = stdout.slice(0, stdout.lastIndexOf('\n') + 1);
    let lines;
    try {
        lines = splitLines(complete).map((text, i) => readLine(text, i + 1));
    } catch {
        return null;
    }
    const rows = lines.filter((line) => line.listing === 'element');
    const last = rows.at(-1);
    if (rows.length < 2 || last === lines.at(-1)) {
        return null;
    }
    const first = Number.parseInt(rows[0].shown, 16);
    const step = Number.parseInt(rows[1].shown, 16) - first;
    return { start: first, length: step * rows.length };
}
