// The program's source, one element per line, and the line the current
// step is on.

// Shows `source` in `code`, one span per line, the lines numbered in
// `changed` (from 1) marked as changed; returns the lines.
export function showSource(code, source, changed = []) {
    const lines = source.replace(/\n$/, '').split('\n');
    code.replaceChildren();
    // One line at a time: a call takes no more than so many arguments.
    lines.forEach((text, i) => {
        const span = document.createElement('span');
        span.className = changed.includes(i + 1) ? 'source-line changed' : 'source-line';
        if (changed.includes(i + 1)) {
            const said = document.createElement('span');
            said.className = 'visually-hidden';
            said.textContent = 'Changed: ';
            span.append(said);
        }
        span.append(`${text}\n`);
        code.append(span);
    });
    return lines;
}

// Marks source line `index` (or none, for -1) as the current one, and
// scrolls the source, not the page, to bring it into view.
export function highlightSourceLine(code, index) {
    [...code.children].forEach((span, j) => span.classList.toggle('current', j === index));
    const current = code.children[index];
    const pane = code.parentElement;
    if (!current) return;
    const top = current.offsetTop; // from the top of the pane, which is positioned
    if (top < pane.scrollTop || top + current.offsetHeight > pane.scrollTop + pane.clientHeight) {
        pane.scrollTop = top - pane.clientHeight / 2;
    }
}
