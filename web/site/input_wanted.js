// Where the program waits for input: the page says at which line, and
// offers a one-line field. Enter (the key or the button) hands the line
// on; End the input ends the input there. Either runs the program again
// (attempt.js); the field keeps the keyboard while it does, and, once the
// program no longer waits, the keyboard goes on to the run's steps.

import { waitWords } from './input_words.js';

const byId = (id) => document.getElementById(id);

// `onLine(line)` hears a line entered, and says whether it was taken (a
// line entered while the program runs again is not, and stays in the
// field); `onEnd()`, End the input.
export function createInputWanted({ onLine, onEnd }) {
    const part = byId('input-wanted');
    const field = byId('input-line');
    const words = byId('input-wanted-words');
    const enter = () => {
        if (onLine(field.value)) field.value = '';
    };
    field.addEventListener('keydown', (event) => {
        if (event.key !== 'Enter' || event.isComposing) return;
        event.preventDefault();
        enter();
    });
    byId('input-enter').addEventListener('click', enter);
    byId('input-end').addEventListener('click', () => onEnd());

    return {
        // The program waits at `line` (null: not known, the run has no trace).
        show(line) {
            words.textContent = waitWords(line);
            part.hidden = false;
        },

        // It does not wait, or another attempt began: the keyboard, if it
        // was in the field, goes to `next` (an element, or null).
        hide(next = null) {
            const had = part.contains(document.activeElement);
            part.hidden = true;
            words.textContent = '';
            if (had) (next !== null && !next.disabled && !next.closest('[hidden]') ? next : byId('run')).focus();
        },

        get shown() {
            return !part.hidden;
        },
    };
}
