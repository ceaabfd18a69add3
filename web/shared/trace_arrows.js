// The arrows from each pointer's box to the box it points at, drawn once
// the boxes are laid out, in one SVG over the drawn step: wherever the
// boxes stand (side by side, wrapped, in another frame), the arrow runs
// between them. Drawn again whenever the layout changes (a resize). The
// arrows are for the eye; the pointer's box says its target in words.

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

// A box's edges, relative to the map's own top left corner.
function edges(element, origin) {
    const box = element.getBoundingClientRect();
    const left = box.left - origin.left;
    const top = box.top - origin.top;
    return { left, top, right: left + box.width, bottom: top + box.height, middle: left + box.width / 2 };
}

// From the pointer's box to the middle of the target's nearer edge: down
// to a box below, up to one above, and over the top, in an arch, to one
// beside it on the same row (so that it crosses none of the row's boxes).
function pathBetween(from, to) {
    const startX = from.middle;
    const endX = to.middle;
    if (to.top >= from.bottom - 1 || to.bottom <= from.top + 1) {
        const below = to.top >= from.bottom - 1;
        const [startY, endY] = below ? [from.bottom, to.top] : [from.top, to.bottom];
        const bend = Math.max(24, Math.abs(endY - startY) / 2) * (below ? 1 : -1);
        return `M ${startX} ${startY} C ${startX} ${startY + bend}, ${endX} ${endY - bend}, ${endX} ${endY}`;
    }
    const top = Math.min(from.top, to.top);
    const rise = Math.min(14, 6 + Math.abs(endX - startX) / 40);
    return `M ${startX} ${from.top} C ${startX} ${top - rise}, ${endX} ${top - rise}, ${endX} ${to.top}`;
}

// Draws every arrow of the step drawn in `map`, and marks each box a
// pointer points at.
export function drawArrows(map) {
    map.querySelector(':scope > svg.trace-arrows')?.remove();
    for (const old of map.querySelectorAll('.pointed-at')) old.classList.remove('pointed-at');
    const origin = map.getBoundingClientRect();
    const svg = svgPart('svg', { class: 'trace-arrows', 'aria-hidden': 'true', focusable: 'false' });
    svg.setAttribute('width', String(map.scrollWidth));
    svg.setAttribute('height', String(map.scrollHeight));
    svg.append(arrowHead());
    for (const said of map.querySelectorAll('[data-points-to]')) {
        const target = map.querySelector(`[data-place="${CSS.escape(said.dataset.pointsTo)}"]`);
        const source = said.closest('.cell');
        if (target === null || source === null) continue;
        target.classList.add('pointed-at');
        const path = svgPart('path', {
            class: 'arrow-path',
            d: pathBetween(edges(source, origin), edges(target, origin)),
            'marker-end': 'url(#trace-arrowhead)',
        });
        path.dataset.from = source.dataset.place;
        path.dataset.to = said.dataset.pointsTo;
        svg.append(path);
    }
    map.append(svg);
}
