// The page: runs the chosen program's module, then shows its output, its
// source and the picture of its array, and lets the reader step through.
// The program is the lesson or one of its experiments. A run is stepped
// by its trace (web/step_view/view.js); one without a trace shows its
// output whole, and says why it cannot be stepped.

import { EXPERIMENTS, applyEdits } from '../lesson/experiments.js';
import { readFragment, writeFragment } from './fragment.js';
import { compileMessage, loadModule, programNames, traceTables } from '../run_section/programs.js';
import { showProgramChoice } from './program_choice.js';
import { runFailure } from '../run/run_failure.js';
import { runModule } from '../run/run_module.js';
import { runTraced } from '../trace/run.js';
import { deliverTrace } from '../run_section/trace_delivery.js';
import { showSource, highlightSourceLine } from '../run_section/source_view.js';
import { createStepper } from '../run_section/stepper.js';
import { createTraceView, runSectionParts, showTracePicture, traceStepIndex } from '../step_view/view.js';

const byId = (id) => document.getElementById(id);

const LESSON = {
    name: 'lesson',
    label: 'The lesson',
    edits: [],
    compiles: true,
    notice: 'The lesson as src/main.cpp holds it. Choose an experiment to run the same program with one thing changed.',
};

// The programs this page holds, the lesson first.
function availablePrograms() {
    const held = programNames();
    return [LESSON, ...EXPERIMENTS.filter(({ name }) => held.includes(name))];
}

function setState(state) {
    if (state === null) delete document.documentElement.dataset.state;
    else document.documentElement.dataset.state = state;
}

// Shows only what a run that went wrong leaves to see: its output and why
// it is not drawn. `state` is 'failed', 'untraced' for a run with no trace
// to step through, or 'not-compiled' for a program the compiler refused.
function showProblem(message, state = 'failed') {
    const problem = byId('problem');
    problem.textContent = message;
    problem.hidden = false;
    byId('controls').hidden = true;
    byId('status').textContent = '';
    setState(state);
}

function showCompilerMessage(message) {
    byId('compiler').hidden = message === null;
    byId('compiler-message').textContent = message ?? '';
}

// Runs the module `name`, traced where the page holds its trace's tables
// (the module was rewritten for the trace when the page was built):
// { run, trace }, trace null where it is not traced.
async function runProgram(name) {
    const bytes = await loadModule(name);
    if (bytes === null) throw new Error(`this page holds no module for ${name}`);
    const tables = traceTables(name);
    if (tables === null) return { run: await runModule(bytes, () => {}), trace: null };
    return runTraced({ ...tables, module: bytes });
}

function sourceOf(program, lessonSource) {
    return program.edits.length === 0 ? { source: lessonSource, changedLines: [] } : applyEdits(lessonSource, program);
}

function createPage() {
    const lessonSource = byId('program-source').textContent;
    const programs = availablePrograms();
    // The program shown, and its trace's view: null until its run is
    // drawn, and for a program that has none to step through (refused,
    // untraced, or still running), so that no step ever shows another's.
    let shown = { program: null, traceView: null };
    let runs = 0;

    const stepper = createStepper({
        back: byId('back'),
        step: byId('step'),
        lastStep: byId('last-step'),
        slider: byId('step-slider'),
        describe: (k) => shown.traceView?.describe(k) ?? '',
        onStep(k) {
            if (shown.traceView === null) return;
            history.replaceState(null, '', writeFragment({ program: shown.program.name, step: k + 1 }));
            shown.traceView.show(k);
        },
    });

    // A run with its trace: stepped by the trace, from the step a link
    // names (from 1), else the first. A run that failed says so, and its
    // steps up to where it stopped are still there to see.
    function showTraceRun(result, reader, source, step) {
        const problem = runFailure(result);
        byId('problem').textContent = problem;
        byId('problem').hidden = problem === '';
        const code = byId('program-source');
        shown.traceView = createTraceView(
            reader,
            { source, output: result.stdout },
            runSectionParts((line) => highlightSourceLine(code, line - 1)),
        );
        showTracePicture(true);
        byId('controls').hidden = false;
        stepper.reset(shown.traceView.count - 1, traceStepIndex(step, shown.traceView.count));
        setState(problem === '' ? 'drawn' : 'failed');
    }

    // Runs `name` and shows it at `step` (null: the whole output).
    async function open(name, step) {
        const program = programs.find((candidate) => candidate.name === name) ?? LESSON;
        const run = ++runs;
        setState(null);
        document.documentElement.dataset.program = program.name;
        select(program.name);
        const { source, changedLines } = sourceOf(program, lessonSource);
        showSource(byId('program-source'), source, changedLines);
        // Until this program's run is drawn, there is nothing to step.
        shown = { program, traceView: null };
        stepper.reset(0, 0);
        showTracePicture(false);
        byId('source-name').textContent =
            program === LESSON ? 'src/main.cpp' : `src/main.cpp, ${program.label.toLowerCase()}`;
        byId('notice').textContent = program.notice;
        byId('problem').hidden = true;
        byId('output').textContent = '';
        showCompilerMessage(null);
        history.replaceState(null, '', writeFragment({ program: program.name, step: null }));

        if (!program.compiles) {
            showCompilerMessage(compileMessage(program.name));
            showProblem(
                'The compiler refused this program, so there is no run to show and no picture: ' +
                    'its message is below.',
                'not-compiled',
            );
            return;
        }

        deliverTrace(null);
        let result;
        let trace;
        try {
            ({ run: result, trace } = await runProgram(program.name));
        } catch (error) {
            if (run === runs) showProblem(`The program could not be run here: ${error.message}.`);
            return;
        }
        if (run !== runs) return; // another program was chosen meanwhile
        const reader = deliverTrace(trace);
        if (reader !== null) {
            showTraceRun(result, reader, source, step);
            return;
        }
        // A module the page holds without its trace's tables: its run has
        // nothing to step by, and its output stands whole.
        const failure = runFailure(result);
        showProblem(
            `${failure === '' ? '' : `${failure} `}This run cannot be stepped: the page holds no trace of it, ` +
                'as its module was built without the trace. Its output is shown whole.',
            failure === '' ? 'untraced' : 'failed',
        );
        byId('output').textContent = result.stdout;
    }

    const select = showProgramChoice(byId('program-choice'), programs, (name) => open(name, null));

    window.addEventListener('resize', () => shown.traceView?.fit());

    // A link, or the reader, may change the fragment: show what it names.
    window.addEventListener('hashchange', () => {
        const { program, step } = readFragment(window.location.hash);
        if (program !== shown.program?.name) open(program, step);
        else if (shown.traceView !== null) stepper.go(traceStepIndex(step, shown.traceView.count));
    });

    return open;
}

async function main() {
    const open = createPage();
    const { program, step } = readFragment(window.location.hash);
    await open(program, step);
    performance.mark('array-demo-drawn');
}

// A fault in the page itself must show, too, not leave it blank.
main().catch((error) => showProblem(`The page failed: ${error.message}.`));
