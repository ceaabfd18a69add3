// One step of a trace drawn (model.js's model): each frame of the
// call stack, the innermost first, as a section with its variables; a
// scalar as a small box, an array as its boxes side by side, each with its
// address, value and bytes, a struct by its members, a 2-D array as rows;
// a pointer as a box holding its address, with an arrow to what it points
// at (arrows.js draws the arrows once the boxes are laid out). The heap's
// blocks follow, each drawn as a variable is, named `block 1`; a block
// released is one greyed box that says where it was freed.
//
// Every box that a pointer may point at carries `data-place`: its frame
// and its name as the source writes it (`f0:myArray[2]`), so that the
// arrow finds it. The drawing is for the eye (aria-hidden); the words are
// words.js's, beside it.

import { addressText } from './model.js';
import { functionWords } from './named_values.js';
import { bitsWords, blockFate, blockWords, refusedLine, stepLeftOutWords, targetWords, typeWords } from './words.js';
import { counted } from '../words/numbers.js';

function part(tag, className, text = '') {
    const element = document.createElement(tag);
    element.className = className;
    element.textContent = text;
    return element;
}

// A name longer than this is cut in the picture, ending in an ellipsis,
// with the whole of it in its tooltip; the text form says it whole.
const NAME_SHOWN = 48;

function namePart(tag, className, name) {
    if (name.length <= NAME_SHOWN) return part(tag, className, name);
    const element = part(tag, className, `${name.slice(0, NAME_SHOWN - 1)}\u2026`);
    element.title = name;
    return element;
}

function byteRow(value) {
    const row = part('span', 'bytes');
    // A bit-field has bits rather than bytes of its own.
    if (value.bits !== undefined) row.append(part('span', 'bits', bitsWords(value)));
    for (const byte of value.bytes ?? []) row.append(part('span', 'byte', byte));
    if (value.bytesLeftOut > 0)
        row.append(part('span', 'bytes-left-out', `\u2026 ${counted(value.bytesLeftOut)} more`));
    return row;
}

const placeKey = (scope, name) => `${scope}:${name}`;

// The text inside a box: a value, a character and its code, a pointer's
// address, or nothing yet.
function valueText(value) {
    switch (value.kind) {
        case 'unset':
            return 'not yet set';
        case 'indeterminate':
            return '?';
        case 'freed':
            return `freed at line ${value.line}`;
        case 'char':
            return `${value.text} ${value.code}`;
        case 'pointer':
        case 'function':
            return addressText(value.pointer);
        case 'number':
            return value.text;
        default:
            return '';
    }
}

const MARKS = ['changed', 'written', 'read'];

// A box for a value that is not an array or a struct: its address above,
// its value inside, its name beneath, its bytes, and its marks: changed
// (a write changed it), written, read (since the step before).
function drawCell(name, address, value, drawing) {
    const { scope } = drawing;
    const marked = MARKS.filter((mark) => drawing[mark]);
    const cell = part('div', ['cell', `kind-${value.kind}`, ...marked].join(' '));
    cell.dataset.place = placeKey(scope, name);
    cell.append(part('span', 'address', addressText(address)), part('span', 'value', valueText(value)));
    if (value.kind === 'pointer') cell.append(drawTarget(value, scope));
    // A pointer to a function points at code, which has no box: its
    // function is said, and no arrow drawn.
    if (value.kind === 'function') {
        cell.append(part('span', 'pointer-target target-function', functionWords(value).replace(/^,? /, '')));
    }
    if (value.kind === 'opaque') cell.append(part('span', 'opaque', `not drawn: ${value.why}`));
    if (value.kind === 'indeterminate') cell.append(part('span', 'indeterminate', 'indeterminate: never written'));
    cell.append(namePart('span', 'name', name));
    if (value.kind !== 'unset') cell.append(byteRow(value));
    // The marks on one row, so that a cell marked thrice is as tall as one
    // marked once.
    if (marked.length > 0) {
        const row = part('span', 'marks');
        for (const mark of marked) row.append(part('span', `${mark}-mark`, mark));
        cell.append(row);
    }
    return cell;
}

const marksOf = (item) => ({ changed: item.changed, written: item.written, read: item.read });
const UNMARKED = { changed: false, written: false, read: false };

// Beneath a pointer's box, what it points at, in words; the arrow runs
// from the box to the target's box, where there is one.
function drawTarget(value, scope) {
    const { target } = value;
    const said = part('span', `pointer-target target-${target.kind}`, targetWords(target).replace(/^, /, ''));
    // A dangling pointer is said as the picture's warnings are.
    if (target.freedAt !== undefined) said.classList.add('dangling');
    // A pointer past the step's arrows says its target in words only.
    if (value.arrow === false) return said;
    if (target.freedAt !== undefined && !['dangling', 'undrawn'].includes(target.kind)) {
        // A released block is one box: the arrow goes to it.
        said.dataset.pointsTo = placeKey('h', target.name.match(/^block \d+/)[0]);
    } else if (['element', 'variable', 'past-end'].includes(target.kind)) {
        const to = target.kind === 'past-end' ? `${target.name}[end]` : target.name;
        said.dataset.pointsTo = placeKey(target.scope ?? scope, to);
    }
    return said;
}

// A value drawn as more than one box: an array, a struct, a library type's.
const isComposite = (value) => value.kind === 'array' || value.kind === 'struct' || value.kind === 'library';

function drawElement(element, drawing) {
    const item = part('li', 'element');
    if (isComposite(element.value)) {
        item.classList.add('row');
        item.append(
            namePart('span', 'row-name', element.name),
            drawValue(element.name, element.address, element.value, { ...drawing, ...UNMARKED }),
        );
        return item;
    }
    item.append(drawCell(element.name, element.address, element.value, { ...drawing, ...marksOf(element) }));
    return item;
}

// One past the end of an array, drawn apart, where a pointer points there;
// or where a write landed past it, with what it wrote (a dashed slot).
function drawPastEnd(name, address, drawing) {
    const stray = drawing.strays.get(placeKey(drawing.scope, name)) ?? null;
    const item = part('li', `element past-end${stray === null ? '' : ' stray'}`);
    const cell = part('div', stray === null ? 'cell' : 'cell written');
    cell.dataset.place = placeKey(drawing.scope, `${name}[end]`);
    if (stray === null) {
        cell.append(
            part('span', 'address', addressText(address)),
            part('span', 'value', ''),
            part('span', 'name', 'past the end'),
            part('span', 'past-end-label', 'one past the end: not an element'),
        );
    } else {
        const where = stray.into === null ? 'no variable lies there' : `into ${stray.into}`;
        cell.append(
            part('span', 'address', addressText(stray.address)),
            part('span', 'value', stray.text),
            part('span', 'name', 'past the end'),
            part('span', 'past-end-label', `written past the end: ${where}`),
            byteRow(stray),
            part('span', 'written-mark', 'written'),
        );
    }
    item.append(cell);
    return item;
}

function leftOutWords(value) {
    const said = [];
    if (value.leftOut > 0) said.push(`\u2026 ${counted(value.leftOut)} more, not drawn`);
    if (value.notKept > 0) said.push(`\u2026 ${counted(value.notKept)} more, not kept by the trace`);
    return said.join('; ');
}

function drawArray(name, address, value, drawing) {
    const list = part('ol', value.elements.some((e) => e.value.kind === 'array') ? 'elements rows' : 'elements');
    list.dataset.place = placeKey(drawing.scope, name);
    for (const element of value.elements) list.append(drawElement(element, drawing));
    if (value.leftOut > 0 || value.notKept > 0) list.append(part('li', 'left-out', leftOutWords(value)));
    const end = address + value.count * (value.elements[0]?.size ?? 0);
    const key = placeKey(drawing.scope, name);
    if (drawing.pastEnds.has(key) || drawing.strays.has(key)) list.append(drawPastEnd(name, end, drawing));
    return list;
}

function drawStruct(name, value, drawing) {
    const list = part('ul', value.union ? 'members union' : 'members');
    list.dataset.place = placeKey(drawing.scope, name);
    if (value.union) list.append(part('li', 'union-note', 'a union: each member reads the same bytes'));
    for (const member of value.members) {
        const item = part('li', 'member');
        const path = `${name}.${member.name}`;
        item.append(drawValue(path, member.address, member.value, { ...drawing, ...marksOf(member) }));
        list.append(item);
    }
    if (value.leftOut > 0)
        list.append(part('li', 'left-out', `\u2026 ${counted(value.leftOut)} more members, not drawn`));
    return list;
}

function drawValue(name, address, value, drawing) {
    // A library type's value is drawn by the views that read it, which
    // only the site carries (library_views.js).
    if (value.kind === 'library') {
        const drawInner = (innerName, innerAddress, inner) => drawValue(innerName, innerAddress, inner, drawing);
        return drawing.views.draw(name, address, value, { part, drawValue: drawInner, scope: drawing.scope });
    }
    if (value.kind === 'array') return drawArray(name, address, value, drawing);
    if (value.kind === 'struct') return drawStruct(name, value, drawing);
    return drawCell(name, address, value, drawing);
}

function drawVariable(variable, outer) {
    // A variable that shares its name with another of its frame has a
    // scope of its own (model.js's f0@6), and says where it was declared.
    const drawing = variable.scope === undefined ? outer : { ...outer, scope: variable.scope };
    const item = part('li', `variable${variable.set ? '' : ' unset'}${variable.changed ? ' changed' : ''}`);
    item.dataset.name = variable.name;
    // A released block is greyed, its box dashed (page.css).
    if (variable.freed) item.classList.add('freed');
    const head = part('p', 'variable-head');
    head.append(
        namePart('span', 'variable-name', variable.name),
        ' ',
        part('span', 'variable-type', typeWords(variable)),
    );
    if (variable.declaredAt !== undefined) {
        head.append(' ', part('span', 'variable-declared', `declared at line ${variable.declaredAt}`));
    }
    if (variable.cut) head.append(' ', part('span', 'variable-cut', 'only its first 4 KiB were kept'));
    item.append(head);
    if (isComposite(variable.value)) {
        item.classList.add(`kind-${variable.value.kind}`);
        item.append(drawValue(variable.name, variable.address, variable.value, { ...drawing, ...UNMARKED }));
    } else {
        item.append(drawCell(variable.name, variable.address, variable.value, { ...drawing, ...marksOf(variable) }));
    }
    // A block's members as wide as they are, not as its heading: an arrow
    // to the block ends at them.
    if (variable.block && variable.value.kind === 'struct') item.classList.add('block-struct');
    return item;
}

// A variable drawn at the step before, and the same now in every way (its
// bytes, what it points at, where it stands), is that step's node again:
// a step redraws only what changed, not an array of 256 boxes each time.
// Known by its slot (a block by its name): two variables of one name in a
// frame are two nodes.
function keptOrDrawn(variable, frameId, drawing) {
    const key = `${frameId}:${variable.staticIn ?? ''}:${variable.slot ?? variable.name}`;
    const fingerprint = JSON.stringify([
        drawing.scope,
        drawing.pastEnds.has(placeKey(variable.scope ?? drawing.scope, variable.name)),
        drawing.strays.get(placeKey(variable.scope ?? drawing.scope, variable.name)) ?? null,
        variable,
    ]);
    const before = drawing.drawn.get(key);
    const element = before?.fingerprint === fingerprint ? before.element : drawVariable(variable, drawing);
    drawing.kept.set(key, { fingerprint, element });
    return element;
}

// Makes `parent`'s children `wanted`, in order, moving or removing only
// those that are not already where they should be: a node left in place
// is not laid out again.
function placeChildren(parent, wanted) {
    wanted.forEach((child, i) => {
        if (parent.children[i] !== child) parent.insertBefore(child, parent.children[i] ?? null);
    });
    while (parent.children.length > wanted.length) parent.lastElementChild.remove();
}

// A frame's section: the one drawn for this frame at the step before,
// where there was one, its heading and variables brought up to date.
function drawFrame(frame, heading, scope, drawing) {
    const before = drawing.drawn.get(`frame:${frame.id}`);
    const section = before?.element ?? part('section', 'frame');
    section.className = `frame${frame.innermost ? ' innermost' : ''}`;
    section.dataset.frame = frame.name;
    const list = before?.list ?? part('ul', 'variables');
    const items = frame.variables.map((variable) => keptOrDrawn(variable, frame.id, { ...drawing, scope }));
    if (items.length === 0 && (frame.refused ?? []).length === 0) {
        items.push(part('li', 'no-variables', 'no variables in scope'));
    }
    for (const left of frame.refused ?? []) items.push(part('li', 'refused', refusedLine(left)));
    if (frame.variablesLeftOut > 0) {
        items.push(part('li', 'left-out', `\u2026 ${counted(frame.variablesLeftOut)} more variables, not drawn`));
    }
    const oldHeading = section.firstElementChild;
    placeChildren(section, [oldHeading?.textContent === heading.textContent ? oldHeading : heading, list]);
    placeChildren(list, items);
    drawing.kept.set(`frame:${frame.id}`, { element: section, list });
    return section;
}

function frameHeading(frame, line) {
    const heading = namePart('h4', 'frame-name', frame.name);
    const where = frame.innermost ? `line ${line}, the innermost frame` : `line ${frame.line}, calling`;
    heading.append(' ', part('span', 'frame-where', where));
    return heading;
}

// The arrays some pointer points one past the end of, by place.
function pastEndsOf(model) {
    const ends = new Set();
    const visit = (value, scope) => {
        if (value.kind === 'pointer' && value.target.kind === 'past-end') {
            ends.add(placeKey(value.target.scope ?? scope, value.target.name));
        }
        if (value.kind === 'array') value.elements.forEach((e) => visit(e.value, scope));
        if (value.kind === 'struct') value.members.forEach((m) => visit(m.value, scope));
        if (value.kind === 'library' && value.shown !== null) visit(value.shown, scope);
        if (value.kind === 'library' && value.held !== null) value.held.members.forEach((m) => visit(m.value, scope));
    };
    model.frames.forEach((frame) => frame.variables.forEach((v) => visit(v.value, v.scope ?? frame.scope)));
    model.globals.forEach((v) => visit(v.value, v.scope ?? 'g'));
    (model.blocks ?? []).forEach((block) => visit(block.value, 'h'));
    return ends;
}

// The writes past an array's end this step, by the array's place: the
// first of each, its value in the array's element type.
function straysOf(model) {
    const strays = new Map();
    for (const stray of model.strays ?? []) {
        const key = placeKey(stray.array.scope, stray.array.path);
        if (!strays.has(key)) strays.set(key, { ...stray, into: stray.into?.path ?? null });
    }
    return strays;
}

// The heap's blocks, as the variables of a section of their own: each
// named `block 1`, with what it is (its type, size and the line that asked
// for it) where a variable has its type.
function drawHeap(model, drawing) {
    const drawn = [];
    const blocks = model.blocks ?? [];
    if (blocks.length > 0) {
        const variables = blocks.map((block) => ({
            name: block.name,
            type: `${blockWords(block)}${blockFate(block)}`,
            address: block.address,
            size: block.size,
            set: true,
            cut: block.cut,
            changed: block.changed,
            written: block.written,
            read: block.read,
            freed: block.freed !== null,
            block: true,
            value: block.value,
        }));
        const heading = part('h4', 'frame-name', 'On the heap');
        drawn.push(drawFrame({ name: 'heap', id: 'h', variables }, heading, 'h', drawing));
    }
    if (model.blocksLeftOut > 0) {
        drawn.push(part('p', 'frames-left-out', `\u2026 ${counted(model.blocksLeftOut)} more blocks, not drawn`));
    }
    return drawn;
}

// The note of what the step left out: the same node while its words are.
function keptNote(words, drawing) {
    const before = drawing.drawn.get('left-out');
    const note = before?.element.textContent === words ? before.element : part('p', 'step-left-out', words);
    drawing.kept.set('left-out', { element: note });
    return note;
}

// Draws `model` into `map`: the frames, innermost first, then the
// variables outside any function, then the heap. `drawn`: what the step drawn before
// returned (a Map), whose nodes are kept where nothing about them changed.
// `views`: the library's (library_views.js), where the model was read with them.
export function drawTraceStep(map, model, drawn = new Map(), views = null) {
    const drawing = { pastEnds: pastEndsOf(model), strays: straysOf(model), drawn, kept: new Map(), views };
    const sections = model.frames.map((frame) =>
        drawFrame(frame, frameHeading(frame, model.line), frame.scope, drawing),
    );
    if (model.framesLeftOut > 0) {
        sections.push(
            part('p', 'frames-left-out', `\u2026 ${counted(model.framesLeftOut)} more frames, out to main, not drawn`),
        );
    }
    if (model.globals.length > 0 || (model.globalsRefused ?? []).length > 0) {
        const heading = part('h4', 'frame-name', 'Outside any function');
        const globals = {
            name: 'globals',
            id: 'g',
            variables: model.globals,
            variablesLeftOut: model.globalsLeftOut,
            refused: model.globalsRefused,
        };
        sections.push(drawFrame(globals, heading, 'g', drawing));
    }
    sections.push(...drawHeap(model, drawing));
    const spent = stepLeftOutWords(model);
    if (spent !== '') sections.unshift(keptNote(spent, drawing));
    // The arrows' drawing stays, to be drawn again over the step.
    const arrows = map.querySelector(':scope > svg.trace-arrows');
    placeChildren(map, arrows === null ? sections : [...sections, arrows]);
    // The library's views hide all of the drawing but their controls.
    drawing.views?.drawn(map);
    return drawing.kept;
}
