// The array drawn from the run: ptr, and one box per element side by side
// in the order of their addresses, with each element's bytes as memory held
// them; a box apart for what lies past the end, where the run looked there.
//
// A run decides how many elements it lists and how far apart they lie, so
// the picture draws no more than a bound of either, and says what it left
// out: the lesson has 5 elements of at most 8 bytes, and a program that
// lists 2,000 elements 16 KiB apart would otherwise be 32 million boxes
// of bytes, drawn on the page's own thread.

import { bytesAt } from '../common/array_bytes.js';

// The most elements drawn, and the most bytes drawn of each: the first of
// them, in the order of their addresses.
export const ELEMENTS_DRAWN = 256;
export const BYTES_DRAWN = 64;

// The widest a box grows, in bytes side by side: past this its bytes wrap.
const BYTES_ACROSS = 8;

const counted = (count) => count.toLocaleString('en');

function part(tag, className, text = '') {
    const element = document.createElement(tag);
    element.className = className;
    element.textContent = text;
    return element;
}

const bytesWord = (count) => (count === 1 ? '1 byte' : `${counted(count)} bytes`);

// One box's bytes, each in a span of its own, appended one by one: an
// element may be a mebibyte long, more than a call takes as arguments.
// `of`: how many bytes the element has, where only the first are shown.
function byteRow(bytes, of = bytes.length) {
    const row = part('span', 'bytes');
    for (const byte of bytes) row.append(part('span', 'byte', byte));
    if (of > bytes.length) row.append(part('span', 'bytes-left-out', `\u2026 ${counted(of - bytes.length)} more`));
    return row;
}

// The element's bytes, in words: all of them, or the first of them.
function bytesSaid(lesson, bytes) {
    return bytes.length < lesson.step
        ? `its first ${bytes.length} of ${bytesWord(lesson.step)} in memory: ${bytes.join(' ')}`
        : `its ${bytesWord(lesson.step)} in memory: ${bytes.join(' ')}`;
}

// What the box shows, said in words, for a screen reader.
function describe(element, lesson, bytes) {
    const printed = lesson.addressesPrinted
        ? ''
        : `; the first listing printed "${element.printed}" for it, not an address`;
    return (
        `Element ${element.index}, myArray[${element.index}], also reached as ptr + ${element.index}: ` +
        `at address ${element.addressText}, holds ${element.value}; ` +
        `${bytesSaid(lesson, bytes)}${printed}.`
    );
}

function drawElement(element, lesson, bytes) {
    const item = document.createElement('li');
    item.className = 'element';
    item.dataset.index = String(element.index);

    const seen = document.createElement('div');
    seen.className = 'box';
    seen.setAttribute('aria-hidden', 'true');
    seen.append(
        part('span', 'track'),
        part('span', 'step-marker', element.index === 0 ? '' : `+${bytesWord(lesson.step)}`),
        part('span', 'address', element.addressText),
        part('span', 'value', element.value),
        part('span', 'name array-name', `myArray[${element.index}]`),
        part('span', 'name pointer-name', `ptr + ${element.index}`),
    );
    if (!lesson.addressesPrinted) seen.append(part('span', 'printed', `"${element.printed}"`));
    seen.append(byteRow(bytes, lesson.step));

    item.append(seen, part('span', 'visually-hidden', describe(element, lesson, bytes)));
    return item;
}

// ptr, a variable of its own: it holds the address of element 0.
function drawPointer(lesson) {
    const box = part('div', 'pointer-variable');
    const seen = part('div', 'pointer-seen');
    seen.setAttribute('aria-hidden', 'true');
    seen.append(part('span', 'name', 'ptr'), part('span', 'pointer-value', lesson.elements[0].addressText));
    const arrow = part('span', 'arrow');
    arrow.setAttribute('aria-hidden', 'true');
    box.append(
        seen,
        arrow,
        part(
            'span',
            'visually-hidden',
            `ptr, a pointer, holds ${lesson.elements[0].addressText}, the address of element 0: it points to myArray[0].`,
        ),
    );
    return box;
}

function pastEndWords(past, lesson) {
    const said = [];
    if (past.addressText) {
        said.push(
            `ptr + ${lesson.elements.length} is ${past.addressText}, one past the end of the array: ` +
                'computing this address is allowed; reading there is not.',
        );
    }
    if (past.value !== null) {
        said.push(
            `myArray[${lesson.elements.length}] read past the end and printed ${past.value}: ` +
                'undefined behaviour, another build may print anything, or stop.',
        );
    }
    if (past.stoppedText) said.push('Past the end: the bytes up to the zero byte at which each printed text stopped.');
    const bytes = past.bytes.slice(0, BYTES_DRAWN);
    const more = past.bytes.length > bytes.length ? `, and ${counted(past.bytes.length - bytes.length)} more` : '';
    return `${said.join(' ')} The bytes there: ${bytes.join(' ')}${more}.`;
}

function drawPastEnd(past, lesson) {
    const box = part('div', `past-end${past.value !== null ? ' undefined' : ''}`);
    box.dataset.index = String(lesson.elements.length);
    const seen = part('div', 'box');
    seen.setAttribute('aria-hidden', 'true');
    const count = lesson.elements.length;
    seen.append(
        part('span', 'track'),
        part('span', 'step-marker', past.addressText ? `+${bytesWord(lesson.step)}` : ''),
        part('span', 'address', past.addressText ?? ''),
        part('span', 'value', past.value ?? ''),
        part('span', 'name', past.value !== null ? `myArray[${count}]` : 'past the end'),
        part('span', 'name', past.addressText ? `ptr + ${count}` : ''),
        byteRow(past.bytes.slice(0, BYTES_DRAWN), past.bytes.length),
    );
    const note =
        past.value !== null
            ? 'undefined behaviour'
            : past.addressText
              ? 'one past the end: not an element'
              : 'where the text stopped';
    seen.append(part('span', 'past-end-label', note));
    box.append(seen, part('span', 'visually-hidden', pastEndWords(past, lesson)));
    return box;
}

// The elements left out of the picture, where there are any: a box of
// its own between the last one drawn and what lies past the end.
function drawLeftOut(lesson, drawn) {
    const left = lesson.elements.length - drawn;
    const box = part('div', 'left-out');
    box.dataset.from = String(drawn);
    box.dataset.to = String(lesson.elements.length);
    box.append(
        part(
            'span',
            'left-out-label',
            `\u2026 ${counted(left)} more ${left === 1 ? 'element' : 'elements'}, not drawn: ` +
                `myArray[${drawn}]${left === 1 ? '' : ` to myArray[${lesson.elements.length - 1}]`}`,
        ),
    );
    return box;
}

// What the picture leaves out of this run's array, in words, or null
// where it draws all of it.
function boundWords(lesson, drawn, bytesShown) {
    const said = [];
    if (drawn < lesson.elements.length)
        said.push(`the first ${drawn} of its ${counted(lesson.elements.length)} elements`);
    if (bytesShown < lesson.step) said.push(`the first ${bytesShown} of each element's ${bytesWord(lesson.step)}`);
    if (said.length === 0) return null;
    return (
        `The picture draws at most ${ELEMENTS_DRAWN} elements and ${BYTES_DRAWN} bytes of each, ` +
        `so of this array it draws ${said.join(', and ')}; the output lists them all.`
    );
}

// Draws `lesson` into `map`: ptr, the elements with their bytes from
// `memory`, and `past`, what lies past the end (read_run.js reads it); at
// most ELEMENTS_DRAWN elements, and BYTES_DRAWN bytes of each.
export function drawPicture(map, lesson, memory, past) {
    const drawn = Math.min(lesson.elements.length, ELEMENTS_DRAWN);
    const bytesShown = Math.min(lesson.step, BYTES_DRAWN);
    map.style.setProperty('--bytes-per-element', String(Math.min(lesson.step, BYTES_ACROSS)));
    const list = part('ol', 'elements');
    list.id = 'elements';
    for (const element of lesson.elements.slice(0, drawn)) {
        list.append(drawElement(element, lesson, bytesAt(memory, element.address, bytesShown) ?? []));
    }
    const row = part('div', 'array-row');
    row.append(list);
    if (drawn < lesson.elements.length) row.append(drawLeftOut(lesson, drawn));
    if (past !== null) row.append(drawPastEnd(past, lesson));
    const distance = part('p', 'pointer-distance');
    distance.id = 'pointer-distance';
    map.replaceChildren(drawPointer(lesson), row, distance);
    const bound = boundWords(lesson, drawn, bytesShown);
    if (bound !== null) map.append(part('p', 'picture-bound', bound));
    if (!lesson.addressesPrinted) map.append(part('p', 'picture-note', textNote(lesson, drawn)));
}

// Why the first listing printed text: what it printed is not an address.
function textNote(lesson, drawn) {
    const texts =
        lesson.elements
            .slice(0, drawn)
            .map((element) => `"${element.printed}"`)
            .join(', ') + (drawn < lesson.elements.length ? ', \u2026' : '');
    return (
        `The first listing printed ${texts}, not addresses: the stream took each &myArray[k], ` +
        'a char pointer, for the start of a piece of text, and printed the characters from there up to the ' +
        'first zero byte. The addresses above come from the pointer listing; the box past the end holds the ' +
        'bytes up to that zero, where the text stopped.'
    );
}

// On a pointer row, the arrow from ptr to box k and its length.
function showDistance(map, k, step) {
    map.querySelector('#pointer-distance').textContent =
        k === null
            ? ''
            : `ptr + ${k}: ${k} ${k === 1 ? 'element' : 'elements'} on from ptr, ${k} \u00d7 ${bytesWord(step)} = ${bytesWord(k * step)}`;
}

// Marks the box that `line` is about, which part of it (the address, the
// pointer or the value), and, on a pointer row, the arrow from ptr to it.
export function highlightLine(map, line, step) {
    const index = line?.listing ? line.index : null;
    const pointing = line?.listing === 'pointer' ? index : null;
    for (const box of map.querySelectorAll('.element, .past-end')) {
        const k = Number(box.dataset.index);
        const current = k === index;
        box.classList.toggle('current', current);
        box.dataset.listing = current ? line.listing : '';
        box.classList.toggle('passed', pointing !== null && k < pointing);
        box.classList.toggle('reached', pointing !== null && k === pointing);
    }
    // A line about an element that is not drawn marks the box that stands
    // for those left out; an arrow to one of them, or past them, runs to it.
    const leftOut = map.querySelector('.left-out');
    if (leftOut !== null) {
        const [from, to] = [Number(leftOut.dataset.from), Number(leftOut.dataset.to)];
        const within = (k) => k !== null && k >= from && k < to;
        leftOut.classList.toggle('current', within(index));
        leftOut.classList.toggle('reached', within(pointing));
        leftOut.classList.toggle('passed', pointing !== null && pointing >= to);
    }
    map.querySelector('.pointer-variable').classList.toggle('pointing', pointing !== null);
    showDistance(map, pointing, step);
}

// Side by side where the boxes fit the width, else as a column: either
// way the array reads as one block of memory.
export function fitPicture(map) {
    map.classList.remove('column');
    if (map.scrollWidth > map.clientWidth) map.classList.add('column');
}
