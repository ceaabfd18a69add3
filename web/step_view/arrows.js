// The arrows from each pointer's box to the box it points at, drawn once
// the boxes are laid out, in one SVG over the drawn step: wherever the
// boxes stand (side by side, wrapped, in another frame), the arrow runs
// between them, and around any other box that stands in its way. Drawn
// again whenever the layout changes (a resize). The arrows are for the
// eye; the pointer's box says its target in words.

const SVG = 'http://www.w3.org/2000/svg';

function svgPart(tag, attributes) {
    const element = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, String(value));
    return element;
}

function arrowHead() {
    const marker = svgPart('marker', {
        id: 'trace-arrowhead',
        viewBox: '0 0 10 10',
        refX: 9,
        refY: 5,
        markerWidth: 7,
        markerHeight: 7,
        orient: 'auto-start-reverse',
    });
    marker.append(svgPart('path', { d: 'M 0 0 L 10 5 L 0 10 z', class: 'arrowhead' }));
    const defs = svgPart('defs', {});
    defs.append(marker);
    return defs;
}

// A box's edges, relative to the map's own top left corner, and the
// height of the middle of its value (where an arrow from the side comes in).
function edges(element, origin) {
    const box = element.getBoundingClientRect();
    const value = (element.querySelector(':scope > .value') ?? element).getBoundingClientRect();
    const left = box.left - origin.left;
    const top = box.top - origin.top;
    return {
        left,
        top,
        right: left + box.width,
        bottom: top + box.height,
        middle: left + box.width / 2,
        valueMiddle: value.top - origin.top + value.height / 2,
    };
}

// From the pointer's box to the middle of the target's nearer edge: down
// to a box below, up to one above, and over the top, in an arch, to one
// beside it on the same row (so that it crosses none of the row's boxes).
// The curve as its four points.
function directCurve(from, to) {
    const startX = from.middle;
    const endX = to.middle;
    if (to.top >= from.bottom - 1 || to.bottom <= from.top + 1) {
        const below = to.top >= from.bottom - 1;
        const [startY, endY] = below ? [from.bottom, to.top] : [from.top, to.bottom];
        const bend = Math.max(24, Math.abs(endY - startY) / 2) * (below ? 1 : -1);
        return [
            [startX, startY],
            [startX, startY + bend],
            [endX, endY - bend],
            [endX, endY],
        ];
    }
    const top = Math.min(from.top, to.top);
    const rise = Math.min(14, 6 + Math.abs(endX - startX) / 40);
    return [
        [startX, from.top],
        [startX, top - rise],
        [endX, top - rise],
        [endX, to.top],
    ];
}

function pointOn([p0, p1, p2, p3], t) {
    const u = 1 - t;
    const at = (i) => u * u * u * p0[i] + 3 * u * u * t * p1[i] + 3 * u * t * t * p2[i] + t * t * t * p3[i];
    return [at(0), at(1)];
}

const inside = ([x, y], box) => x > box.left && x < box.right && y > box.top && y < box.bottom;

// The boxes of a step by the squares of the map they cover, GRID px a
// side, to find the few a point may lie in without looking at every one:
// a step of 1,024 boxes and 256 arrows is 12 million looks otherwise.
const GRID = 64;

function boxGrid(boxes) {
    const squares = new Map();
    boxes.forEach((box, i) => {
        for (let gx = Math.floor(box.left / GRID); gx <= Math.floor(box.right / GRID); gx++) {
            for (let gy = Math.floor(box.top / GRID); gy <= Math.floor(box.bottom / GRID); gy++) {
                const key = `${gx},${gy}`;
                if (!squares.has(key)) squares.set(key, []);
                squares.get(key).push(i);
            }
        }
    });
    return (point) => squares.get(`${Math.floor(point[0] / GRID)},${Math.floor(point[1] / GRID)}`) ?? [];
}

// Whether the curve runs through any of the boxes but those `passed`
// (its own ends), looked at in 48 points along it: enough for a box no
// smaller than a byte's text.
function crossesAny(curve, { boxes, near }, passed) {
    for (let i = 1; i < 48; i++) {
        const point = pointOn(curve, i / 48);
        if (near(point).some((b) => !passed.has(b) && inside(point, boxes[b]))) return true;
    }
    return false;
}

// Around the boxes that stand between, as where an array stands as a
// column and the pointer below it points at its top: a short way out of
// the pointer's box towards the target, across to a lane right of every
// box between the two, along it, and into the target's value from its right.
function detour(from, to, { boxes }, passed) {
    const below = to.top + to.bottom > from.top + from.bottom;
    const [startY, outY] = below ? [from.bottom, from.bottom + 6] : [from.top, from.top - 6];
    const [low, high] = [Math.min(outY, to.valueMiddle), Math.max(outY, to.valueMiddle)];
    let lane = Math.max(from.right, to.right);
    boxes.forEach((box, b) => {
        if (!passed.has(b) && box.bottom > low && box.top < high) lane = Math.max(lane, box.right);
    });
    lane += 16;
    return (
        `M ${from.middle} ${startY} L ${from.middle} ${outY} L ${lane} ${outY} ` +
        `L ${lane} ${to.valueMiddle} L ${to.right} ${to.valueMiddle}`
    );
}

function pathBetween(from, to, laid, passed) {
    const curve = directCurve(from, to);
    if (crossesAny(curve, laid, passed)) return detour(from, to, laid, passed);
    const [start, ...rest] = curve.map((point) => point.join(' '));
    return `M ${start} C ${rest.join(', ')}`;
}

// The step's boxes, each measured once, in one pass over the laid-out
// step: every cell, and each other box an arrow ends at (an array's list,
// a struct's members); by element, with the cells each holds.
function measureBoxes(map, ends) {
    const origin = map.getBoundingClientRect();
    const cells = [...map.querySelectorAll('.cell')];
    const boxes = cells.map((cell) => edges(cell, origin));
    const numbers = new Map(cells.map((cell, i) => [cell, i]));
    const lists = new Map();
    for (const end of ends) {
        if (numbers.has(end) || lists.has(end)) continue;
        const held = new Set([...end.querySelectorAll('.cell')].map((cell) => numbers.get(cell)));
        lists.set(end, { edges: edges(end, origin), held });
    }
    return { boxes, numbers, lists, near: boxGrid(boxes) };
}

// The arrows of the step drawn in `map`, measured: each { from, to, d,
// target }. Reads the layout only, and writes nothing.
function measureArrows(map) {
    // A place's box is the first that carries it, as querySelector finds it.
    const byPlace = new Map();
    for (const box of map.querySelectorAll('[data-place]')) {
        if (!byPlace.has(box.dataset.place)) byPlace.set(box.dataset.place, box);
    }
    const wanted = [];
    for (const said of map.querySelectorAll('[data-points-to]')) {
        const target = byPlace.get(said.dataset.pointsTo) ?? null;
        const source = said.closest('.cell');
        // How the library holds an object is drawn only once it is opened.
        if (target === null || source === null || said.closest('details:not([open])') !== null) continue;
        wanted.push({ said, target, source });
    }
    const laid = measureBoxes(
        map,
        wanted.map(({ target }) => target),
    );
    const arrows = wanted.map(({ said, target, source }) => {
        const from = laid.numbers.get(source);
        const list = laid.lists.get(target);
        const to = list?.edges ?? laid.boxes[laid.numbers.get(target)];
        // Neither end's own boxes stand in the way, nor those the target holds.
        const passed = new Set(list?.held ?? [laid.numbers.get(target)]);
        passed.add(from);
        const d = pathBetween(laid.boxes[from], to, laid, passed);
        return { from: source.dataset.place, to: said.dataset.pointsTo, d, target };
    });
    return { arrows, width: map.scrollWidth, height: map.scrollHeight };
}

// Draws every arrow of the step drawn in `map`, and marks each box a
// pointer points at: every box is measured first, in one pass, and the
// drawing written after, so that the engine lays the step out once.
export function drawArrows(map) {
    map.querySelector(':scope > svg.trace-arrows')?.remove();
    for (const old of map.querySelectorAll('.pointed-at')) old.classList.remove('pointed-at');
    const { arrows, width, height } = measureArrows(map);
    const svg = svgPart('svg', { class: 'trace-arrows', 'aria-hidden': 'true', focusable: 'false' });
    svg.setAttribute('width', String(width));
    svg.setAttribute('height', String(height));
    svg.append(arrowHead());
    for (const { from, to, d, target } of arrows) {
        target.classList.add('pointed-at');
        const path = svgPart('path', { class: 'arrow-path', d, 'marker-end': 'url(#trace-arrowhead)' });
        path.dataset.from = from;
        path.dataset.to = to;
        svg.append(path);
    }
    map.append(svg);
}
