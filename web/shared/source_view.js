// The program's source, one element per line, and the statement that
// printed a given line of output, found by the text it prints.

// The string literals of one line of C++, as the program would print them.
function literalsOf(sourceLine) {
    const literals = [];
    for (const match of sourceLine.matchAll(/"((?:[^"\\]|\\.)*)"/g)) {
        literals.push(match[1].replace(/\\n/g, '\n').replace(/\\(.)/g, '$1'));
    }
    return literals;
}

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

// The source line whose literal prints line `i` of `output` (an array of
// lines): the literal whose first line of text begins that output line. A
// blank line comes from the literal that starts with it, else from the end
// of the one before.
export function printingLine(sourceLines, output, i) {
    const printers = sourceLines.map(literalsOf);
    const find = (text, test) => printers.findIndex((literals) => literals.some((literal) => test(text, literal)));
    const begins = (text, literal) => {
        const first = literal.replace(/^\n+/, '').split('\n')[0];
        return first !== '' && text.startsWith(first);
    };

    if (output[i] !== '') return find(output[i], begins);
    const next = output.slice(i + 1).find((text) => text !== '');
    if (next !== undefined) {
        const after = find(next, begins);
        if (after >= 0 && printers[after].some((literal) => begins(next, literal) && literal.startsWith('\n'))) {
            return after;
        }
    }
    for (let j = i - 1; j >= 0; j--) {
        if (output[j] !== '') return find(output[j], begins);
    }
    return -1;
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
