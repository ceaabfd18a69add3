// One step of a trace in words (model.js's model): each frame, the
// innermost first, and each of its variables as `name (type) = value`,
// for a screen reader and for anyone who reads rather than looks.
//
//   myArray (std::int32_t[5]) = {4, 67, 24, 265, 231}
//   ptr (std::int32_t*) = 0xfffe0 → myArray[0]
//   k (int) = not yet set
//   block 1 (std::int32_t[5], 20 bytes, new[] at line 7) = {10, 20, 30, 40, 50}

import { addressText } from './model.js';
import { counted } from '../words/numbers.js';

// Where a pointer points, in words, after its address.
export function targetWords(target) {
    const said = placeWords(target);
    return target.freedAt === undefined || target.kind === 'dangling'
        ? said
        : `${said}, freed at line ${target.freedAt}: dangling`;
}

function placeWords(target) {
    switch (target.kind) {
        case 'null':
            return ', a null pointer: it points at nothing';
        case 'element':
        case 'variable':
            return ` \u2192 ${target.name}`;
        case 'past-end':
            return ` \u2192 one past the end of ${target.name}${target.alsoAt ? ` (where ${target.alsoAt} lies)` : ''}`;
        case 'dangling':
            return `, dangling: ${target.name} was freed at line ${target.freedAt}, and ${target.now} now lies there`;
        case 'inside':
            return `, ${counted(target.offset)} bytes into ${target.name}: not the start of a value of its type`;
        default:
            return ', not the address of any variable in scope, nor one past the end of an array';
    }
}

// A value as one piece of text: an array in braces, a struct by its members.
export function valueWords(value) {
    switch (value.kind) {
        case 'unset':
            return 'not yet set';
        case 'freed':
            return `freed at line ${value.line}`;
        case 'number':
            return value.text;
        case 'char':
            return `${value.text} (${value.code})`;
        case 'pointer':
            return `${addressText(value.pointer)}${targetWords(value.target)}`;
        case 'array': {
            const parts = value.elements.map((element) => innerWords(element.value));
            if (value.leftOut > 0) parts.push(`\u2026 ${counted(value.leftOut)} more, not drawn`);
            if (value.notKept > 0) parts.push(`\u2026 ${counted(value.notKept)} more, not kept by the trace`);
            return `{${parts.join(', ')}}`;
        }
        case 'struct':
            return `{${value.members.map((m) => `${m.name} = ${innerWords(m.value)}`).join(', ')}}`;
        case 'library':
            return value.said;
        default:
            return `its bytes ${value.bytes.join(' ')}${value.bytesLeftOut > 0 ? ' \u2026' : ''}: ${value.why}`;
    }
}

// A library type (library_views.js) says itself: its own words, those it
// has within an array or a struct, and its lines of how it is held.
const innerWords = (value) => (value.kind === 'library' ? value.saidInner : valueWords(value));

// The lines of how the library holds each library value within `value`.
function heldLines(value) {
    if (value.kind === 'library') return value.heldLines;
    if (value.kind === 'struct') return value.members.flatMap((member) => heldLines(member.value));
    if (value.kind === 'array') return value.elements.flatMap((element) => heldLines(element.value));
    return [];
}

export const variableLine = (variable) => `${variable.name} (${variable.type}) = ${valueWords(variable.value)}`;

// Where a block was asked for: the line of the learner's code that called
// the allocator, or none where the library asked for it on its own.
const askedFor = (block) => (block.line > 0 ? `${block.form} at line ${block.line}` : `${block.form} by the library`);

// What a block is, in the words its heading and its line share:
// `std::int32_t[5], 20 bytes, new[] at line 7`.
export function blockWords(block) {
    const parts = [...(block.type === null ? [] : [block.type]), `${counted(block.size)} bytes`, askedFor(block)];
    const also = block.alsoAs.length > 0 ? `; also pointed at as ${block.alsoAs.join(', ')}` : '';
    return `${parts.join(', ')}${also}`;
}

export const blockLine = (block) =>
    `${block.name} (${blockWords(block)}) = ${valueWords(block.value)}${block.neverFreed ? ', never freed' : ''}`;

function frameHeading(frame, model) {
    if (frame.innermost) return `In ${frame.name}, at line ${model.line}, the innermost frame:`;
    return `In ${frame.name}, at line ${frame.line}, waiting for the call it made there:`;
}

// The step's lines: where it is, what changed, then each frame's variables.
export function stepLines(model) {
    const lines = [`Step ${counted(model.index + 1)} of ${counted(model.count)}, line ${model.line}.`];
    if (model.changed.length > 0) lines.push(`Changed since the step before: ${model.changed.join(', ')}.`);
    for (const frame of model.frames) {
        lines.push(frameHeading(frame, model));
        if (frame.variables.length === 0) lines.push('no variables in scope');
        for (const variable of frame.variables) lines.push(variableLine(variable), ...heldLines(variable.value));
    }
    if (model.framesLeftOut > 0) {
        lines.push(`\u2026 ${counted(model.framesLeftOut)} more frames, out to main, not listed.`);
    }
    if (model.globals.length > 0) {
        lines.push('Outside any function:');
        for (const variable of model.globals) lines.push(variableLine(variable), ...heldLines(variable.value));
    }
    const blocks = model.blocks ?? [];
    if (blocks.length > 0) {
        lines.push('On the heap:');
        for (const block of blocks) lines.push(blockLine(block));
    }
    if (model.blocksLeftOut > 0) lines.push(`\u2026 ${counted(model.blocksLeftOut)} more blocks, not listed.`);
    return lines;
}
