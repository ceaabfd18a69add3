// The output's box scrolls within its own height (page.css): at each step,
// its newest line, the one marked, is scrolled into view within the box,
// and the page itself is left where the learner has it.

// Scrolls `pre` so that its marked line (output.js's .output-line.current)
// stands within its box; where there is none, to its end.
export function keepNewestInView(pre) {
    const line = pre.querySelector('.output-line.current');
    if (line === null) {
        pre.scrollTop = pre.scrollHeight;
        return;
    }
    const box = pre.getBoundingClientRect();
    const top = box.top + pre.clientTop;
    const bottom = top + pre.clientHeight;
    const at = line.getBoundingClientRect();
    if (at.bottom > bottom) pre.scrollTop += at.bottom - bottom;
    else if (at.top < top) pre.scrollTop -= top - at.top;
}
