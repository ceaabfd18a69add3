// The run's side of the page: what one attempt shows, read and drawn by
// the one-file page's own modules, and nothing of the attempt before it.
// The page's state (html[data-state]) says what stands there: 'drawn',
// 'failed', 'not-compiled' or 'unavailable'; 'compiling' and 'running'
// while an attempt is under way.

import { drawPicture, fitPicture } from '../shared/picture.js';
import { readRun } from '../shared/read_run.js';

const byId = (id) => document.getElementById(id);

export function setState(state) {
    document.documentElement.dataset.state = state;
}

// Nothing of the last run may stand as if it were the next one's.
export function clearRun() {
    byId('problem').hidden = true;
    byId('compiler').hidden = true;
    byId('compiler-message').textContent = '';
    byId('picture').hidden = true;
    byId('memory-map').replaceChildren();
    byId('controls').hidden = true;
    byId('status').textContent = '';
    byId('output').textContent = '';
}

// Why there is no picture.
export function showProblem(message, state) {
    const problem = byId('problem');
    problem.textContent = message;
    problem.hidden = false;
    byId('picture').hidden = true;
    byId('controls').hidden = true;
    setState(state);
}

// Clang's own words, exactly as it printed them; none, none shown.
export function showDiagnostics(text) {
    byId('compiler').hidden = text === '';
    byId('compiler-message').textContent = text;
}

// What the program printed so far, while it runs.
export function showPrinted(stdout) {
    byId('output').textContent = stdout;
}

// One run's outcome (runner.js), judged by read_run.js as on the one-file
// page: the picture drawn from its output and memory, or, in words, why
// not. Returns what was read as the lesson, or null where nothing is drawn.
export function showOutcome(outcome) {
    if (outcome.kind === 'refused') {
        showProblem(`The program was not run: ${outcome.reason}.`, 'failed');
        return null;
    }
    if (outcome.kind === 'failed') {
        showProblem(`The program could not be run here: ${outcome.message}.`, 'failed');
        return null;
    }
    const { lesson, past, problem } = readRun(outcome.run, outcome.memory ?? null);
    if (problem !== '') {
        showProblem(`${problem} No picture is drawn from this run.`, 'failed');
        showPrinted(outcome.run.stdout);
        return null;
    }
    drawPicture(byId('memory-map'), lesson, outcome.memory, past);
    byId('picture').hidden = false;
    byId('controls').hidden = false;
    fitPicture(byId('memory-map'));
    setState('drawn');
    return lesson;
}

export function fitShownPicture() {
    fitPicture(byId('memory-map'));
}
