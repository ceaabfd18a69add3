// A few lines of the source around the step's line, marked, drawn above
// the picture: on a narrow screen the source stands far above the run, and
// this keeps the line being run and the memory it leaves in view together.
// Where the source stands beside the run, the page's styles hide it.

// How many lines stand on each side of the marked one.
const AROUND = 2;

// Shows in `pre` the lines of `sourceLines` (the source's, from line 1)
// around `line`, each with its number, `line` marked.
export function showExcerpt(pre, sourceLines, line) {
    const first = Math.max(1, line - AROUND);
    const last = Math.min(sourceLines.length, line + AROUND);
    const width = String(last).length;
    const rows = [];
    for (let at = first; at <= last; at++) {
        const row = document.createElement('span');
        row.className = at === line ? 'excerpt-line current' : 'excerpt-line';
        row.textContent = `${String(at).padStart(width)}  ${sourceLines[at - 1]}\n`;
        rows.push(row);
    }
    pre.replaceChildren(...rows);
}
