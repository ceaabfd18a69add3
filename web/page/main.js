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
import { showSource, highlightSourceLine } from '../run_section/source_view.js';
import { createRunSection, showPageFailed } from '../run_section/states.js';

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

// What the page shows of `program`, before its run: its source, named,
// with the lines its experiment changes marked, and its notice.
function showProgram(program, source, changedLines) {
    document.documentElement.dataset.program = program.name;
    showSource(byId('program-source'), source, changedLines);
    byId('source-name').textContent =
        program === LESSON ? 'src/main.cpp' : `src/main.cpp, ${program.label.toLowerCase()}`;
    byId('notice').textContent = program.notice;
}

// Runs `name` and shows its outcome in `section` (web/run_section/states.js),
// at `step` (from 1; null: the first); `current()` says whether the
// page still shows this program once the run is done.
async function runAndShow(section, { name, source, step }, current) {
    let result;
    let trace;
    try {
        ({ run: result, trace } = await runProgram(name));
    } catch (error) {
        if (current()) section.failed(error.message);
        return;
    }
    if (!current()) return; // another program was chosen meanwhile
    const outcome = { output: result.stdout, beside: result, failure: runFailure(result) };
    if (trace) {
        const code = byId('program-source');
        section.traced({ ...outcome, trace, source, run: result }, (line) => highlightSourceLine(code, line - 1), step);
        return;
    }
    // A module the page holds without its trace's tables: its run has
    // nothing to step by, and its output stands whole.
    section.untraced(outcome, 'the page holds no trace of it, as its module was built without the trace');
}

function createPage() {
    const lessonSource = byId('program-source').textContent;
    const programs = availablePrograms();
    const section = createRunSection();
    let chosen = null; // the program the page shows
    let runs = 0;

    // Runs `name` and shows it at `step` (null: the first).
    async function open(name, step) {
        const program = programs.find((candidate) => candidate.name === name) ?? LESSON;
        const run = ++runs;
        chosen = program;
        section.clear();
        section.waiting(null);
        select(program.name);
        const { source, changedLines } = sourceOf(program, lessonSource);
        showProgram(program, source, changedLines);
        history.replaceState(null, '', writeFragment({ program: program.name, step: null }));

        if (!program.compiles) {
            section.compilerSaid(compileMessage(program.name) ?? '');
            section.notCompiled(
                'The compiler refused this program, so there is no run to show and no picture: ' +
                    'its message is below.',
            );
            return;
        }
        await runAndShow(section, { name: program.name, source, step }, () => run === runs);
    }

    const select = showProgramChoice(byId('program-choice'), programs, (name) => open(name, null));

    // A link, or the reader, may change the fragment: show what it names.
    window.addEventListener('hashchange', () => {
        const { program, step } = readFragment(window.location.hash);
        if (program !== chosen?.name) open(program, step);
        else section.goTo(step);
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
main().catch(showPageFailed);
