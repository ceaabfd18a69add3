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
//
// null where no message shows.
export function messageLayout() {
    const pre = document.getElementById('compiler-message');
    if (!pre?.checkVisibility()) return null;
    const text = pre.firstChild;
    if (text === null || text.nodeType !== Node.TEXT_NODE) return { error: 'the message is not one text' };
    const lines = text.data.split('\n');
    const caretLine = lines.findIndex((line) => /^[\s|]*\^/.test(line));
    if (caretLine < 1) return { error: 'the message has no caret line' };
    const column = lines[caretLine].indexOf('^');
    const offset = lines.slice(0, caretLine).reduce((at, line) => at + line.length + 1, 0);
    const charRect = (at) => {
        const range = document.createRange();
        range.setStart(text, at);
        range.setEnd(text, at + 1);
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
    const result = {
        fits: pre.scrollWidth <= pre.clientWidth,
        scrollbar: Math.round(pre.offsetHeight - pre.clientHeight - borders),
        inWindow: box.left >= 0 && box.right <= window.innerWidth,
        pageWidth: document.documentElement.scrollWidth,
        caretAligned: Math.abs(caret.left - above.left) < 1 && caret.top > above.top,
        caretInView: scrolled.left >= inner.left - 0.5 && scrolled.right <= inner.right + 0.5,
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
}
