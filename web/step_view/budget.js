// What one step may draw, over all its frames, variables and members
// (model.js's bound on the whole step): how many boxes of values, arrows
// and variables, and the reckoning of them as the step's model is made.
// The picture is drawn on the page's own thread, and a program decides how
// many variables, frames, elements and members it has.
//
// The reckoning, `reading.step` as model.js reads a step: boxes are taken
// one an element or member (a row or a struct takes none of its own), the
// innermost frame's first; a share is kept back for the variables outside
// any function and for the heap, so that where the frames' pointers point
// is drawn too. The arrows are given once the step is read, to pointers
// whose target's box is drawn, in the order drawn.

// The most elements drawn of any one array.
export const ELEMENTS_DRAWN = 256;

// The most boxes of values, arrows and variables drawn in one step, over
// all its frames, variables and members: sixteen arrays of 256 pointers
// would otherwise be 4,096 boxes and 4,096 arrows, each laid out around
// the others, and 400 arrays of 256 chars 102,400 boxes.
export const CELLS_DRAWN = 512;
export const ARROWS_DRAWN = 256;
export const VARIABLES_DRAWN = 256;

// Whether a pointer's target is a box the picture may draw an arrow to:
// a place of its own, or a released block (one box, greyed).
export const hasBox = (target) =>
    target.freedAt !== undefined
        ? target.kind !== 'dangling'
        : ['element', 'variable', 'past-end'].includes(target.kind);

// The box a pointer's arrow ends at, by its place (picture.js's data-place).
function arrowEnd(target, scope) {
    if (target.freedAt !== undefined) return `h:${target.name.match(/^block \d+/)[0]}`;
    return `${target.scope ?? scope}:${target.name}`;
}

// Each pointer whose target's box is drawn this step gets its arrow, the
// first ARROWS_DRAWN of them in the order drawn; the rest are counted.
// (One past the end of an array is drawn wherever the array is.)
export function giveArrows(reading) {
    let room = ARROWS_DRAWN;
    let leftOut = 0;
    for (const { value, scope } of reading.pointers) {
        if (!reading.drawnPlaces.has(arrowEnd(value.target, scope))) continue;
        if (room > 0) {
            value.arrow = true;
            room -= 1;
        } else {
            leftOut += 1;
        }
    }
    return leftOut;
}

export const isAggregate = (type) => type.kind === 'array' || type.kind === 'struct';

// Whether another box of a value may be drawn: within the variable's own
// bound (its array's elements) and the step's. A step whose boxes ran out
// says so.
function hasRoom(reading) {
    if (reading.step.cells <= 0) reading.step.cellsSpent = true;
    return reading.budget > 0 && reading.step.cells > 0;
}

// The next element or member: a box counted where it is one (a row or a
// struct takes none of its own; its elements and members do).
export function takeRoom(type, reading) {
    if (!hasRoom(reading)) return false;
    if (type !== null && isAggregate(type)) return true;
    reading.budget -= 1;
    reading.step.cells -= 1;
    return true;
}

// What a step may still draw: boxes and variables.
export const stepBudget = () => ({ cells: CELLS_DRAWN, variables: VARIABLES_DRAWN, cellsSpent: false });

// How many boxes a value of `type` would draw, up to `cap`.
function cellsOf(type, cap) {
    if (type === null || !(cap > 0)) return 0;
    if (type.kind === 'array') return Math.min(cap, type.count * cellsOf(type.element, cap));
    if (type.kind !== 'struct') return 1;
    let cells = 0;
    for (const member of type.members) {
        if (cells >= cap) break;
        cells += cellsOf(member.type, cap - cells);
    }
    return cells;
}

// The boxes kept back from the frames for those outside any function and
// for the heap, as many as they would draw up to a share each: where the
// frames' pointers point, the boxes are drawn too.
const SHARE_KEPT_BACK = 256;

export function keptBack(values) {
    let cells = 0;
    for (const { type } of values) {
        if (cells >= SHARE_KEPT_BACK) break;
        cells += cellsOf(type, Math.min(ELEMENTS_DRAWN, SHARE_KEPT_BACK - cells));
    }
    return Math.min(cells, SHARE_KEPT_BACK);
}
