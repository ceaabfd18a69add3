// How the compiler's message is laid out, read in the page (serialised,
// as tab.evaluate runs it), for both pages' cases: whether it is cut off.
// A message may wrap, or scroll with a scrollbar that shows; either way the
// pane must stand inside the window, and its first caret line (Clang's
// "^" under the column it marks) must be readable: under that column of the
// source line above it, and brought into view by scrolling the pane.
//
//   fits             the pane shows its lines whole, with no scrolling
//   scrollbar        the height, in px, of the room a horizontal scrollbar takes in it
//   inWindow         the pane stands inside the window's width
//   pageWidth        the document's width, which must be no wider than the window
//   caretAligned     the caret stands under the column it marks
//   caretInView      once the pane is scrolled to it, the caret shows in the pane
//   wordsInside      each line of the compiler's own words stands inside the pane,
//                    wrapped where it is long, never cut at its edge
//
// null where no message shows.
export function messageLayout() {
    const pre = document.getElementById('compiler-message');
    if (!pre?.checkVisibility()) return null;
    // The message's text, whether in one node or a node a line.
    const texts = [];
    const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
    while (walker.nextNode()) texts.push(walker.currentNode);
    if (texts.length === 0) return { error: 'the message has no text' };
    const nodeAt = (at) => {
        let left = at;
        for (const node of texts) {
            if (left < node.data.length) return [node, left];
            left -= node.data.length;
        }
        return [texts.at(-1), texts.at(-1).data.length];
    };
    const lines = texts
        .map((node) => node.data)
        .join('')
        .split('\n');
    const caretLine = lines.findIndex((line) => /^[\s|]*\^/.test(line));
    if (caretLine < 1) return { error: 'the message has no caret line' };
    const column = lines[caretLine].indexOf('^');
    const offset = lines.slice(0, caretLine).reduce((at, line) => at + line.length + 1, 0);
    const charRect = (at) => {
        const range = document.createRange();
        const [node, offset] = nodeAt(at);
        range.setStart(node, offset);
        range.setEnd(node, offset + 1);
        return range.getBoundingClientRect();
    };
    const marked = offset - lines[caretLine - 1].length - 1 + column;

    pre.scrollLeft = 0;
    const style = getComputedStyle(pre);
    const borders = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
    const box = pre.getBoundingClientRect();
    const caret = charRect(offset + column);
    const above = charRect(marked);

    // Scrolled to the caret: it must then show within the pane's own width.
    pre.scrollLeft = Math.max(0, caret.left - box.left - pre.clientWidth / 2);
    const scrolled = charRect(offset + column);
    const inner = { left: box.left + pre.clientLeft, right: box.left + pre.clientLeft + pre.clientWidth };
    pre.scrollLeft = 0;
    // Each line of the compiler's own words (`main.cpp:14:35: error: …`)
    // within the pane, wrapped where it is long, never cut at its edge.
    const wordRects = [...texts].flatMap((node) => {
        const range = document.createRange();
        range.selectNodeContents(node);
        return /^\S+:\d+:\d+: /.test(node.data) ? [...range.getClientRects()] : [];
    });
    pre.scrollLeft = Math.max(0, caret.left - box.left - pre.clientWidth / 2);
    const result = {
        fits: pre.scrollWidth <= pre.clientWidth,
        scrollbar: Math.round(pre.offsetHeight - pre.clientHeight - borders),
        inWindow: box.left >= 0 && box.right <= window.innerWidth,
        pageWidth: document.documentElement.scrollWidth,
        caretAligned: Math.abs(caret.left - above.left) < 1 && caret.top > above.top,
        caretInView: scrolled.left >= inner.left - 0.5 && scrolled.right <= inner.right + 0.5,
        wordsInside: wordRects.every((rect) => rect.right <= inner.right + 0.5),
    };
    pre.scrollLeft = 0;
    return result;
}

// The claim itself, for a page's `layout` at `width` px.
export function messageNotCutOff(assert, layout, width, where) {
    assert.notEqual(layout, null, `${where}: the compiler's message shows`);
    assert.equal(layout.error, undefined, `${where}: ${layout.error}`);
    assert.ok(layout.pageWidth <= width, `${where}: the page is ${layout.pageWidth} px wide`);
    assert.ok(layout.inWindow, `${where}: the message's pane stands inside the window`);
    assert.ok(
        layout.fits || layout.scrollbar >= 6,
        `${where}: the message fits, or scrolls with a scrollbar that shows (${layout.scrollbar} px of room)`,
    );
    assert.ok(layout.caretAligned, `${where}: the caret stands under the column it marks`);
    assert.ok(layout.caretInView, `${where}: scrolled to it, the caret line shows`);
    assert.ok(layout.wordsInside, `${where}: the compiler's own words wrap inside the pane, none cut at its edge`);
}
