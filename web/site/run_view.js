// The run's side of the page: what one attempt shows, read and drawn by
// the one-file page's own modules, and nothing of the attempt before it.
// The page's state (html[data-state]) says what stands there: 'drawn',
// 'failed', 'untraced' (a run with no trace to step through),
// 'not-compiled' or 'unavailable'; 'compiling' and 'running' while an
// attempt is under way.

import { DIAGNOSTICS_KEPT } from '../compile/limits.js';
import { runFailure } from '../run/run_failure.js';
import { createTraceView, runSectionParts, showTracePicture } from '../step_view/view.js';

const byId = (id) => document.getElementById(id);

// The Stop button shows only while a compile or a run is going; where it
// had the focus as it goes, Run takes it, so that the keyboard is not left
// on nothing. Idle, it keeps its place unseen (site.css), so that Reset and
// Copy link never move under a pointer as a run begins and ends.
export function setState(state) {
    document.documentElement.dataset.state = state;
    const stop = byId('stop');
    if (stop === null) return;
    const going = state === 'compiling' || state === 'running';
    if (!going && document.activeElement === stop) byId('run').focus();
    stop.classList.toggle('idle', !going);
}

// Nothing of the last run may stand as if it were the next one's.
export function clearRun() {
    byId('problem').hidden = true;
    byId('compiler').hidden = true;
    byId('compiler-message').textContent = '';
    cutNote().hidden = true;
    showTracePicture(false);
    byId('controls').hidden = true;
    byId('status').textContent = '';
    byId('output').textContent = '';
}

// Why there is no picture.
export function showProblem(message, state) {
    const problem = byId('problem');
    problem.textContent = message;
    problem.hidden = false;
    byId('controls').hidden = true;
    setState(state);
}

const count = (n) => n.toLocaleString('en');

function size(bytes) {
    if (bytes >= 1024 * 1024) return `${(bytes / (1024 * 1024)).toFixed(1)} MiB`;
    if (bytes >= 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
    return `${bytes} bytes`;
}

// The words under the compiler's message that say how it was cut: made
// here, beside the message, as the one-file page's markup has no place
// for them (its messages are the build's, never cut).
function cutNote() {
    let note = byId('compiler-cut');
    if (note === null) {
        note = document.createElement('p');
        note.id = 'compiler-cut';
        note.className = 'compiler-cut';
        note.hidden = true;
        byId('compiler-message').after(note);
    }
    return note;
}

const lines = (n) => `${count(n)} line${n === 1 ? '' : 's'}`;

// What was left out of the compiler's message (compile.js's
// diagnosticsCut), in words; '' where nothing was.
export function cutWords(cut) {
    if (!cut) return '';
    const marks = 'the editor marks only the lines named in what is shown.';
    const shown = `${lines(cut.shownLines)} (${size(cut.shownBytes)})`;
    if (cut.stopped) {
        return (
            `The compiler printed more than ${size(DIAGNOSTICS_KEPT)} of messages, so it was stopped there. ` +
            `Shown are the first ${shown} of the ${lines(cut.lines)} it had printed by then; the rest are left ` +
            `out, and ${marks}`
        );
    }
    const more = cut.lines - cut.shownLines;
    if (more === 0) {
        return (
            `The compiler's message is cut here. Shown are its first ${size(cut.shownBytes)} of ` +
            `${size(cut.bytes)}: the rest of its last line is left out, and ${marks}`
        );
    }
    return (
        `The compiler's message is cut here. Shown are the first ${shown} of ${lines(cut.lines)} ` +
        `(${size(cut.bytes)}): ${count(more)} more are left out, and ${marks}`
    );
}

// Clang's own words, exactly as it printed them, as far as the worker
// kept them and the page shows them (compile_limits.js); none, none shown.
// `cut`: how they were cut, or null.
export function showDiagnostics(text, cut = null) {
    byId('compiler').hidden = text === '' && !cut;
    byId('compiler-message').textContent = text;
    const note = cutNote();
    note.textContent = cutWords(cut);
    note.hidden = note.textContent === '';
}

const seconds = (ms) => `${Math.round(ms / 100) / 10} s`;

// Why a compile gave no module (compile.js's result, or
// compiler_client.js's for a compile it ended), in words.
export function compileProblem(result) {
    const none = 'so there is no run to show and no picture';
    if (result.stopped === 'time-limit') {
        return (
            `The compile was stopped after ${seconds(result.limitMs)} without ending, ${none}. Something in the ` +
            'program keeps the compiler at work, such as a deep recursion of templates or a constant expression ' +
            'worked out over and over: change it, and run it again.'
        );
    }
    if (result.stopped) return `You stopped the compile, ${none}. Run compiles the source again.`;
    if (result.diagnosticsCut?.stopped) {
        return `The compiler printed so much that it was stopped, ${none}: the first of its messages are below.`;
    }
    if (result.stackOverflow) {
        return (
            `The compiler ran out of its own stack on this program, ${none}. That is a limit of the compiler ` +
            'in this browser, not of your program: nesting this deep (templates within templates, expressions ' +
            'within expressions) needs more stack than the browser gives it. Try a smaller depth.'
        );
    }
    if (result.crashed) return `The compiler itself failed on this program, ${none}: its message is below.`;
    return (
        `The compiler refused the program, ${none}: its message is below, and the lines it names are marked ` +
        'in the editor.'
    );
}

// What a run stopped by the learner shows, beside what it printed.
export const STOPPED_RUN = 'You stopped the program before it ended. No picture is drawn from this run.';

// What the program printed so far, while it runs.
export function showPrinted(stdout) {
    byId('output').textContent = stdout;
}

// One run's outcome (runner.js) that carries no trace, in words: why it was
// not run, or, for a run, what went wrong with it, that it cannot be
// stepped and why (`untraced`, in words), and its output whole.
export function showUntracedOutcome(outcome, untraced) {
    if (outcome.kind === 'refused') {
        showProblem(`The program was not run: ${outcome.reason}.`, 'failed');
        return;
    }
    if (outcome.kind === 'failed') {
        showProblem(`The program could not be run here: ${outcome.message}.`, 'failed');
        return;
    }
    const failure = runFailure(outcome.run);
    showProblem(
        `${failure === '' ? '' : `${failure} `}This run cannot be stepped: ${untraced}. Its output is shown whole.`,
        failure === '' ? 'untraced' : 'failed',
    );
    showPrinted(outcome.run.stdout);
}

// A run that carries its trace, drawn step by step from the trace's
// `reader`; one that failed says so above its steps. `markLine(line)` marks
// the current line in the editor. Returns the trace's view
// (web/step_view/view.js).
export function showTracedOutcome(run, reader, source, markLine) {
    const problem = runFailure(run);
    byId('problem').textContent = problem;
    byId('problem').hidden = problem === '';
    const view = createTraceView(reader, { source, output: run.stdout }, runSectionParts(markLine));
    showTracePicture(true);
    byId('controls').hidden = false;
    setState(problem === '' ? 'drawn' : 'failed');
    return view;
}
