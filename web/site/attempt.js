// One attempt at a time: each Run, Reset, link or experiment begins one,
// and a later one takes over, the run in progress ended and what the last
// one showed taken away. An attempt's run goes in a worker of its own
// (runner.js) and finishes in the run section (web/run_section/states.js).
// html[data-runs] counts the attempts that finished, whatever their end.
//
// A run is given the Input box's text (input_box.js). One that waits for
// more (web/run/standard_input.js) is drawn to the step where it waits,
// and the page asks for a line (input_wanted.js): the attempt then runs
// the same module again from its start, with the line added or the input
// ended, and the clock as the run before read it, and opens that step.

import { runFailure } from '../run/run_failure.js';
import { givenBytes } from '../run/standard_input.js';
import { stepOfFragment } from '../run_section/step_fragment.js';
import { inputSteps } from '../trace/input_steps.js';
import { counted } from '../words/numbers.js';
import { compileProblem } from './compile_words.js';
import { createInputWanted } from './input_wanted.js';
import { runInWorker } from './runner.js';

const byId = (id) => document.getElementById(id);

// What a run the learner stopped says above its picture.
const STOPPED_BY_LEARNER = 'You stopped the program before it ended.';

// What the page says while a run goes on past its trace's cap.
const traceHeldWords = (steps) =>
    `Its trace is full at ${counted(steps)} steps, and it runs on: Stop ends it and opens its last step.`;

// A step past every run's last, which opens the last (traceStepIndex).
const LAST_STEP = Number.MAX_SAFE_INTEGER;

// A run that waits for input has not failed: it ended at that read; and
// one the learner stopped says so.
function failureOf(outcome) {
    if (outcome.byLearner) return STOPPED_BY_LEARNER;
    return outcome.input?.waits ? '' : runFailure(outcome.run);
}

// What the run section shows of a run without a trace.
const untracedRun = ({ run, ...outcome }) => ({
    output: run.stdout,
    beside: run,
    failure: failureOf({ run, ...outcome }),
});

// What input_box.js shows of a drawn run's input, step by step: the
// trace's steps, the input it was `given` as bytes, and its source's lines.
const inputOfRun = ({ trace, input }, source, given) => ({
    steps: inputSteps(trace),
    bytes: givenBytes(given.text, given.ended),
    lines: source.split('\n'),
    waits: input?.waits ?? false,
});

// One more attempt finished, whatever its end: html[data-runs] counts them.
function countFinished() {
    const root = document.documentElement;
    root.dataset.runs = String(Number(root.dataset.runs ?? 0) + 1);
}

// Where a run waits for input: the program to run again, the clock as it
// read it, the step where it waits and its line (null where the trace
// cannot tell); else null.
function waitingOf(result, program) {
    if (result.kind !== 'finished' || !result.input?.waits) return null;
    const steps = result.trace === null ? null : inputSteps(result.trace);
    const known = steps !== null && steps.count > 0 && !steps.capped;
    const line = known ? steps.lineAt(steps.count - 1) : null;
    return { program, clock: result.input.clock, step: steps?.count ?? null, line };
}

// The run section shown an attempt's outcome: `draw(outcome)` draws one
// with a trace; `untraced`, why one has none, in words.
function showOutcome(section, outcome, untraced, draw) {
    if (outcome.kind === 'refused') section.refused(outcome.reason);
    else if (outcome.kind === 'failed') section.failed(outcome.message);
    else if (outcome.trace) draw(outcome);
    else if (outcome.byLearner) section.stopped(outcome.run.stdout);
    else section.untraced(untracedRun(outcome), untraced);
}

// `section`: the run section's controller; `editor`: the editor, whose
// marks each attempt takes away and whose current line a drawn run marks;
// `input`: the Input box (input_box.js).
export function createAttempt({ section, editor, input }) {
    let current = 0; // the attempt under way, or the last one
    let stopRun = null; // ends the compile or run in progress
    let learnerStop = null; // ends the run in progress, its outcome still to come
    let drawnSource = null; // the source of the drawn run, or null
    // The step the page's link names, for the first run with a trace that
    // it shows; a run after that opens at its first step.
    let linkedStep = stepOfFragment(window.location.hash);
    // The program of the attempt that waits for input, to run again; or null.
    let waiting = null;
    const wanted = createInputWanted({
        onLine: (line) => again(() => input.addLine(line)),
        onEnd: () => again(() => input.end()),
    });

    // Ends the compile or run in progress, if any, its outcome not heard.
    function endRun() {
        stopRun?.();
        stopRun = null;
        learnerStop = null;
    }

    // A run with its trace, drawn; its line is marked in the editor while
    // the editor still holds the source that ran, and what it read of
    // `given` (its input) shown.
    function draw(outcome, source, given) {
        const { run, trace, byLearner = false } = outcome;
        const read = inputOfRun(outcome, source, given);
        const markLine = (line, k) => {
            editor.markStep(editor.source() === source ? line : null);
            input.showStep(read, k);
        };
        // A run the learner stopped opens at its last step, where it was;
        // one that waits, where it waits, unless a link names a step.
        const step = byLearner ? LAST_STEP : (linkedStep ?? (read.waits ? read.steps.count : null));
        const failure = failureOf(outcome);
        section.traced({ output: run.stdout, beside: run, failure, trace, source, run, byLearner }, markLine, step);
        drawnSource = source;
        linkedStep = null;
    }

    // Runs `program` ({ module, tables, untraced, source, said }; its
    // module kept whole, each run given a copy) for attempt `id`, with
    // the Input box's input and `clock`, the readings of the run before.
    async function runOnce(program, id, clock) {
        const { tables, untraced, source, said } = program;
        const given = input.value();
        section.waiting('running');
        const { outcome, stop, stopByLearner } = runInWorker(program.module.slice(0), {
            tables,
            input: { ...given, clock },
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
        countFinished();
        showOutcome(section, result, why, (traced) => draw(traced, source, given));
        waiting = waitingOf(result, program);
        if (waiting === null) wanted.hide(byId('step'));
        else wanted.show(waiting.line);
    }

    // The waiting program run again, from its start, with its input as
    // `change()` leaves the box, at the step where it waited: whether it
    // is (not while it runs again already).
    function again(change) {
        if (waiting === null) return false;
        change();
        const { program, clock, step } = waiting;
        current += 1;
        endRun();
        waiting = null;
        drawnSource = null;
        section.clear();
        input.clearRead();
        linkedStep = step;
        runOnce(program, current, clock).catch((error) => section.problem(`The page failed: ${error.message}.`));
        return true;
    }

    return {
        // A new attempt, `what` it does said beside Run: its number.
        begin(what) {
            current += 1;
            endRun();
            drawnSource = null;
            waiting = null;
            wanted.hide();
            section.clear();
            input.clearRead();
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
        // on, drawn when the run's outcome comes (runOnce, above).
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
            waiting = null;
            wanted.hide();
            countFinished();
            byId('run-state').textContent = '';
            if (state === 'compiling') section.notCompiled(compileProblem({ stopped: 'stopped' }));
            else section.stopped();
        },

        // Runs `module` (an ArrayBuffer) built from `source`, traced by
        // `tables` (its trace's tables, or null, `untraced` then saying
        // why), for attempt `id`; `said`, beside Run, once it has run.
        run({ module, tables, untraced }, source, id, said) {
            return runOnce({ module, tables, untraced, source, said }, id, []);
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
