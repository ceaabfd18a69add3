// The page: runs the chosen program's module, then shows its output, its
// source and the picture of its array, and lets the reader step through.
// The program is the lesson or one of its experiments.

import { EXPERIMENTS, applyEdits } from '../common/experiments.js';
import { readFragment, writeFragment } from './fragment.js';
import { compileMessage, loadModule, programNames, traceTables } from '../shared/modules.js';
import { showProgramChoice } from './program_choice.js';
import { readRun } from '../shared/read_run.js';
import { runModule } from '../common/run_module.js';
import { runTraced } from '../common/trace_run.js';
import { deliverTrace } from '../shared/trace_delivery.js';
import { watchArrayBytes } from '../common/array_bytes.js';
import { showSource, printingLine, highlightSourceLine } from '../shared/source_view.js';
import { drawPicture, fitPicture } from '../shared/picture.js';
import { showStep } from '../shared/step_view.js';
import { createStepper } from '../shared/stepper.js';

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
// it is not drawn. `state` is 'failed', or 'not-compiled' for a program the
// compiler refused.
function showProblem(message, state = 'failed') {
    const problem = byId('problem');
    problem.textContent = message;
    problem.hidden = false;
    byId('picture').hidden = true;
    byId('controls').hidden = true;
    byId('status').textContent = '';
    setState(state);
}

function showCompilerMessage(message) {
    byId('compiler').hidden = message === null;
    byId('compiler-message').textContent = message ?? '';
}

// The text of line k, the statement that printed it and the box it is about.
function showStepWithSource(k, lesson, sourceLines) {
    const outputLines = showStep(k, lesson, {
        output: byId('output'),
        map: byId('memory-map'),
        status: byId('status'),
    });
    highlightSourceLine(byId('program-source'), k > 0 ? printingLine(sourceLines, outputLines, k - 1) : -1);
}

// Runs the module `name`, traced where the page holds its trace's tables
// (the module was rewritten for the trace when the page was built):
// { run, trace }, trace null where it is not traced.
async function runProgram(name, onOutput) {
    const bytes = await loadModule(name);
    if (bytes === null) throw new Error(`this page holds no module for ${name}`);
    const tables = traceTables(name);
    if (tables === null) return { run: await runModule(bytes, onOutput), trace: null };
    return runTraced({ ...tables, module: bytes }, { onOutput });
}

function sourceOf(program, lessonSource) {
    return program.edits.length === 0 ? { source: lessonSource, changedLines: [] } : applyEdits(lessonSource, program);
}

function createPage() {
    const lessonSource = byId('program-source').textContent;
    const programs = availablePrograms();
    // The program shown, and its run read as the lesson: null until its run
    // is drawn, and for a program that has none to step through (refused,
    // failed, or still running), so that no step ever shows another's.
    let shown = { program: null, lesson: null, sourceLines: [] };
    let runs = 0;

    const stepper = createStepper({
        back: byId('back'),
        step: byId('step'),
        showAll: byId('show-all'),
        onStep(k) {
            if (shown.lesson === null) return;
            history.replaceState(null, '', writeFragment({ program: shown.program.name, step: k }));
            showStepWithSource(k, shown.lesson, shown.sourceLines);
        },
    });

    // Runs `name` and shows it at `step` (null: the whole output).
    async function open(name, step) {
        const program = programs.find((candidate) => candidate.name === name) ?? LESSON;
        const run = ++runs;
        setState(null);
        document.documentElement.dataset.program = program.name;
        select(program.name);
        const { source, changedLines } = sourceOf(program, lessonSource);
        const sourceLines = showSource(byId('program-source'), source, changedLines);
        // Until this program's run is drawn, there is nothing to step.
        shown = { program, lesson: null, sourceLines };
        stepper.reset(0, 0);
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
        const watch = watchArrayBytes();
        let result;
        let trace;
        try {
            ({ run: result, trace } = await runProgram(program.name, watch.onOutput));
        } catch (error) {
            if (run === runs) showProblem(`The program could not be run here: ${error.message}.`);
            return;
        }
        if (run !== runs) return; // another program was chosen meanwhile
        deliverTrace(trace);

        const { lesson, past, problem } = readRun(result, watch.memory());
        if (problem !== '') {
            showProblem(`${problem} No picture is drawn from this run.`);
            byId('output').textContent = result.stdout;
            return;
        }
        drawPicture(byId('memory-map'), lesson, watch.memory(), past);
        byId('picture').hidden = false;
        byId('controls').hidden = false;
        fitPicture(byId('memory-map'));
        shown.lesson = lesson;
        stepper.reset(lesson.lines.length, step ?? lesson.lines.length);
        setState('drawn');
    }

    const select = showProgramChoice(byId('program-choice'), programs, (name) => open(name, null));

    window.addEventListener('resize', () => fitPicture(byId('memory-map')));

    // A link, or the reader, may change the fragment: show what it names.
    window.addEventListener('hashchange', () => {
        const { program, step } = readFragment(window.location.hash);
        if (program !== shown.program?.name) open(program, step);
        else if (shown.lesson !== null) stepper.go(step ?? shown.lesson.lines.length);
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
