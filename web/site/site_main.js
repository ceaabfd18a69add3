// The site's page: the learner edits main.cpp, and Run compiles it with
// Clang in the compiler's worker (compiler_status.js), runs the module in
// a worker of its own (attempt.js), and shows its output and memory step
// by step in the run section both pages share (web/run_section/states.js),
// from the step a link names (`#step=N`, alone or after `#code=`). Until
// the compiler has loaded, and where it cannot run at all, the page shows
// the lesson's run from the module the site was built with
// (compile_and_run.js). A run without a trace shows its output whole, and
// says why it cannot be stepped. The Input box under the editor is the
// program's standard input (input_box.js), kept as the edit is
// (kept_input.js) and carried in links (`&in=`, code_link.js).

import { EXPERIMENTS, applyEdits } from '../lesson/experiments.js';
import { createRunSection, showPageFailed } from '../run_section/states.js';
import { stepOfFragment } from '../run_section/step_fragment.js';
import { LIBRARY_VIEWS } from '../step_view/library_views.js';
import { createAttempt } from './attempt.js';
import { carriesCode } from './code_link.js';
import { createCompileAndRun } from './compile_and_run.js';
import { createCompilerStatus } from './compiler_status.js';
import { importEditor } from './editor_module.js';
import { createInputBox } from './input_box.js';
import { createKeptEdit } from './kept_edit.js';
import { createKeptInput } from './kept_input.js';
import { LESSON_NOTICE, createOpening } from './opening.js';
import { showStartingPoints } from './starting_points.js';

const byId = (id) => document.getElementById(id);

// A fault in the page itself must show, too, not leave it as it was.
const shielded = (promise) => promise.catch(showPageFailed);

// Where the run stands below the editor (a narrow screen), the Run
// button brings it into view; Ctrl+Enter leaves the learner where they
// are typing.
function revealRun() {
    const heading = byId('run-heading');
    const { top } = heading.getBoundingClientRect();
    if (top < 0 || top > window.innerHeight) heading.scrollIntoView({ block: 'start' });
}

// The editor, and what the learner typed kept in the browser's storage
// (kept_edit.js). `run(source)` runs the editor's source; `open` opens a
// source, as opening.js does; `edited()` hears of each edit.
function createEditing(createEditor, lessonSource, { run, open, edited }) {
    byId('editor').replaceChildren();
    const editor = createEditor({
        parent: byId('editor'),
        source: lessonSource,
        label: 'main.cpp, the program to compile and run',
        description: byId('editor-help').textContent.replace(/\s+/g, ' ').trim(),
        onRun: () => run(editor.source()),
        onChange(change) {
            edited();
            keptEdit.changed(change);
        },
    });
    const keptEdit = createKeptEdit({
        elements: { state: byId('kept-state'), action: byId('kept-action'), problem: byId('kept-problem') },
        editorSource: () => editor.source(),
        bringBack: (source) => shielded(open(source, { notice: '', why: 'back' })),
    });
    return { editor, keptEdit };
}

// The page's buttons and keys, and the address a link may change.
function wire({ editor, lessonSource, attempt, runs, opening, section }) {
    byId('run').addEventListener('click', () => {
        revealRun();
        shielded(runs.runSource(editor.source()));
    });
    byId('reset').addEventListener('click', () =>
        shielded(opening.open(lessonSource, { notice: LESSON_NOTICE, why: 'reset' })),
    );
    byId('copy-link').addEventListener('click', () => shielded(opening.copyLink()));
    byId('stop').addEventListener('click', attempt.stopByLearner);
    showStartingPoints(byId('starting-point'), byId('open-starting-point'), EXPERIMENTS, (experiment) => {
        const { source, changedLines } = applyEdits(lessonSource, experiment);
        shielded(
            opening.open(source, {
                changed: changedLines,
                notice: `${experiment.label}: ${experiment.notice}`,
                why: 'experiment',
            }),
        );
    });
    // Ctrl+Enter runs from anywhere on the page; the editor has its own.
    document.addEventListener('keydown', (event) => {
        if (event.defaultPrevented || !event.ctrlKey || event.key !== 'Enter') return;
        event.preventDefault();
        shielded(runs.runSource(editor.source()));
    });
    // A link pasted into this tab's address bar: its program is opened,
    // at the step it names; a step alone is gone to.
    window.addEventListener('hashchange', () => {
        const { hash } = window.location;
        if (carriesCode(hash)) {
            attempt.openAt(stepOfFragment(hash));
            shielded(opening.openLink(hash));
        } else section.goTo(stepOfFragment(hash));
    });
}

// The page, its parts made and joined: the run section, the editor, the
// attempt, the compiler's status and what opens a program.
function createPage(createEditor, lessonSource) {
    // The site draws the library's types by what they hold; the one-file
    // page, whose programs use none, carries none of it.
    const section = createRunSection({ views: LIBRARY_VIEWS });
    const input = createInputBox({ onEdit: () => keptInput.changed() });
    const keptInput = createKeptInput(() => input.value());
    const { editor, keptEdit } = createEditing(createEditor, lessonSource, {
        run: (source) => runs.runSource(source),
        open: (source, how) => opening.open(source, how),
        edited: () => noteEdit(),
    });
    const attempt = createAttempt({ section, editor, input });
    const compiler = createCompilerStatus({
        onUnavailable() {
            editor.setWritable(false);
            byId('run').disabled = true;
        },
    });
    const runs = createCompileAndRun({ attempt, section, compiler, editor, input, lessonSource });
    const opening = createOpening({ editor, keptEdit, compiler, runs, input, lessonSource });

    function noteEdit() {
        const stale = attempt.drawnSource !== null && editor.source() !== attempt.drawnSource;
        byId('edited').textContent = stale ? 'You have changed the source since this run: Run runs your change.' : '';
        // Not from inside the editor's own update, which is what calls this.
        if (stale) queueMicrotask(() => editor.markStep(null));
    }

    return {
        async start() {
            wire({ editor, lessonSource, attempt, runs, opening, section });
            compiler.start();
            const linked = carriesCode(window.location.hash);
            const kept = keptEdit.start({ linked });
            const keptIn = linked ? null : keptInput.read();
            if (keptIn !== null) input.set(keptIn);
            let opened;
            if (linked) opened = opening.openLink(window.location.hash);
            else if (kept !== null) opened = opening.open(kept, { notice: '', why: 'kept' });
            else opened = opening.open(lessonSource, { notice: LESSON_NOTICE, why: 'lesson' });
            compiler.warmUp();
            await opened;
        },
    };
}

// Asked for at once, before anything waits on it.
const editorModule = importEditor();

async function main() {
    byId('no-scripts').hidden = true;
    document.documentElement.dataset.scripts = 'started';
    const { createEditor } = await editorModule;
    const page = createPage(createEditor, byId('lesson-source').textContent);
    await page.start();
}

shielded(main());
