// One attempt at a time: each Run, Reset, link or experiment begins one,
// and a later one takes over, the run in progress ended and what the last
// one showed taken away. An attempt's run goes in a worker of its own
// (runner.js) and finishes in the run section (web/run_section/states.js).
// html[data-runs] counts the attempts that finished, whatever their end.

import { runFailure } from '../run/run_failure.js';
import { stepOfFragment } from '../run_section/step_fragment.js';
import { counted } from '../words/numbers.js';
import { compileProblem } from './compile_words.js';
import { runInWorker } from './runner.js';

const byId = (id) => document.getElementById(id);

// What a run the learner stopped says above its picture.
const STOPPED_BY_LEARNER = 'You stopped the program before it ended.';

// What the page says while a run goes on past its trace's cap.
const traceHeldWords = (steps) =>
    `Its trace is full at ${counted(steps)} steps, and it runs on: Stop ends it and opens its last step.`;

// A step past every run's last, which opens the last (traceStepIndex).
const LAST_STEP = Number.MAX_SAFE_INTEGER;

// `section`: the run section's controller; `editor`: the editor, whose
// marks each attempt takes away and whose current line a drawn run marks.
export function createAttempt({ section, editor }) {
    let current = 0; // the attempt under way, or the last one
    let stopRun = null; // ends the compile or run in progress
    let learnerStop = null; // ends the run in progress, its outcome still to come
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
    // A run the learner stopped opens at its last step, where it was.
    function draw({ run, trace, byLearner = false }, source) {
        const markLine = (line) => editor.markStep(editor.source() === source ? line : null);
        const failure = byLearner ? STOPPED_BY_LEARNER : runFailure(run);
        const step = byLearner ? LAST_STEP : linkedStep;
        section.traced({ output: run.stdout, failure, trace, source, run, byLearner }, markLine, step);
        drawnSource = source;
        linkedStep = null;
    }

    // `untraced`: why the run has no trace, in words, where it has none.
    function finish(outcome, source, untraced) {
        countFinished();
        if (outcome.kind === 'refused') section.refused(outcome.reason);
        else if (outcome.kind === 'failed') section.failed(outcome.message);
        else if (outcome.trace) draw(outcome, source);
        else if (outcome.byLearner) section.stopped(outcome.run.stdout);
        else section.untraced({ output: outcome.run.stdout, failure: runFailure(outcome.run) }, untraced);
    }

    return {
        // A new attempt, `what` it does said beside Run: its number.
        begin(what) {
            current += 1;
            stopRun?.();
            stopRun = null;
            learnerStop = null;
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
        // run printed so far stays, with the trace as far as it was handed
        // on, drawn when the run's outcome comes (run, below).
        stopByLearner() {
            const { state } = document.documentElement.dataset;
            if (state === 'running' && learnerStop !== null) {
                learnerStop();
                return;
            }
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
            const { outcome, stop, stopByLearner } = runInWorker(module, {
                tables,
                onOutput(stdout) {
                    if (id === current) section.printed(stdout);
                },
                onTraceHeld(steps) {
                    if (id === current) byId('run-state').textContent += ` ${traceHeldWords(steps)}`;
                },
            });
            stopRun = stop;
            learnerStop = stopByLearner;
            const result = await outcome;
            if (id !== current) return;
            stopRun = null;
            learnerStop = null;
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
