// One step through a drawn run: the output up to line k, the box that line
// is about, and the line in words.

import { showOutput } from './output_view.js';
import { highlightLine } from './picture.js';

// Shows step k of `lesson` (read_run.js) in the output's <pre>, the
// picture's map and the status line. Returns the output's lines, for
// finding the statement that printed line k.
export function showStep(k, lesson, { output, map, status }) {
    const outputLines = lesson.lines.map((line) => line.text);
    showOutput(output, outputLines, k);
    const line = lesson.lines[k - 1];
    highlightLine(map, line, lesson.step);
    status.textContent = line
        ? `Line ${k} of ${lesson.lines.length}: ${line.text === '' ? '(a blank line)' : line.text}`
        : `Line 0 of ${lesson.lines.length}: nothing printed yet.`;
    return outputLines;
}
