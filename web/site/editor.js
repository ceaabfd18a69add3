// The editor of main.cpp: CodeMirror 6, with line numbers, undo, C++
// highlighting and its keyboard commands; long lines wrap, as the one-file
// page's source does. Tab indents; Escape and then Tab leaves the editor,
// as CodeMirror does by design, so that a keyboard user is never caught in
// it. Ctrl+Enter runs the program.
//
// This is the one module of the page that comes from npm: the build bundles
// it, with CodeMirror, into a file of the same name (esbuild), and every
// other module stays as it is written.
//
// The editor stands in a shadow root of its own: there CodeMirror gives its
// styles to the browser as a constructed style sheet, where in the document
// itself it would write a <style> element, which the page's
// Content-Security-Policy (styles from the site's own files only) refuses.
// So the page's style sheets do not reach into it either, and the editor's
// own look is set here, in its theme.

import { basicSetup } from 'codemirror';
import { indentWithTab, isolateHistory, undoDepth } from '@codemirror/commands';
import { cpp } from '@codemirror/lang-cpp';
import { HighlightStyle, indentUnit, syntaxHighlighting } from '@codemirror/language';
import { Annotation, Compartment, EditorState, Prec, StateEffect, StateField, Transaction } from '@codemirror/state';
import { Decoration, EditorView, keymap } from '@codemirror/view';
import { tags } from '@lezer/highlight';

// Lines marked for a reason of their own ('error', 'changed', 'step'),
// each a set of line numbers, kept in the editor's state so that they move
// with the text as it is edited.
const setMarks = StateEffect.define();

function markField(kind) {
    const mark = Decoration.line({ class: `cm-${kind}-line` });
    return StateField.define({
        create: () => Decoration.none,
        update(marks, transaction) {
            let next = marks.map(transaction.changes);
            for (const effect of transaction.effects) {
                if (!effect.is(setMarks) || effect.value.kind !== kind) continue;
                const { doc } = transaction.state;
                const lines = [...new Set(effect.value.lines)]
                    .filter((n) => n >= 1 && n <= doc.lines)
                    .sort((a, b) => a - b);
                next = Decoration.set(lines.map((n) => mark.range(doc.line(n).from)));
            }
            return next;
        },
        provide: (field) => EditorView.decorations.from(field),
    });
}

const MARKS = ['error', 'changed', 'step'];

// The page's own replacements of the whole text (a program opened), told
// apart from the learner's edits (typing, pasting, Undo and the rest).
const byPage = Annotation.define();

// CodeMirror's own colours for C++, darkened where they were too light to
// read on white or on the marked lines (4.5:1 at least, as WCAG AA asks).
const HIGHLIGHT = HighlightStyle.define([
    { tag: tags.meta, color: '#404740' },
    { tag: tags.keyword, color: '#770088' },
    { tag: [tags.atom, tags.bool, tags.labelName], color: '#221199' },
    { tag: tags.literal, color: '#116644' },
    { tag: tags.string, color: '#aa1111' },
    { tag: [tags.escape, tags.special(tags.string)], color: '#8a3b00' },
    { tag: tags.definition(tags.variableName), color: '#1c3faa' },
    { tag: tags.local(tags.variableName), color: '#3300aa' },
    { tag: [tags.typeName, tags.namespace], color: '#00607a' },
    { tag: tags.className, color: '#116677' },
    { tag: [tags.special(tags.variableName), tags.macroName], color: '#225566' },
    { tag: tags.definition(tags.propertyName), color: '#0000cc' },
    { tag: tags.comment, color: '#8a4000' },
    { tag: tags.invalid, color: '#b00000' },
]);

// The page's colours (page.css) reach the editor through the custom
// properties its host inherits.
const THEME = EditorView.theme({
    '&': { fontSize: '0.9rem', backgroundColor: '#fff' },
    '&.cm-focused': { outline: '3px solid var(--accent)', outlineOffset: '2px' },
    '.cm-scroller': { fontFamily: 'ui-monospace, "Cascadia Mono", "DejaVu Sans Mono", monospace' },
    '.cm-error-line': { backgroundColor: 'var(--error)', boxShadow: 'inset 4px 0 var(--error-edge)' },
    '.cm-changed-line': { backgroundColor: 'var(--changed)', boxShadow: 'inset 4px 0 var(--accent)' },
    '.cm-step-line': { backgroundColor: 'var(--mark)' },
});

// The whole source the editor made in `parent` holds, or null: for the
// browser cases, as CodeMirror draws only the lines in view.
export function editorSource(parent) {
    const editor = parent.shadowRoot?.querySelector('.cm-editor');
    return editor ? (EditorView.findFromDOM(editor)?.state.doc.toString() ?? null) : null;
}

// Makes the editor in a shadow root of `parent`, holding `source`. `label`
// names it for a screen reader, and `description` says how to use it: a
// description must stand in the same root as what it describes, so it is
// kept there, hidden. `onRun()` is called on Ctrl+Enter, `onChange({
// byLearner })` after every edit: byLearner is false where the page alone
// changed the text (replace), true where the learner did, Undo included.
export function createEditor({ parent, source, label, description, onRun, onChange = () => {} }) {
    const editable = new Compartment();
    const run = () => {
        onRun();
        return true;
    };
    const writable = (yes) => [
        EditorState.readOnly.of(!yes),
        EditorView.contentAttributes.of({ 'aria-readonly': String(!yes) }),
    ];
    const root = parent.attachShadow({ mode: 'open' });
    const described = document.createElement('p');
    described.id = 'description';
    described.hidden = true;
    described.textContent = description;
    root.append(described);
    const view = new EditorView({
        parent: root,
        root,
        state: EditorState.create({
            doc: source,
            extensions: [
                basicSetup,
                keymap.of([indentWithTab]),
                // Before the default keymap, where Ctrl+Enter inserts a blank line.
                Prec.highest(
                    keymap.of([
                        { key: 'Ctrl-Enter', run },
                        { key: 'Mod-Enter', run },
                    ]),
                ),
                cpp(),
                indentUnit.of('    '), // as the lesson indents
                syntaxHighlighting(HIGHLIGHT),
                EditorView.lineWrapping,
                THEME,
                ...MARKS.map(markField),
                editable.of(writable(true)),
                EditorView.contentAttributes.of({ 'aria-label': label, 'aria-describedby': described.id }),
                EditorView.updateListener.of((update) => {
                    if (!update.docChanged) return;
                    const byLearner = update.transactions.some((tr) => tr.docChanged && !tr.annotation(byPage));
                    onChange({ byLearner });
                }),
            ],
        }),
    });

    const mark = (kind, lines) => view.dispatch({ effects: setMarks.of({ kind, lines }) });
    return {
        source: () => view.state.doc.toString(),
        // The whole text replaced, as one edit of its own that Undo (Ctrl+Z)
        // takes back, never joined to the learner's typing before or after
        // it; or, with { undoable: false }, one that Undo does not reach (the
        // learner's own edit, as the page opens with it). The same text
        // again is no step for Undo: it is left as it is, or, while there is
        // nothing to undo (as the page opens), replaced outside the history,
        // which has CodeMirror draw every line again. (A change outside the
        // history would take apart the steps before it: mapped through a
        // whole text replaced, they keep nothing.)
        replace(text, { undoable = true } = {}) {
            const again = text === view.state.doc.toString();
            if (again && undoDepth(view.state) > 0) return;
            view.dispatch({
                changes: { from: 0, to: view.state.doc.length, insert: text },
                annotations: [
                    byPage.of(true),
                    undoable && !again ? isolateHistory.of('full') : Transaction.addToHistory.of(false),
                ],
            });
        },
        markErrors: (lines) => mark('error', lines),
        markChanged: (lines) => mark('changed', lines),
        markStep: (line) => mark('step', line === null ? [] : [line]),
        setWritable(yes) {
            view.dispatch({ effects: editable.reconfigure(writable(yes)) });
        },
        focus: () => view.focus(),
    };
}
