// The array drawn from the run: one box per element, side by side, in the
// order of their addresses.

import { elementBytes } from './array_bytes.js';

function part(tag, className, text) {
    const element = document.createElement(tag);
    element.className = className;
    element.textContent = text;
    return element;
}

// What the box shows, said in words, for a screen reader.
function describe(element, step, bytes) {
    return `Element ${element.index}, myArray[${element.index}], also reached as ptr + ${element.index}: `
        + `at address ${element.addressText}, holds ${element.value}; `
        + `its ${step} bytes in memory are ${bytes.join(' ')}.`;
}

function drawElement(element, step, bytes) {
    const item = document.createElement('li');
    item.className = 'element';
    item.dataset.index = String(element.index);

    const seen = document.createElement('div');
    seen.setAttribute('aria-hidden', 'true');
    seen.append(
        part('span', 'step-marker', element.index === 0 ? '' : `+${step} bytes`),
        part('span', 'address', element.addressText),
        part('span', 'value', element.value),
        part('span', 'name array-name', `myArray[${element.index}]`),
        part('span', 'name pointer-name', `ptr + ${element.index}`),
    );
    const byteRow = part('span', 'bytes', '');
    byteRow.append(...bytes.map((byte) => part('span', 'byte', byte)));
    seen.append(byteRow);

    item.append(seen, part('span', 'visually-hidden', describe(element, step, bytes)));
    return item;
}

// Draws `lesson`'s elements into `list`, each with its bytes from `bytes`.
export function drawPicture(list, lesson, bytes) {
    list.style.setProperty('--bytes-per-element', String(lesson.step));
    list.replaceChildren(...lesson.elements.map((element) => (
        drawElement(element, lesson.step, elementBytes(bytes, element.index, lesson.step)))));
}

// Marks the box of element `index`, and which part of it (`listing`: the
// address, the pointer or the value), as the one the current line is about.
export function highlightElement(list, index, listing) {
    for (const item of list.children) {
        const current = Number(item.dataset.index) === index;
        item.classList.toggle('current', current);
        item.dataset.listing = current && listing ? listing : '';
    }
}
