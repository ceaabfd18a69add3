// The site's page: the learner edits main.cpp, and Run compiles it with
// Clang in the compiler's worker (compiler_client.js), runs the module in a worker
// of its own (runner.js), and shows its output and memory step by step,
// drawn from the run's trace by the one-file page's own modules
// (web/step_view/view.js), from the step a link names (`#step=N`, alone
// or after `#code=`). Until the compiler has loaded, and where it cannot
// run at all, the page shows the lesson's run from the module the site was
// built with. A run without a trace shows its output whole, and says why
// it cannot be stepped.

import { EXPERIMENTS, applyEdits } from '../lesson/experiments.js';
import { loadModule, traceTables } from '../run_section/programs.js';
import { createStepper } from '../run_section/stepper.js';
import { deliverTrace } from '../run_section/trace_delivery.js';
import { traceStepIndex } from '../step_view/view.js';
import { overSourceLimit } from '../lesson/source_limit.js';
import { CodeLinkProblem, carriesCode, codeFragment, sourceFromFragment, whyNoLink } from './code_link.js';
import { startCompiler } from './compiler_client.js';
import { createEditor } from './editor.js';
import { createKeptEdit } from './kept_edit.js';
import { showFetching, showReady, showUnavailable } from './loading_view.js';
import { runInWorker } from './runner.js';
import {
    STOPPED_RUN,
    clearRun,
    compileProblem,
    setState,
    showDiagnostics,
    showPrinted,
    showProblem,
    showTracedOutcome,
    showUntracedOutcome,
} from './run_view.js';
import { showStartingPoints } from './starting_points.js';
import { stepOfFragment, withStep, withoutStep } from './step_fragment.js';

const byId = (id) => document.getElementById(id);

const LESSON_NOTICE =
    'The lesson as src/main.cpp holds it. Change it and run it, or start from one of the ' +
    'experiments, each the lesson with one thing changed.';

const setData = (name, value) => {
    document.documentElement.dataset[name] = value;
};

// A fault in the page itself must show, too, not leave it as it was.
const shielded = (promise) => promise.catch((error) => showProblem(`The page failed: ${error.message}.`, 'failed'));

const seconds = (ms) => `${(ms / 1000).toFixed(1)} s`;

function createPage(lessonSource) {
    let attempt = 0; // each Run, Reset, link or experiment; a later one takes over
    let stopRun = null; // ends the run in progress
    let shown = null; // the drawn run, with its trace: { view, source }
    // The step the page's link names, for the first run with a trace that
    // it shows; a run after that opens at its first step.
    let linkedStep = stepOfFragment(window.location.hash);
    let compilerState = 'loading';
    let compilerRestarting = false; // a compile was ended, and a new compiler is starting
    let finished = 0;
    let compiler = null;

    const stepper = createStepper({
        back: byId('back'),
        step: byId('step'),
        lastStep: byId('last-step'),
        slider: byId('step-slider'),
        describe: (k) => shown?.view.describe(k) ?? '',
        onStep: (k) => showStepOf(k),
    });

    byId('editor').replaceChildren();
    const editor = createEditor({
        parent: byId('editor'),
        source: lessonSource,
        label: 'main.cpp, the program to compile and run',
        description: byId('editor-help').textContent.replace(/\s+/g, ' ').trim(),
        onRun: () => runSource(editor.source()),
        onChange(change) {
            noteEdit();
            keptEdit.changed(change);
        },
    });
    // What the learner typed, kept in the browser's storage (kept_edit.js).
    const keptEdit = createKeptEdit({
        elements: { state: byId('kept-state'), action: byId('kept-action'), problem: byId('kept-problem') },
        editorSource: () => editor.source(),
        bringBack: (source) => shielded(open(source, { notice: '', why: 'back' })),
    });

    // Step k of the drawn run; its line is marked in the editor while the
    // editor still holds the source that ran (showTracedOutcome).
    function showStepOf(k) {
        if (shown === null) return;
        history.replaceState(null, '', withStep(window.location.hash, k + 1));
        shown.view.show(k);
    }

    function noteEdit() {
        const stale = shown !== null && editor.source() !== shown.source;
        byId('edited').textContent = stale ? 'You have changed the source since this run: Run runs your change.' : '';
        // Not from inside the editor's own update, which is what calls this.
        if (stale) queueMicrotask(() => editor.markStep(null));
    }

    // The start of a new attempt: the run in progress, if any, is ended,
    // and what the last one showed is taken away.
    function begin(what) {
        attempt += 1;
        stopRun?.();
        stopRun = null;
        shown = null;
        deliverTrace(null);
        clearRun();
        editor.markErrors([]);
        editor.markStep(null);
        byId('edited').textContent = '';
        byId('run-state').textContent = what;
        return attempt;
    }

    // Stop, while a compile or a run is going: it ends, and what the run
    // printed so far stays.
    function stopByLearner() {
        const { state } = document.documentElement.dataset;
        if (stopRun === null || !['compiling', 'running'].includes(state)) return;
        attempt += 1;
        stopRun();
        stopRun = null;
        countFinished();
        byId('run-state').textContent = '';
        if (state === 'compiling') showProblem(compileProblem({ stopped: 'stopped' }), 'not-compiled');
        else showProblem(STOPPED_RUN, 'failed');
    }

    function countFinished() {
        finished += 1;
        setData('runs', String(finished));
    }

    // `untraced`: why the run has no trace, in words, where it has none.
    function finish(outcome, source, untraced) {
        const reader = deliverTrace(outcome.trace ?? null);
        countFinished();
        if (reader !== null) {
            const markLine = (line) => editor.markStep(editor.source() === source ? line : null);
            const view = showTracedOutcome(outcome.run, reader, source, markLine);
            shown = { view, source };
            stepper.reset(view.count - 1, traceStepIndex(linkedStep, view.count));
            linkedStep = null;
            return;
        }
        showUntracedOutcome(outcome, untraced);
    }

    // Runs `module` (an ArrayBuffer) built from `source`, traced by `trace`
    // (its trace's tables, or null, `untraced` then saying why), for
    // attempt `run`.
    async function runAndShow({ module, trace, untraced }, source, run, said) {
        setState('running');
        const { outcome, stop } = runInWorker(module, {
            trace,
            onOutput(stdout) {
                if (run === attempt) showPrinted(stdout);
            },
        });
        stopRun = stop;
        const result = await outcome;
        if (run !== attempt) return;
        stopRun = null;
        byId('run-state').textContent = ['finished', 'stopped'].includes(result.kind) ? said : '';
        // A traced run stopped from outside takes its trace with it,
        // unless a cap had handed it on already.
        const why = trace === null ? untraced : 'it was stopped from outside before its trace could be handed on';
        finish(result, source, why);
    }

    // The lesson's run from the module the site was built with.
    async function showLessonRun() {
        const run = begin('Running the lesson…');
        const bytes = await loadModule('lesson');
        if (run !== attempt) return;
        if (bytes === null) {
            countFinished();
            showProblem('This page holds no module of the lesson to run.', 'failed');
            return;
        }
        await runAndShow(
            {
                module: bytes.buffer,
                trace: traceTables('lesson'),
                untraced: 'the site holds no trace of the lesson, as its module was built without the trace',
            },
            lessonSource,
            run,
            "The lesson's run, from the module built with the site (by another compiler: a run compiled " +
                'here may place the array elsewhere).',
        );
    }

    // What a compile asked for waits for, in words.
    function compileWait() {
        if (compilerState !== 'ready') return 'Waiting for the compiler to load, then compiling…';
        if (compilerRestarting) return 'Starting the compiler afresh, as the last compile was ended, then compiling…';
        return 'Compiling…';
    }

    async function runSource(source) {
        if (compilerState === 'unavailable') {
            begin('');
            countFinished();
            showProblem(
                'This program cannot be compiled here: the compiler is not available (see above). ' +
                    'Reset shows the lesson and its own run.',
                'unavailable',
            );
            return;
        }
        const tooLarge = overSourceLimit(source);
        if (tooLarge !== null) {
            begin('');
            countFinished();
            showProblem(
                `This program was not sent to the compiler: ${tooLarge} the page compiles. ` +
                    'Make it shorter, or Reset to the lesson.',
                'not-compiled',
            );
            return;
        }
        const run = begin('');
        setState('compiling');
        stopRun = () => compiler.stop();
        // Asked for, the compile ends the one in hand, if any, and with it
        // its compiler: what the page then waits for is said after.
        const compiled = compiler.compile(source);
        byId('run-state').textContent = compileWait();
        const result = await compiled;
        if (run !== attempt) return;
        stopRun = null;
        if (result.unavailable) {
            countFinished();
            showProblem(
                'This program cannot be compiled here: the compiler is not available (see above).',
                'unavailable',
            );
            return;
        }
        showDiagnostics(result.diagnostics ?? '', result.diagnosticsCut ?? null);
        if (!result.ok) {
            countFinished();
            editor.markErrors(result.errorLines ?? []);
            byId('run-state').textContent = '';
            showProblem(compileProblem(result), 'not-compiled');
            return;
        }
        byId('run-state').textContent = `Compiled in ${seconds(result.ms)}; running…`;
        await runAndShow(
            {
                module: result.module,
                trace: result.trace ?? null,
                untraced: `its debug information could not be read for the trace (${result.traceProblem})`,
            },
            source,
            run,
            `The run of the source as it was when you ran it, compiled here in ${seconds(result.ms)}.`,
        );
    }

    // Opens `source` in the editor, its `changed` lines marked, and runs it.
    // A link's program stays in the address; any other takes it away, so
    // that reloading the page does not bring back the link's. `why`, for
    // the learner's edit it may replace (kept_edit.js): 'lesson' (as the
    // page opens), 'reset', 'link', 'experiment', 'kept' (that edit, as the
    // page opens) or 'back' (the edit set aside, brought back).
    function open(source, { changed = [], notice, linked = false, why }) {
        if (!linked && carriesCode(window.location.hash)) {
            history.replaceState(null, '', window.location.pathname + window.location.search);
        }
        keptEdit.replacing(source, why, { lessonSource });
        editor.replace(source, { undoable: why !== 'kept' });
        editor.markChanged(changed);
        byId('notice').textContent = notice;
        if (source === lessonSource && compilerState !== 'ready') return showLessonRun();
        // What the editor holds, which is what steps are marked against:
        // CodeMirror reads "\r\n" as a line end and gives back "\n".
        return runSource(editor.source());
    }

    async function openLink(hash) {
        let source;
        try {
            source = await sourceFromFragment(withoutStep(hash));
        } catch (error) {
            if (!(error instanceof CodeLinkProblem)) throw error;
            await open(lessonSource, { notice: LESSON_NOTICE, why: 'link' });
            byId('notice').textContent =
                `The link's program could not be read: ${error.message}. The editor holds the lesson.`;
            return;
        }
        await open(source, {
            notice: 'The program this link carries. Reset brings back the lesson.',
            linked: true,
            why: 'link',
        });
    }

    async function copyLink() {
        const field = byId('share-link');
        const noLink = whyNoLink(editor.source());
        if (noLink !== null) {
            field.value = '';
            byId('share').hidden = false;
            byId('share-state').textContent = `No link was made: ${noLink}.`;
            return;
        }
        const fragment = await codeFragment(editor.source());
        history.replaceState(null, '', fragment);
        field.value = window.location.href;
        byId('share').hidden = false;
        field.select();
        try {
            await navigator.clipboard.writeText(field.value);
            byId('share-state').textContent = 'Copied to the clipboard.';
        } catch {
            byId('share-state').textContent =
                'Copy it from the field: this browser did not let the page use the clipboard.';
        }
    }

    const loadingView = {
        loading: byId('compiler-loading'),
        bar: byId('compiler-progress'),
        fetched: byId('compiler-fetched'),
        state: byId('compiler-state'),
    };
    function compilerIs(state) {
        compilerState = state;
        setData('compiler', state);
    }

    function startCompiling() {
        compilerIs('loading');
        compiler = startCompiler({
            onProgress: (progress) => showFetching(loadingView, progress),
            onReady(ms) {
                compilerIs('ready');
                showReady(loadingView, ms);
            },
            onRestarting() {
                compilerRestarting = true;
            },
            onRestarted() {
                compilerRestarting = false;
                if (document.documentElement.dataset.state === 'compiling') {
                    byId('run-state').textContent = compileWait();
                }
            },
            onUnavailable(reason) {
                compilerIs('unavailable');
                editor.setWritable(false);
                byId('run').disabled = true;
                showUnavailable(loadingView, reason);
            },
        });
    }

    // Where the run stands below the editor (a narrow screen), the Run
    // button brings it into view; Ctrl+Enter leaves the learner where they
    // are typing.
    function revealRun() {
        const heading = byId('run-heading');
        const { top } = heading.getBoundingClientRect();
        if (top < 0 || top > window.innerHeight) heading.scrollIntoView({ block: 'start' });
    }

    function wire() {
        byId('run').addEventListener('click', () => {
            revealRun();
            shielded(runSource(editor.source()));
        });
        byId('reset').addEventListener('click', () =>
            shielded(open(lessonSource, { notice: LESSON_NOTICE, why: 'reset' })),
        );
        byId('copy-link').addEventListener('click', () => shielded(copyLink()));
        byId('stop').addEventListener('click', stopByLearner);
        showStartingPoints(byId('starting-point'), byId('open-starting-point'), EXPERIMENTS, (experiment) => {
            const { source, changedLines } = applyEdits(lessonSource, experiment);
            shielded(
                open(source, {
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
            shielded(runSource(editor.source()));
        });
        window.addEventListener('resize', () => shown?.view.fit());
        // A link pasted into this tab's address bar: its program is opened,
        // at the step it names; a step alone is gone to.
        window.addEventListener('hashchange', () => {
            const { hash } = window.location;
            if (carriesCode(hash)) {
                linkedStep = stepOfFragment(hash);
                shielded(openLink(hash));
            } else if (shown !== null) stepper.go(traceStepIndex(stepOfFragment(hash), shown.view.count));
        });
    }

    return {
        async start() {
            wire();
            startCompiling();
            const linked = carriesCode(window.location.hash);
            const kept = keptEdit.start({ linked });
            let opening;
            if (linked) opening = openLink(window.location.hash);
            else if (kept !== null) opening = open(kept, { notice: '', why: 'kept' });
            else opening = open(lessonSource, { notice: LESSON_NOTICE, why: 'lesson' });
            compiler.warmUp();
            await opening;
        },
    };
}

async function main() {
    byId('no-scripts').hidden = true;
    const page = createPage(byId('lesson-source').textContent);
    await page.start();
}

shielded(main());
