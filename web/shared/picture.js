// The array drawn from the run: ptr, and one box per element side by side
// in the order of their addresses, with each element's bytes as memory held
// them; a box apart for what lies past the end, where the run looked there.

import { bytesAt } from '../common/array_bytes.js';

function part(tag, className, text = '') {
    const element = document.createElement(tag);
    element.className = className;
    element.textContent = text;
    return element;
}

const bytesWord = (count) => (count === 1 ? '1 byte' : `${count} bytes`);

function byteRow(bytes) {
    const row = part('span', 'bytes');
    row.append(...bytes.map((byte) => part('span', 'byte', byte)));
    return row;
}

// What the box shows, said in words, for a screen reader.
function describe(element, lesson, bytes) {
    const printed = lesson.addressesPrinted
        ? ''
        : `; the first listing printed "${element.printed}" for it, not an address`;
    return (
        `Element ${element.index}, myArray[${element.index}], also reached as ptr + ${element.index}: ` +
        `at address ${element.addressText}, holds ${element.value}; ` +
        `its ${bytesWord(lesson.step)} in memory: ${bytes.join(' ')}${printed}.`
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
    seen.append(byteRow(bytes));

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
    return `${said.join(' ')} The bytes there: ${past.bytes.join(' ')}.`;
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
        byteRow(past.bytes),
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

// Draws `lesson` into `map`: ptr, the elements with their bytes from
// `memory`, and `past`, what lies past the end (read_run.js reads it).
export function drawPicture(map, lesson, memory, past) {
    map.style.setProperty('--bytes-per-element', String(lesson.step));
    const list = part('ol', 'elements');
    list.id = 'elements';
    list.append(
        ...lesson.elements.map((element) =>
            drawElement(element, lesson, bytesAt(memory, element.address, lesson.step)),
        ),
    );
    const row = part('div', 'array-row');
    row.append(list);
    if (past !== null) row.append(drawPastEnd(past, lesson));
    const distance = part('p', 'pointer-distance');
    distance.id = 'pointer-distance';
    map.replaceChildren(drawPointer(lesson), row, distance);
    if (!lesson.addressesPrinted) map.append(part('p', 'picture-note', textNote(lesson)));
}

// Why the first listing printed text: what it printed is not an address.
function textNote(lesson) {
    const texts = lesson.elements.map((element) => `"${element.printed}"`).join(', ');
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
    map.querySelector('.pointer-variable').classList.toggle('pointing', pointing !== null);
    showDistance(map, pointing, step);
}

// Side by side where the boxes fit the width, else as a column: either
// way the array reads as one block of memory.
export function fitPicture(map) {
    map.classList.remove('column');
    if (map.scrollWidth > map.clientWidth) map.classList.add('column');
}
