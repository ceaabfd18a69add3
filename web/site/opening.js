// What the page opens in the editor, and the link that carries it: a
// program the page puts there (the lesson, an experiment, the learner's
// kept edit) or a link's (`#code=`, code_link.js), each opened and run;
// and Copy link, which makes the link of what the editor holds, with the
// Input box's input (`&in=`). A link's input, or none, goes in the box.

import {
    CodeLinkProblem,
    carriesCode,
    codeFragment,
    inputFromFragment,
    sourceFromFragment,
    whyNoInputLink,
    whyNoLink,
} from './code_link.js';
import { withoutStep } from '../run_section/step_fragment.js';

const byId = (id) => document.getElementById(id);

export const LESSON_NOTICE =
    'The lesson as src/main.cpp holds it. Change it and run it, or start from one of the ' +
    'experiments, each the lesson with one thing changed.';

// `editor`, `keptEdit` (kept_edit.js), `compiler` (compiler_status.js),
// `runs` (compile_and_run.js), `input` (input_box.js) and `lessonSource`.
export function createOpening({ editor, keptEdit, compiler, runs, input, lessonSource }) {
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
        if (source === lessonSource && compiler.state !== 'ready') return runs.runLesson();
        // What the editor holds, which is what steps are marked against:
        // CodeMirror reads "\r\n" as a line end and gives back "\n".
        return runs.runSource(editor.source());
    }

    // Opens the program the link `hash` carries; one that cannot be read
    // opens the lesson, and says why.
    async function openLink(hash) {
        let source;
        let given;
        try {
            source = await sourceFromFragment(withoutStep(hash));
            given = await inputFromFragment(withoutStep(hash));
        } catch (error) {
            if (!(error instanceof CodeLinkProblem)) throw error;
            await open(lessonSource, { notice: LESSON_NOTICE, why: 'link' });
            byId('notice').textContent =
                `The link's program could not be read: ${error.message}. The editor holds the lesson.`;
            return;
        }
        input.set(given);
        await open(source, {
            notice: 'The program this link carries. Reset brings back the lesson.',
            linked: true,
            why: 'link',
        });
    }

    // The link of what the editor holds, put in the address and the share
    // field, and copied to the clipboard where the browser lets it be.
    async function copyLink() {
        const field = byId('share-link');
        const noLink = whyNoLink(editor.source()) ?? whyNoInputLink(input.value());
        if (noLink !== null) {
            field.value = '';
            byId('share').hidden = false;
            byId('share-state').textContent = `No link was made: ${noLink}.`;
            return;
        }
        const fragment = await codeFragment(editor.source(), input.value());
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

    return { open, openLink, copyLink };
}
