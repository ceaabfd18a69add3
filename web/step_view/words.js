// One step of a trace in words (model.js's model): each frame, the
// innermost first, and each of its variables as `name (type) = value`,
// for a screen reader and for anyone who reads rather than looks.
//
//   myArray (std::int32_t[5]) = {4, 67, 24, 265, 231}
//   ptr (std::int32_t*) = 0xfffe0 → myArray[0]
//   k (int) = not yet set
//   a (int[5]) = indeterminate: never written, its bytes 00 00 00 00 …
//   block 1 (std::int32_t[5], 20 bytes, new[] at line 7) = {10, 20, 30, 40, 50}

import { addressText } from './model.js';
import { ARROWS_DRAWN, CELLS_DRAWN } from './budget.js';
import { functionWords } from './named_values.js';
import { counted } from '../words/numbers.js';

// Where a pointer points, in words, after its address.
export function targetWords(target) {
    const said = placeWords(target);
    return target.freedAt === undefined || target.kind === 'dangling'
        ? said
        : `${said}, freed at line ${target.freedAt}: dangling`;
}

// Where a target's name is shared in its frame: the line that declared it.
const declaredWords = (target) => (target.declaredAt === undefined ? '' : ` (declared at line ${target.declaredAt})`);

function placeWords(target) {
    switch (target.kind) {
        case 'null':
            return ', a null pointer: it points at nothing';
        case 'element':
        case 'variable':
            return ` \u2192 ${target.name}${declaredWords(target)}`;
        case 'past-end':
            return ` \u2192 one past the end of ${target.name}${declaredWords(target)}${target.alsoAt ? ` (where ${target.alsoAt} lies)` : ''}`;
        case 'dangling':
            return `, dangling: ${target.name} was freed at line ${target.freedAt}, and ${target.now} now lies there`;
        case 'undrawn': {
            const into = target.offset > 0 ? `${counted(target.offset)} bytes into ` : '';
            return ` → ${into}${target.name}, one of the blocks not drawn`;
        }
        case 'inside':
            return `, ${counted(target.offset)} bytes into ${target.name}: not the start of a value of its type`;
        default:
            return ', not the address of any variable in scope, nor one past the end of an array';
    }
}

// A bit-field's bits, as the source would write them in binary.
export const bitsWords = (value) => `its ${counted(value.bits.length)} bits: ${value.bits}`;

const INDETERMINATE = 'indeterminate: never written';

// Each byte of a value never written, as hex, its first 64 (a union's
// members share theirs: its largest member's).
function allBytes(value) {
    if (value.kind === 'indeterminate') return value.bytes;
    if (value.union)
        return value.members.map((m) => allBytes(m.value)).reduce((a, b) => (b.length > a.length ? b : a), []);
    const parts = value.kind === 'array' ? value.elements : value.members;
    return parts.flatMap((p) => allBytes(p.value));
}

// Whether no byte of `value` was ever written: a value never written,
// or an array or struct of such, drawn whole.
function wholeIndeterminate(value) {
    if (value.kind === 'indeterminate') return true;
    if (value.kind === 'array') {
        return (
            value.elements.length > 0 && value.leftOut === 0 && value.elements.every((e) => wholeIndeterminate(e.value))
        );
    }
    return (
        value.kind === 'struct' && value.members.length > 0 && value.members.every((m) => wholeIndeterminate(m.value))
    );
}

function indeterminateWords(value) {
    const bytes = allBytes(value);
    const more = bytes.length > 64 || value.bytesLeftOut > 0 ? ' \u2026' : '';
    const why = value.why === undefined ? '' : `: ${value.why}`;
    return `${INDETERMINATE}, its bytes ${bytes.slice(0, 64).join(' ')}${more}${why}`;
}

// A value as one piece of text: an array in braces, a struct by its members.
export function valueWords(value) {
    if (wholeIndeterminate(value)) return indeterminateWords(value);
    switch (value.kind) {
        case 'unset':
            return 'not yet set';
        case 'freed':
            return `freed at line ${value.line}`;
        case 'number':
            return value.bits === undefined ? value.text : `${value.text} (${bitsWords(value)})`;
        case 'char':
            return `${value.text} (${value.code})`;
        case 'pointer':
            return `${addressText(value.pointer)}${targetWords(value.target)}`;
        case 'function':
            return `${addressText(value.pointer)}${functionWords(value)}`;
        case 'array': {
            const parts = value.elements.map((element) => innerWords(element.value));
            if (value.leftOut > 0) parts.push(`\u2026 ${counted(value.leftOut)} more, not drawn`);
            if (value.notKept > 0) parts.push(`\u2026 ${counted(value.notKept)} more, not kept by the trace`);
            return `{${parts.join(', ')}}`;
        }
        case 'struct': {
            const parts = value.members.map((m) => `${m.name} = ${innerWords(m.value)}`);
            if (value.leftOut > 0) parts.push(`\u2026 ${counted(value.leftOut)} more members, not drawn`);
            return `${value.union ? 'union ' : ''}{${parts.join(', ')}}`;
        }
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

// A variable's type, and where a function's static belongs: `int, static
// in nextId`; a variable-length array's length at this step: `int[5],
// variable-length`.
export const typeWords = (variable) => {
    const length = variable.variableLength ? ', variable-length' : '';
    const inFunction = variable.staticIn === undefined ? '' : `, static in ${variable.staticIn}`;
    return `${variable.type}${length}${inFunction}`;
};

// `x (int) = 5`; where two variables of a frame share a name, each says
// where it was declared: `x (int, declared at line 6) = 2`.
export const variableLine = (variable) => {
    const declared = variable.declaredAt === undefined ? '' : `, declared at line ${variable.declaredAt}`;
    return `${variable.name} (${typeWords(variable)}${declared}) = ${valueWords(variable.value)}`;
};

// A variable the DWARF reader left out, and why: `vla (line 13): not
// drawn, kept in a place the trace does not read`.
export const refusedLine = (variable) => `${variable.name} (line ${variable.line}): not drawn, ${variable.why}`;

const variablesLeftOut = (count) => `\u2026 ${counted(count)} more variables, not listed.`;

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

// Why a live block can no longer be freed: no pointer holds its address,
// or only blocks that no pointer reaches either.
function unreachableWords(holders) {
    if (holders.length === 0) return 'unreachable: no pointer holds its address';
    const named = `block${holders.length > 1 ? 's' : ''} ${holders.join(', ')}`;
    return `unreachable: only ${named}, which no pointer reaches either, hold${holders.length > 1 ? '' : 's'} its address`;
}

// What is said of a block after its value: never freed (at the run's last
// step), unreachable.
export function blockFate(block) {
    const said = [];
    if (block.neverFreed) said.push('never freed');
    if (block.unreachable) said.push(unreachableWords(block.unreachable));
    return said.map((words) => `, ${words}`).join('');
}

export const blockLine = (block) =>
    `${block.name} (${blockWords(block)}) = ${valueWords(block.value)}${blockFate(block)}`;

// What the step's own bounds left out (model.js's `leftOut`), in words,
// or '': each value, frame and list says what it left out where it stands.
export function stepLeftOutWords(model) {
    const said = [];
    if (model.leftOut?.cells) {
        said.push(
            `This step draws its first ${counted(CELLS_DRAWN)} boxes of elements and members, the most a step draws.`,
        );
    }
    if (model.leftOut?.arrows > 0) {
        said.push(
            `It draws ${counted(ARROWS_DRAWN)} arrows, the most a step draws: ` +
                `${counted(model.leftOut.arrows)} more pointers say what they point at in words only.`,
        );
    }
    return said.join(' ');
}

function frameHeading(frame, model) {
    if (frame.innermost) return `In ${frame.name}, at line ${model.line}, the innermost frame:`;
    return `In ${frame.name}, at line ${frame.line}, waiting for the call it made there:`;
}

// The step's lines: where it is, what changed, then each frame's variables.
export function stepLines(model) {
    const lines = [`Step ${counted(model.index + 1)} of ${counted(model.count)}, line ${model.line}.`];
    if (model.fault) lines.push(`Stopped here, before the heap was corrupted: ${model.fault}.`);
    if (model.changed.length > 0) lines.push(`Changed since the step before: ${model.changed.join(', ')}.`);
    const spent = stepLeftOutWords(model);
    if (spent !== '') lines.push(spent);
    if (model.written?.length > 0) lines.push(`Written since the step before: ${model.written.join(', ')}.`);
    if (model.read?.length > 0) lines.push(`Read since the step before: ${model.read.join(', ')}.`);
    for (const stray of model.strays ?? []) lines.push(`${stray.words}.`);
    for (const frame of model.frames) {
        lines.push(frameHeading(frame, model));
        if (frame.variables.length === 0) lines.push('no variables in scope');
        for (const variable of frame.variables) lines.push(variableLine(variable), ...heldLines(variable.value));
        if (frame.variablesLeftOut > 0) lines.push(variablesLeftOut(frame.variablesLeftOut));
        lines.push(...(frame.refused ?? []).map(refusedLine));
    }
    if (model.framesLeftOut > 0) {
        lines.push(`\u2026 ${counted(model.framesLeftOut)} more frames, out to main, not listed.`);
    }
    const refused = model.globalsRefused ?? [];
    if (model.globals.length > 0 || refused.length > 0) {
        lines.push('Outside any function:');
        for (const variable of model.globals) lines.push(variableLine(variable), ...heldLines(variable.value));
        if (model.globalsLeftOut > 0) lines.push(variablesLeftOut(model.globalsLeftOut));
        lines.push(...refused.map(refusedLine));
    }
    const blocks = model.blocks ?? [];
    if (blocks.length > 0) {
        lines.push('On the heap:');
        for (const block of blocks) lines.push(blockLine(block));
    }
    if (model.blocksLeftOut > 0) lines.push(`\u2026 ${counted(model.blocksLeftOut)} more blocks, not listed.`);
    return lines;
}
