// Reads the program's output as the lesson: which line is which, and what
// the rows say about the array. Nothing here knows the array's addresses or
// values; they are read from the output, or the output is refused.

// The three listings, one row per element: the row's fixed text, then the
// element's index, then what the row shows.
const ROW_FORMS = [
    { listing: 'element', pattern: /^&myArray\[(\d+)\] = (.*)$/ },
    { listing: 'pointer', pattern: /^ptr \+ (\d+) = (.*)$/ },
    { listing: 'value', pattern: /^myArray\[(\d+)\] = (.*)$/ },
];

const ADDRESS = /^0x[0-9a-f]+$/;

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

function readLines(stdout) {
    return splitLines(stdout).map((text, i) => readLine(text, i + 1));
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

const isAddress = (row) => ADDRESS.test(row.shown);
const addressOf = (row) => Number.parseInt(row.shown, 16);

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

// Where the elements lie, by the listing that prints their addresses: the
// first, which takes each element's own address, or, where that one printed
// something else, the pointer listing. The two must agree where both print
// addresses.
function addressRows(byAddress, byPointer) {
    const printed = byAddress.filter(isAddress).length;
    if (printed !== 0 && printed !== byAddress.length) {
        throw new LessonProblem('the first listing prints addresses for some elements and not for others');
    }
    byPointer.forEach((row) => {
        if (!isAddress(row)) throw new LessonProblem(`line ${row.number} should show an address: "${row.text}"`);
    });
    if (byPointer.length < byAddress.length || byPointer.length > byAddress.length + 1) {
        throw new LessonProblem(
            `the listings differ in length: ${byAddress.length} addresses, ${byPointer.length} pointers`,
        );
    }
    if (printed === 0) return byPointer.slice(0, byAddress.length);
    byAddress.forEach((row, k) => {
        if (byPointer[k].shown !== row.shown) {
            throw new LessonProblem(
                `line ${byPointer[k].number}: ptr + ${k} is ${byPointer[k].shown}, ` +
                    `but &myArray[${k}] is ${row.shown}`,
            );
        }
    });
    return byAddress;
}

// The whole run read as the lesson: its lines; one entry per element with
// its address, value and what the first listing printed for it; the step
// between elements; and what the listings show past the array's end, if
// they run on: `pastEnd`, the address one past the last element, and
// `readPast`, the value read from there.
export function readLesson(stdout) {
    const lines = readLines(stdout);
    const byAddress = rowsOf(lines, 'element');
    const byPointer = rowsOf(lines, 'pointer');
    const values = rowsOf(lines, 'value');
    const located = addressRows(byAddress, byPointer);
    const count = located.length;
    if (values.length < count || values.length > count + 1) {
        throw new LessonProblem(`the listings differ in length: ${count} addresses, ${values.length} values`);
    }
    const addresses = located.map(addressOf);
    const step = elementStep(addresses);

    let pastEnd = null;
    if (byPointer.length > count) {
        const row = byPointer[count];
        if (addressOf(row) !== addresses[count - 1] + step) {
            throw new LessonProblem(`line ${row.number}: ptr + ${count} is not ${step} bytes past ptr + ${count - 1}`);
        }
        pastEnd = { index: count, address: addressOf(row), addressText: row.shown };
    }
    const readPast = values.length > count ? { index: count, value: values[count].shown } : null;

    const elements = located.map((row, k) => ({
        index: k,
        address: addresses[k],
        addressText: row.shown,
        printed: byAddress[k].shown,
        value: values[k].shown,
    }));
    return { lines, elements, step, addressesPrinted: located === byAddress, pastEnd, readPast };
}

// The part of memory the array takes, once the output has listed its
// addresses (a line after the listing's last row has begun), or null while
// it has not: the first listing's addresses, or, where that listing prints
// something else, the pointer listing's.
export function arraySpan(stdout) {
    const complete = stdout.slice(0, stdout.lastIndexOf('\n') + 1);
    let lines;
    try {
        lines = readLines(complete);
    } catch {
        return null;
    }
    const count = lines.filter((line) => line.listing === 'element').length;
    for (const listing of ['element', 'pointer']) {
        const rows = lines.filter((line) => line.listing === listing).slice(0, count);
        if (rows.length >= 2 && rows.length === count && rows.every(isAddress) && rows.at(-1) !== lines.at(-1)) {
            const first = addressOf(rows[0]);
            return { start: first, length: (addressOf(rows[1]) - first) * count };
        }
    }
    return null;
}
