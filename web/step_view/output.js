// The program's output, as it printed it, up to the current step.
//
// A program may print half a million lines. They are shown in blocks of
// CHUNK lines, each a node of its own, so that a step redraws only the block
// that holds the current line: the engine then lays out a thousand lines,
// not the whole output again (over half a second a step for 500,000). No
// node a line, and none handed to one call: that would pass the engines'
// limit on a call's arguments.

const CHUNK = 1000;

// What each <pre> shows: the lines it was given (the same array at every
// step of one run), and its blocks, each { element, lines, current }: how
// many lines it holds, and whether the current one is among them.
const drawnOutputs = new WeakMap();

// Whether the <pre> still holds the blocks drawn into it, and nothing else
// (the site also writes its output as plain text while a program runs).
function intact(pre, view) {
    return (
        pre.childNodes.length === view.blocks.length &&
        view.blocks.every(({ element }, i) => pre.childNodes[i] === element)
    );
}

function drawBlock(lines, from, to, count, lastEnds) {
    const element = document.createElement('span');
    element.className = 'output-block';
    const current = to === count;
    const before = lines.slice(from, current ? to - 1 : to);
    element.textContent = before.length > 0 ? `${before.join('\n')}\n` : '';
    if (current) {
        const line = document.createElement('span');
        line.className = 'output-line current';
        line.textContent = lastEnds ? `${lines[count - 1]}\n` : lines[count - 1];
        element.append(line);
    }
    return { element, lines: to - from, current };
}

// Shows the first `count` of `lines` in `pre`, each with its line end, the
// last one marked as the current one; with `lastEnds` false, the last is a
// line still being written, shown without the end it does not have yet.
export function showOutput(pre, lines, count, lastEnds = true) {
    const total = Math.max(0, Math.min(count, lines.length));
    let view = drawnOutputs.get(pre);
    if (view === undefined || view.lines !== lines || !intact(pre, view)) {
        view = { lines, blocks: [] };
        drawnOutputs.set(pre, view);
        pre.replaceChildren();
    }
    // The blocks wanted: CHUNK lines each, the last one ending with the
    // current line. Those before the last that already hold their CHUNK
    // lines, none of them current, stay as they are.
    const wanted = Math.ceil(total / CHUNK);
    let kept = 0;
    while (
        kept < view.blocks.length &&
        kept < wanted - 1 &&
        view.blocks[kept].lines === CHUNK &&
        !view.blocks[kept].current
    ) {
        kept += 1;
    }
    for (const { element } of view.blocks.splice(kept)) element.remove();
    for (let k = kept; k < wanted; k++) {
        const block = drawBlock(lines, k * CHUNK, Math.min((k + 1) * CHUNK, total), total, lastEnds);
        view.blocks.push(block);
        pre.append(block.element);
    }
}
