// The run section's states, the one controller of them for both pages: what
// one attempt shows, and nothing of the attempt before it. The page's state
// (html[data-state]) says what stands there: 'drawn' (a run stepped by its
// trace), 'failed' (a run that went wrong, or could not be had),
// 'untraced' (a run with no trace to step through, its output whole),
// 'not-compiled' or 'unavailable'; while an attempt is under way, the site
// says 'compiling' or 'running', and the one-file page nothing.
//
// The drawn run is stepped by the section's stepper (stepper.js), from the
// step the address names (step_fragment.js), and each step it moves to is
// written back into the address.

import { createTraceView, runSectionParts, showTracePicture, traceStepIndex } from '../step_view/view.js';
import { showBesideOutput } from './beside_output.js';
import { createStepper } from './stepper.js';
import { withStep } from './step_fragment.js';
import { showMessageLines } from './message_lines.js';
import { runEnding } from './run_ending.js';
import { deliverTrace } from './trace_delivery.js';

const byId = (id) => document.getElementById(id);

// The Stop button (the site's; the one-file page has none) shows only while
// a compile or a run is going; where it had the focus as it goes, Run
// takes it, so that the keyboard is not left on nothing. Idle, it keeps its
// place unseen (site.css), so that Reset and Copy link never move under a
// pointer as a run begins and ends. `state` null: none is said.
export function setState(state) {
    if (state === null) delete document.documentElement.dataset.state;
    else document.documentElement.dataset.state = state;
    const stop = byId('stop');
    if (stop === null) return;
    const going = state === 'compiling' || state === 'running';
    if (!going && document.activeElement === stop) byId('run').focus();
    stop.classList.toggle('idle', !going);
}

// Why there is no picture, in the state `state`.
export function showProblem(message, state) {
    const problem = byId('problem');
    problem.textContent = message;
    problem.hidden = false;
    byId('controls').hidden = true;
    byId('status').textContent = '';
    setState(state);
}

// A fault in the page itself, which must show too, not leave it as it was.
export const showPageFailed = (error) => showProblem(`The page failed: ${error.message}.`, 'failed');

// The words under the compiler's message (the site's, on how it was cut):
// made beside the message the first time there are any, as the one-file
// page's markup has no place for them (its messages are the build's,
// never cut).
function noteUnderMessage(create) {
    const note = byId('compiler-cut');
    if (note !== null || !create) return note;
    const made = document.createElement('p');
    made.id = 'compiler-cut';
    made.className = 'compiler-cut';
    made.hidden = true;
    byId('compiler-message').after(made);
    return made;
}

// The compiler's message, exactly as it printed it, and `note` under it;
// with neither, the compiler's part is hidden.
function showCompilerMessage(text, note) {
    byId('compiler').hidden = text === '' && note === '';
    showMessageLines(byId('compiler-message'), text);
    const under = noteUnderMessage(note !== '');
    if (under === null) return;
    under.textContent = note;
    under.hidden = note === '';
}

// Nothing of the last attempt may stand as if it were the next one's.
function clearMarkup() {
    byId('problem').hidden = true;
    showCompilerMessage('', '');
    showTracePicture(false);
    byId('controls').hidden = true;
    byId('status').textContent = '';
    byId('step-text').replaceChildren();
    byId('output').textContent = '';
    showBesideOutput();
}

// Why a run whose trace holds no step cannot be stepped: none of the
// statements it ran stand in the learner's own lines of main.cpp.
const NO_STEPS =
    "the program ran no statement of its own source (its code stands under another file's name, by #line, " +
    'or all of it in headers), so its trace holds no step';

// A recorded run's view (web/step_view/view.js), read through the trace's
// `reader` (trace_delivery.js gives it) and drawn in the run section's own
// elements: the one place either page makes one.
const traceViewOf = (reader, { source, output, ending, views }, markLine) =>
    createTraceView(reader, { source, output, ending, views }, runSectionParts(markLine));

// The page's run section, stepper and all. Its states, each called as an
// attempt reaches it, are below. `views`: the library's types drawn by
// what they hold (web/step_view/library_views.js), which the site hands in.
export function createRunSection({ views = null } = {}) {
    let view = null; // the drawn run's trace view; null until one is drawn

    const stepper = createStepper({
        back: byId('back'),
        step: byId('step'),
        lastStep: byId('last-step'),
        slider: byId('step-slider'),
        describe: (k) => view?.describe(k) ?? '',
        onStep(k) {
            if (view === null) return;
            history.replaceState(null, '', withStep(window.location.hash, k + 1));
            view.show(k);
        },
    });
    window.addEventListener('resize', () => view?.fit());

    return {
        // A new attempt: what the last one showed is taken away, its trace
        // with it, and there is nothing to step until this one is drawn.
        clear() {
            view = null;
            deliverTrace(null);
            stepper.reset(0, 0);
            clearMarkup();
        },

        // Under way: 'compiling' or 'running' (the site), or null.
        waiting(state) {
            setState(state);
        },

        // What the program printed so far, while it runs, or whole.
        // Its newest line stays in view in the output's box.
        printed(stdout) {
            const output = byId('output');
            output.textContent = stdout;
            output.scrollTop = output.scrollHeight;
        },

        // The compiler's message, and words on how it was cut ('' for none).
        compilerSaid(text, cutWords = '') {
            showCompilerMessage(text, cutWords);
        },

        // A run with its trace, stepped by it from `step` (from 1, as a link
        // names it; null: the first). A run that went wrong says so
        // (`failure`, run_failure.js's words; '' for none), and its steps up
        // to where it stopped are still there to see. `beside`: the run's
        // stderr, files and refused paths (run_result.js's), shown under
        // the output; `run` (run_result.js's) and `byLearner`, whether
        // Stop ended it, say how it ended, for the note on a cap of its
        // trace. `markLine(line)` marks the current line (from 1) in the
        // source.
        traced({ trace, source, output, beside, failure, run = null, byLearner = false }, markLine, step) {
            const reader = deliverTrace(trace);
            if (reader.count === 0) {
                this.untraced({ output, beside, failure }, NO_STEPS);
                return;
            }
            showBesideOutput(beside);
            byId('problem').textContent = failure;
            byId('problem').hidden = failure === '';
            view = traceViewOf(reader, { source, output, ending: runEnding(run, byLearner), views }, markLine);
            showTracePicture(true);
            byId('controls').hidden = false;
            stepper.reset(view.count - 1, traceStepIndex(step, view.count));
            setState(failure === '' ? 'drawn' : 'failed');
        },

        // A run without a trace: what went wrong with it, if anything, that
        // it cannot be stepped and why (`why`, in words), and its output whole,
        // with what `beside` holds under it as for a traced run.
        untraced({ output, beside, failure }, why) {
            showBesideOutput(beside);
            showProblem(
                `${failure === '' ? '' : `${failure} `}This run cannot be stepped: ${why}. Its output is shown whole.`,
                failure === '' ? 'untraced' : 'failed',
            );
            byId('output').textContent = output;
        },

        // A module that was not run: `reason`, in words.
        refused(reason) {
            showProblem(`The program was not run: ${reason}.`, 'failed');
        },

        // A run that could not be had here: `message`, in words.
        failed(message) {
            showProblem(`The program could not be run here: ${message}.`, 'failed');
        },

        // A run the learner stopped before any of its steps was handed on
        // (they are, a tenth of a second's at a time, as it runs), beside
        // `output`, what it printed.
        stopped(output) {
            showProblem(
                'You stopped the program before it ended, and before any of its steps was handed on, so no ' +
                    'picture is drawn from this run.',
                'failed',
            );
            byId('output').textContent = output;
        },

        // No module: `words` say why (the compiler's message is beside them).
        notCompiled(words) {
            showProblem(words, 'not-compiled');
        },

        // Brings why there is no run, and the compiler's message, into view,
        // as much of them as the window holds, for a learner whose eyes are
        // on the editor: the page scrolls only where they are out of view.
        showWhy() {
            const first = byId('problem');
            const last = byId('compiler').hidden ? first : byId('compiler');
            const top = first.getBoundingClientRect().top;
            const bottom = last.getBoundingClientRect().bottom;
            if (top >= 0 && bottom <= window.innerHeight) return;
            const margin = 8; // px: a little room either side
            const fits = bottom - top + 2 * margin <= window.innerHeight;
            window.scrollBy(0, fits && top >= 0 ? bottom + margin - window.innerHeight : top - margin);
        },

        // No compiler: `words` say so.
        unavailable(words) {
            showProblem(words, 'unavailable');
        },

        // Why the attempt could not go on, in the state 'failed'.
        problem(words) {
            showProblem(words, 'failed');
        },

        // The step a link names (from 1; null: the first), in the drawn run.
        goTo(step) {
            if (view !== null) stepper.go(traceStepIndex(step, view.count));
        },
    };
}
