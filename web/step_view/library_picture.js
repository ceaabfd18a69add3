// A library type's value drawn (library_views.js's): what it holds, as
// picture.js draws values (a vector's elements as a row, an iterator as a
// pointer's box and arrow), with the slots past a vector's size drawn
// apart, what it is in a line (size 5, capacity 8, its elements in block
// 2), what this step did to it, and a control, "Show how the library holds
// it": its members with their arrows, and its bytes, each member's under
// its offset.

import { drawArrows } from './arrows.js';
import { addressText } from './model.js';
import { bitWords } from './library_words.js';
import { targetWords } from './words.js';
import { counted } from '../words/numbers.js';

// The objects whose members are shown, by place, so that a step drawn
// again keeps them shown.
const opened = new Set();

// The first reserved slot is where the vector's end points: it stands for
// the box one past the end that picture.js draws for an array.
function drawReserved(list, reserved, name, { part, scope }) {
    if (reserved.addresses.length > 0) list.querySelector(':scope > .past-end')?.remove();
    for (const [i, address] of reserved.addresses.entries()) {
        const item = part('li', 'element reserved');
        const cell = part('div', 'cell');
        if (i === 0) cell.dataset.place = `${scope}:${name}[end]`;
        cell.append(
            part('span', 'address', addressText(address)),
            part('span', 'value', ''),
            part('span', 'reserved-label', 'reserved, not an element'),
        );
        item.append(cell);
        list.append(item);
    }
    const more = reserved.count - reserved.addresses.length;
    if (more > 0) list.append(part('li', 'left-out', `\u2026 ${counted(more)} more reserved, not drawn`));
}

// One member as the library holds it: its name, its offset, its value, and
// for a pointer, what it points at (the arrow is drawn once it shows).
function drawMember(member, name, { part, scope }) {
    const cell = part('div', `cell held-member kind-${member.value.kind}`);
    cell.dataset.place = `${scope}:${name}.${member.name}`;
    const at = member.bits === null ? `offset ${member.offset}` : `byte ${member.offset}, ${bitWords(member.bits)}`;
    const { value } = member;
    const text = value.kind === 'pointer' ? addressText(value.pointer) : (value.text ?? '');
    cell.append(part('span', 'held-offset', at), part('span', 'value', text), part('span', 'name', member.name));
    if (value.kind === 'pointer') {
        const said = part(
            'span',
            `pointer-target target-${value.target.kind}`,
            targetWords(value.target).replace(/^,? /, ''),
        );
        if (['element', 'variable', 'past-end'].includes(value.target.kind)) {
            const to = value.target.kind === 'past-end' ? `${value.target.name}[end]` : value.target.name;
            said.dataset.pointsTo = `${value.target.scope}:${to}`;
        }
        cell.append(said);
    }
    return cell;
}

// The object's bytes, in runs by the members that hold them, each run
// under its offset.
function drawBytes(held, { part }) {
    const owner = held.bytes.map(() => []);
    for (const member of held.members) {
        for (let at = member.offset; at < member.offset + Math.max(member.length, 1) && at < owner.length; at++) {
            if (!owner[at].includes(member.name)) owner[at].push(member.name);
        }
    }
    const list = part('ol', 'held-bytes');
    let run = null;
    held.bytes.forEach((byte, at) => {
        const label = owner[at].join(', ') || 'padding';
        if (run === null || run.label !== label) {
            run = { label, item: part('li', 'held-run'), bytes: part('span', 'bytes') };
            run.item.append(part('span', 'held-offset', `offset ${at}`), part('span', 'name', label), run.bytes);
            list.append(run.item);
        }
        run.bytes.append(part('span', 'byte', byte));
    });
    return list;
}

function drawHeld(name, held, drawing) {
    const { part, scope } = drawing;
    const key = `${scope}:${name}`;
    const details = part('details', 'library-held');
    details.open = opened.has(key);
    const summary = part('summary', '', 'Show how the library holds it');
    summary.setAttribute('aria-label', `Show how the library holds it: ${name}`);
    details.append(summary);
    const members = part('ul', 'held-members');
    for (const member of held.members) {
        const item = part('li', 'member');
        item.append(drawMember(member, name, drawing));
        members.append(item);
    }
    details.append(members, part('p', 'held-bytes-heading', `Its ${counted(held.bytes.length)} bytes, by member:`));
    details.append(drawBytes(held, drawing));
    details.addEventListener('toggle', () => {
        if (details.open) opened.add(key);
        else opened.delete(key);
        const map = details.closest('.trace-map');
        if (map !== null) drawArrows(map);
    });
    return details;
}

export function drawLibraryValue(name, address, value, drawing) {
    const { part } = drawing;
    const box = part('div', `library library-${value.view}`);
    if (value.text !== null && value.text !== '') box.append(part('p', 'library-text', value.text));
    if (value.shown !== null) {
        const shown = drawing.drawValue(name, address, value.shown);
        if (value.shown.reserved !== undefined) drawReserved(shown, value.shown.reserved, name, drawing);
        box.append(shown);
    }
    const facts = [...value.facts, value.where].filter((fact) => fact !== '');
    if (facts.length > 0) box.append(part('p', 'library-facts', facts.join(', ')));
    for (const note of value.notes) box.append(part('p', 'library-note', note));
    if (value.held !== null) box.append(drawHeld(name, value.held, drawing));
    return box;
}

// The drawing is for the eye, its words the text form's: the whole map is
// hidden from a screen reader (run_section.html's aria-hidden), but where
// it holds a control (how the library holds an object), which the
// keyboard reaches too, all but the controls is.
export function hideForTheEye(map) {
    const controls = map.querySelector('details') !== null;
    const hidden = (element, hide) =>
        hide ? element.setAttribute('aria-hidden', 'true') : element.removeAttribute('aria-hidden');
    hidden(map, !controls);
    if (!controls) return;
    const hide = (parent) => {
        for (const child of parent.children) {
            const holds = child.tagName === 'DETAILS' || child.querySelector('details') !== null;
            hidden(child, !holds);
            if (holds && child.tagName !== 'DETAILS') hide(child);
        }
    };
    hide(map);
}
