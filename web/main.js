// The page: runs the program's module once, then shows its output, its
// source and the picture of its array, and lets the reader step through.

import { LessonProblem, readLesson } from './lesson.js';
import { watchArrayBytes } from './array_bytes.js';
import { runModule } from './run_module.js';
import { showSource, printingLine, highlightSourceLine } from './source_view.js';
import { drawPicture, highlightElement } from './picture.js';
import { showOutput } from './output_view.js';
import { startStepper } from './stepper.js';

const byId = (id) => document.getElementById(id);

function moduleBytes() {
    const text = byId('program-module').textContent.trim();
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

// What went wrong with a run, in words, or '' when it went as it should.
function runFailure(run) {
    if (run.trap !== null) return `The program stopped abnormally (a WebAssembly trap: ${run.trap}).`;
    if (run.exitCode !== 0) return `The program ended with exit status ${run.exitCode}, not 0.`;
    if (run.stderr !== '') return `The program wrote to standard error: ${run.stderr.trim()}`;
    return '';
}

function showProblem(message) {
    const problem = byId('problem');
    problem.textContent = `${message} No picture is drawn from this run.`;
    problem.hidden = false;
    byId('picture').hidden = true;
    byId('controls').hidden = true;
    document.documentElement.dataset.state = 'failed';
}

// The text of line k, the statement that printed it and the box it is about.
function showStep(k, lines, sourceLines) {
    const outputLines = lines.map((line) => line.text);
    showOutput(byId('output'), outputLines, k);
    const line = lines[k - 1];
    highlightSourceLine(byId('program-source'), line ? printingLine(sourceLines, outputLines, k - 1) : -1);
    highlightElement(byId('elements'), line ? line.index : null, line ? line.listing : null);
    byId('status').textContent = line
        ? `Line ${k} of ${lines.length}: ${line.text === '' ? '(a blank line)' : line.text}`
        : `Line 0 of ${lines.length}: nothing printed yet.`;
}

// The run read as the lesson, with the array's bytes; or what is wrong
// with it, in words.
function readRun(run, bytes) {
    const failure = runFailure(run);
    if (failure !== '') return { problem: failure };
    let lesson;
    try {
        lesson = readLesson(run.stdout);
    } catch (error) {
        if (!(error instanceof LessonProblem)) throw error;
        return { problem: `The output does not read as the lesson: ${error.message}.` };
    }
    if (bytes === null) return { problem: 'The array\'s bytes could not be read from the module\'s memory.' };
    return { lesson, problem: '' };
}

async function main() {
    const sourceLines = showSource(byId('program-source'), byId('program-source').textContent);
    const watch = watchArrayBytes();
    let run;
    try {
        run = await runModule(moduleBytes(), watch.onOutput);
    } catch (error) {
        showProblem(`The program could not be run here: ${error.message}.`);
        return;
    }

    const { lesson, problem } = readRun(run, watch.bytes());
    if (problem !== '') {
        showProblem(problem);
        byId('output').textContent = run.stdout;
        return;
    }

    drawPicture(byId('elements'), lesson, watch.bytes());
    byId('picture').hidden = false;
    startStepper({
        last: lesson.lines.length,
        show: (k) => showStep(k, lesson.lines, sourceLines),
        back: byId('back'),
        step: byId('step'),
        showAll: byId('show-all'),
    });
    document.documentElement.dataset.state = 'drawn';
    performance.mark('array-demo-drawn');
}

// A fault in the page itself must show, too, not leave it blank.
main().catch((error) => showProblem(`The page failed: ${error.message}.`));
