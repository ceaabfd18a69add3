// What the learner typed, kept in the browser's storage so that nothing of
// it is lost: a reload, a link opened over it, a starting point or Reset.
//
// Two sources are kept, under two keys of localStorage:
//
//   array-demo/edit        the learner's own edit, as the editor holds it,
//                          written at each change as it is typed, so that a
//                          reload, or a tab closed at once, brings it back
//                          into the editor: no engine is relied on to tell
//                          the page it is going (Firefox closing a tab
//                          does not always)
//   array-demo/set-aside   the learner's edit that the page replaced with a
//                          program of its own (Reset's lesson, a link's
//                          program, a starting point): the page then offers
//                          it back ("Undo reset", "Bring it back"), in this
//                          visit and the next
//
// The editor holds the learner's own edit when it differs from the program
// the page last put there. Bringing the set-aside edit back sets aside, in
// turn, what the editor held, if it was the learner's: neither is lost.
// One edit at most is set aside: setting aside another replaces it.
//
// localStorage, not IndexedDB: it is synchronous, so each write is done
// before the key that made it returns, where an IndexedDB transaction may
// never complete if the page goes first; a write of the largest source
// takes about a millisecond; and a source is at most
// MAX_SOURCE_BYTES (256 KiB of UTF-8, web/lesson/source_limit.js: the cap
// on every source, a link's or the editor's), far below the 5 MiB or so of
// storage each engine gives an origin; a source over it is not kept.
// Storage that is refused (private browsing, site data blocked) or full is
// said, and everything else goes on working: both sources are also held
// here, in memory, for as long as the page is open.
//
// html[data-kept] says how the last write went: 'none' (nothing to keep),
// 'kept', 'full', 'refused' or 'too-large'; html[data-kept-writes] counts
// the writes that succeeded.

import { MAX_SOURCE_BYTES, describeBytes, sourceBytes } from '../lesson/source_limit.js';

const overCap = (source) => sourceBytes(source) > MAX_SOURCE_BYTES;

const EDIT_KEY = 'array-demo/edit';
const SET_ASIDE_KEY = 'array-demo/set-aside';

// What a failed read or write means: the storage 'full', or 'refused'.
function storageProblem(error) {
    const full =
        error?.name === 'QuotaExceededError' ||
        error?.name === 'NS_ERROR_DOM_QUOTA_REACHED' ||
        error?.code === 22 ||
        error?.code === 1014;
    return full ? 'full' : 'refused';
}

const PROBLEMS = {
    full:
        'This browser did not let the page keep your edit: its storage for this site is full. Editing and ' +
        'running still work, but a reload would lose what you typed since.',
    refused:
        'This browser does not let the page keep your edit (private browsing, or site data blocked). Editing ' +
        'and running still work, but a reload would lose what you typed.',
    'too-large':
        `Your edit is over ${describeBytes(MAX_SOURCE_BYTES)}, the most a program may be here, so this browser ` +
        'does not keep it: a reload would bring back only what was kept before it grew so large.',
};

// The browser's storage, or the reason it cannot be had.
function localStore() {
    try {
        const storage = window.localStorage;
        if (storage === null || storage === undefined) return { problem: 'refused' };
        return { storage };
    } catch (error) {
        return { problem: storageProblem(error) };
    }
}

// Words put in a live region only when they change: this is called at
// every key, and a screen reader would say them again each time.
function say(element, words) {
    if (element.textContent !== words) element.textContent = words;
}

function readRecord(storage, key) {
    const text = storage.getItem(key);
    if (text === null) return null;
    try {
        const record = JSON.parse(text);
        if (typeof record?.source === 'string' && !overCap(record.source)) return record.source;
    } catch {
        // Not the page's: taken for nothing.
    }
    return null;
}

// The storage's side of the kept edit: reads, and writes or removals
// counted as they succeed. Each round of writes (an edit, a replacement)
// says its first problem; one that has none takes away what an earlier
// round said.
function createStore() {
    let { storage, problem = null } = localStore();
    let writes = 0;
    let roundProblem = null;

    // A write, or a removal where `source` is null: null if done, else
    // the problem ('full', 'refused', 'too-large').
    function store(key, source) {
        if (storage === undefined) return problem;
        if (source !== null && overCap(source)) return 'too-large';
        try {
            if (source === null) storage.removeItem(key);
            else storage.setItem(key, JSON.stringify({ source, kept: new Date().toISOString() }));
            return null;
        } catch (error) {
            return storageProblem(error);
        }
    }

    return {
        // The learner's edit and the edit set aside, each null where none is kept.
        read() {
            const kept = { edit: null, setAside: null };
            try {
                kept.edit = storage === undefined ? null : readRecord(storage, EDIT_KEY);
                kept.setAside = storage === undefined ? null : readRecord(storage, SET_ASIDE_KEY);
            } catch (error) {
                problem = storageProblem(error);
            }
            return kept;
        },
        newRound() {
            roundProblem = null;
        },
        // Whether the write (or removal) was done.
        keep(key, source) {
            const failed = store(key, source);
            if (failed === null) writes += 1;
            roundProblem ??= failed;
            problem = roundProblem;
            return failed === null;
        },
        get problem() {
            return problem;
        },
        get writes() {
            return writes;
        },
    };
}

// What is said of the kept edit, and the button's words (null: no
// button), for the editor's text `current`: `own`, whether it is the
// learner's own edit; `setAside`, the edit set aside, or null; `byReset`,
// whether Reset set it aside; `opened`, the edit as an earlier visit kept
// it; `problem`, the storage's.
function keptWords({ current, own, setAside, byReset, opened, problem }) {
    const where = problem === null ? 'in this browser' : 'on this page while it stays open';
    if (setAside !== null && setAside !== current) {
        if (own) return { words: `Your edit from before is kept too, ${where}:`, action: 'Bring it back' };
        if (byReset) {
            return {
                words: `The lesson is back, and your edit is kept ${where}: Ctrl+Z in the editor brings it back, or`,
                action: 'Undo reset',
            };
        }
        return { words: `Your own edit is kept ${where}:`, action: 'Bring it back' };
    }
    if (!own) return { words: '', action: null };
    let state = problem === null ? ', kept in this browser as you type' : '';
    if (current === opened && problem === null) state = ', as this browser kept it';
    return { words: `Your own edit${state}. Reset to the lesson brings back the lesson.`, action: null };
}

// elements: { state, action, problem }: the words on the kept edit, the
// button that brings one back, and the storage's problem. editorSource()
// gives the editor's text; bringBack(source) opens a source in the editor,
// through the page's own way of opening one (which calls replacing()).
export function createKeptEdit({ elements, editorSource, bringBack }) {
    const setData = (name, value) => {
        document.documentElement.dataset[name] = value;
    };
    const kept = createStore();
    let pageSource = null; // the program the page last put in the editor
    let setAside = null; // the learner's edit the page replaced
    let byReset = false; // set aside by Reset, which Ctrl+Z can take back
    let opened = null; // the learner's edit from an earlier visit, as opened

    // Whether `current`, the editor's text, is the learner's own edit.
    const ownEdit = (current) => pageSource !== null && current !== pageSource;

    function show() {
        const current = editorSource();
        const { problem } = kept;
        const { words, action } = keptWords({ current, own: ownEdit(current), setAside, byReset, opened, problem });
        say(elements.state, words);
        elements.action.hidden = action === null;
        say(elements.action, action ?? '');
        say(elements.problem, problem === null ? '' : PROBLEMS[problem]);
        let state = ownEdit(current) || setAside !== null ? 'kept' : 'none';
        if (problem !== null) state = problem;
        setData('kept', state);
        setData('keptWrites', String(kept.writes));
    }

    // The editor's text written now: the learner's edit, or none.
    function writeEdit() {
        const current = editorSource();
        kept.keep(EDIT_KEY, ownEdit(current) ? current : null);
        show();
    }

    elements.action.addEventListener('click', () => {
        if (setAside !== null) bringBack(setAside);
    });
    return {
        // On opening: the learner's edit to open, or null. Where the page
        // opens a link, that edit is set aside instead, and offered back.
        start({ linked }) {
            let edit;
            ({ edit, setAside } = kept.read());
            if (edit !== null && linked) {
                setAside = edit;
                // Moved, not copied: where the first write fails, the
                // second is not made.
                if (kept.keep(SET_ASIDE_KEY, edit)) kept.keep(EDIT_KEY, null);
                edit = null;
            }
            opened = edit;
            show();
            return edit;
        },

        // Before the page puts `source` in the editor, for `reason`:
        // 'kept' (the learner's edit from an earlier visit), 'back' (the edit
        // set aside, brought back), or a program of the page's: 'lesson',
        // 'reset', 'link', 'experiment'.
        replacing(source, reason, { lessonSource }) {
            kept.newRound();
            const current = editorSource();
            const wasOwn = ownEdit(current);
            if (reason === 'kept' || reason === 'back') {
                if (reason === 'back') {
                    setAside = wasOwn ? current : null;
                    if (kept.keep(SET_ASIDE_KEY, setAside)) {
                        kept.keep(EDIT_KEY, source === lessonSource ? null : source);
                    }
                }
                byReset = false;
                pageSource = lessonSource;
                show();
                return;
            }
            if (wasOwn) {
                setAside = current;
                if (kept.keep(SET_ASIDE_KEY, current)) kept.keep(EDIT_KEY, null);
            }
            byReset = reason === 'reset' && (wasOwn || byReset);
            pageSource = source;
            show(); // the editor may already hold it, and then will not change
        },

        // After the editor's text changed: by the learner (typing, Undo) or
        // by the page (a program opened, which replacing() came before).
        changed({ byLearner }) {
            if (byLearner) {
                kept.newRound();
                // Undo took the editor back to the edit set aside.
                if (setAside !== null && editorSource() === setAside) {
                    setAside = null;
                    kept.keep(SET_ASIDE_KEY, null);
                }
                byReset = false;
                writeEdit();
                return;
            }
            show();
        },
    };
}
