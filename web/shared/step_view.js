// One step through a drawn run: the output up to line k, the box that line
// is about, and the line in words.

import { showOutput } from './output_view.js';
import { highlightLine } from './picture.js';

// Each run's lines of output, as text: made once a run, and the same array
// at every step, which output_view.js draws only the changes of.
const texts = new WeakMap();

function outputLinesOf(lesson) {
    if (!texts.has(lesson))
        texts.set(
            lesson,
            lesson.lines.map((line) => line.text),
        );
    return texts.get(lesson);
}

// Shows step k of `lesson` (read_run.js) in the output's <pre>, the
// picture's map and the status line. Returns the output's lines, for
// finding the statement that printed line k.
export function showStep(k, lesson, { output, map, status }) {
    const outputLines = outputLinesOf(lesson);
    showOutput(output, outputLines, k);
    const line = lesson.lines[k - 1];
    highlightLine(map, line, lesson.step);
    status.textContent = line
        ? `Line ${k} of ${lesson.lines.length}: ${line.text === '' ? '(a blank line)' : line.text}`
        : `Line 0 of ${lesson.lines.length}: nothing printed yet.`;
    return outputLines;
}
