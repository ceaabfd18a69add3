// The two attempts the site makes: the learner's source compiled here and
// run, and, until the compiler has loaded (or where it cannot run at all),
// the lesson's run from the module the site was built with.

import { overSourceLimit } from '../lesson/source_limit.js';
import { loadModule, traceTables } from '../run_section/programs.js';
import { tenthsOfSeconds } from '../words/numbers.js';
import { compileProblem, cutWords } from './compile_words.js';

const byId = (id) => document.getElementById(id);

// `attempt` (attempt.js), `section` (the run section), `compiler`
// (compiler_status.js), `editor` and `input` (input_box.js); `lessonSource`,
// the lesson's source.
export function createCompileAndRun({ attempt, section, compiler, editor, input, lessonSource }) {
    // The lesson's run from the module the site was built with.
    async function runLesson() {
        const id = attempt.begin('Running the lesson…');
        const bytes = await loadModule('lesson');
        if (!attempt.isCurrent(id)) return;
        if (bytes === null) {
            attempt.countFinished();
            section.problem('This page holds no module of the lesson to run.');
            return;
        }
        await attempt.run(
            {
                module: bytes.buffer,
                tables: traceTables('lesson'),
                untraced: 'the site holds no trace of the lesson, as its module was built without the trace',
            },
            lessonSource,
            id,
            "The lesson's run, from the module built with the site (by another compiler: a run compiled " +
                'here may place the array elsewhere).',
        );
    }

    // Why `source` is not sent to the compiler, shown, or false: it is sent.
    function notSent(source) {
        if (compiler.state === 'unavailable') {
            attempt.begin('');
            attempt.countFinished();
            section.unavailable(
                'This program cannot be compiled here: the compiler is not available (see above). ' +
                    'Reset shows the lesson and its own run.',
            );
            return true;
        }
        const tooLarge = overSourceLimit(source);
        const inputTooLarge = overSourceLimit(input.value().text);
        if (tooLarge === null && inputTooLarge === null) return false;
        attempt.begin('');
        attempt.countFinished();
        section.notCompiled(
            tooLarge === null
                ? `This program was not run: its input is ${inputTooLarge.replace(/^it is /, '')} a program is given. Make it shorter.`
                : `This program was not sent to the compiler: ${tooLarge} the page compiles. ` +
                      'Make it shorter, or Reset to the lesson.',
        );
        return true;
    }

    // What the compile of attempt `id` gave: its module, or null where
    // there is none, its problem shown.
    async function compiled(source, id) {
        section.waiting('compiling');
        attempt.going(() => compiler.stop());
        // Asked for, the compile ends the one in hand, if any, and with it
        // its compiler: what the page then waits for is said after.
        const compiling = compiler.compile(source);
        byId('run-state').textContent = compiler.waitWords();
        const result = await compiling;
        if (!attempt.isCurrent(id)) return null;
        attempt.going(null);
        if (result.unavailable) {
            attempt.countFinished();
            section.unavailable('This program cannot be compiled here: the compiler is not available (see above).');
            return null;
        }
        section.compilerSaid(result.diagnostics ?? '', cutWords(result.diagnosticsCut ?? null));
        if (result.ok) return result;
        attempt.countFinished();
        editor.markErrors(result.errorLines ?? []);
        byId('run-state').textContent = '';
        section.notCompiled(compileProblem(result));
        section.showWhy();
        return null;
    }

    async function runSource(source) {
        if (notSent(source)) return;
        const id = attempt.begin('');
        const result = await compiled(source, id);
        if (result === null) return;
        byId('run-state').textContent = `Compiled in ${tenthsOfSeconds(result.ms)}; running…`;
        await attempt.run(
            {
                module: result.module,
                tables: result.tables ?? null,
                untraced: result.traceProblem,
            },
            source,
            id,
            `The run of the source as it was when you ran it, compiled here in ${tenthsOfSeconds(result.ms)}.`,
        );
    }

    return { runLesson, runSource };
}
