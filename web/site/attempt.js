// One attempt at a time: each Run, Reset, link or experiment begins one,
// and a later one takes over, the run in progress ended and what the last
// one showed taken away. An attempt's run goes in a worker of its own
// (runner.js) and finishes in the run section (web/run_section/states.js).
// html[data-runs] counts the attempts that finished, whatever their end.

import { runFailure } from '../run/run_failure.js';
import { stepOfFragment } from '../run_section/step_fragment.js';
import { compileProblem } from './compile_words.js';
import { runInWorker } from './runner.js';

const byId = (id) => document.getElementById(id);

// `section`: the run section's controller; `editor`: the editor, whose
// marks each attempt takes away and whose current line a drawn run marks.
export function createAttempt({ section, editor }) {
    let current = 0; // the attempt under way, or the last one
    let stopRun = null; // ends the compile or run in progress
    let finishedCount = 0;
    let drawnSource = null; // the source of the drawn run, or null
    // The step the page's link names, for the first run with a trace that
    // it shows; a run after that opens at its first step.
    let linkedStep = stepOfFragment(window.location.hash);

    function countFinished() {
        finishedCount += 1;
        document.documentElement.dataset.runs = String(finishedCount);
    }

    // A run with its trace, drawn; its line is marked in the editor while
    // the editor still holds the source that ran.
    function draw({ run, trace }, source) {
        const markLine = (line) => editor.markStep(editor.source() === source ? line : null);
        section.traced(
            { output: run.stdout, beside: run, failure: runFailure(run), trace, source },
            markLine,
            linkedStep,
        );
        drawnSource = source;
        linkedStep = null;
    }

    // `untraced`: why the run has no trace, in words, where it has none.
    function finish(outcome, source, untraced) {
        countFinished();
        if (outcome.kind === 'refused') section.refused(outcome.reason);
        else if (outcome.kind === 'failed') section.failed(outcome.message);
        else if (outcome.trace) draw(outcome, source);
        else {
            const { run } = outcome;
            section.untraced({ output: run.stdout, beside: run, failure: runFailure(run) }, untraced);
        }
    }

    return {
        // A new attempt, `what` it does said beside Run: its number.
        begin(what) {
            current += 1;
            stopRun?.();
            stopRun = null;
            drawnSource = null;
            section.clear();
            editor.markErrors([]);
            editor.markStep(null);
            byId('edited').textContent = '';
            byId('run-state').textContent = what;
            return current;
        },

        // Whether attempt `id` is still the one under way.
        isCurrent: (id) => id === current,

        // `stop()` ends what attempt is doing now (a compile), or null: it is done.
        going(stop) {
            stopRun = stop;
        },

        // An attempt that ended before it ran, its problem shown.
        countFinished,

        // Stop, while a compile or a run is going: it ends, and what the
        // run printed so far stays.
        stopByLearner() {
            const { state } = document.documentElement.dataset;
            if (stopRun === null || !['compiling', 'running'].includes(state)) return;
            current += 1;
            stopRun();
            stopRun = null;
            countFinished();
            byId('run-state').textContent = '';
            if (state === 'compiling') section.notCompiled(compileProblem({ stopped: 'stopped' }));
            else section.stopped();
        },

        // Runs `module` (an ArrayBuffer) built from `source`, traced by
        // `tables` (its trace's tables, or null, `untraced` then saying
        // why), for attempt `id`; `said`, beside Run, once it has run.
        async run({ module, tables, untraced }, source, id, said) {
            section.waiting('running');
            const { outcome, stop } = runInWorker(module, {
                tables,
                onOutput(stdout) {
                    if (id === current) section.printed(stdout);
                },
            });
            stopRun = stop;
            const result = await outcome;
            if (id !== current) return;
            stopRun = null;
            byId('run-state').textContent = ['finished', 'stopped'].includes(result.kind) ? said : '';
            // A traced run stopped from outside takes its trace with it,
            // unless a cap had handed it on already.
            const why = tables === null ? untraced : 'it was stopped from outside before its trace could be handed on';
            finish(result, source, why);
        },

        // A link's step, for the next run drawn (null: its first).
        openAt(step) {
            linkedStep = step;
        },

        // The source of the drawn run, or null while none is drawn.
        get drawnSource() {
            return drawnSource;
        },
    };
}
