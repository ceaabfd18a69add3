// The Input box under the editor: its text is the program's standard
// input (web/run/standard_input.js), and its checkbox says whether the
// input ends there (a read past it gets end of file) or the program, there,
// waits for more. While a run is drawn, it shows what the program had read
// by the step shown, the step before's read marked (`read: 21`), and adds
// the read to the step's words (`std::cin >> n read "21"`).

import { readText, readWords, textBetween } from './input_words.js';

const byId = (id) => document.getElementById(id);

// The text with its last line ended, as a program that waited was given it.
const withLineEnd = (text) => (text === '' || text.endsWith('\n') ? text : `${text}\n`);

// `onEdit()` hears each change the learner makes to the input.
export function createInputBox({ onEdit = () => {} } = {}) {
    const box = byId('input');
    const ends = byId('input-ends');
    const panel = byId('input-read');
    const words = byId('input-read-words');
    const marks = byId('input-marks');
    box.addEventListener('input', () => onEdit());
    ends.addEventListener('change', () => onEdit());

    const say = (text) => {
        if (words.textContent !== text) words.textContent = text;
    };

    return {
        // { text, ended }: what the program is given.
        value: () => ({ text: box.value, ended: ends.checked }),

        set({ text, ended }) {
            box.value = text;
            ends.checked = ended;
        },

        // A line the program waited for, on a line of its own, with its line end.
        addLine(line) {
            box.value = `${withLineEnd(box.value)}${line}\n`;
            onEdit();
        },

        // The input ends after what the program was given, which had its
        // last line end (web/run/standard_input.js's givenBytes).
        end() {
            box.value = withLineEnd(box.value);
            ends.checked = true;
            onEdit();
        },

        // Step `k` of a drawn run (`steps`, web/trace/input_steps.js's,
        // and its source's lines), which was given `bytes` as its input,
        // and whether the run ends waiting for more.
        showStep({ steps, bytes, lines, waits }, k) {
            const before = k > 0 ? steps.readBy(k - 1) : 0;
            const now = steps.readBy(k);
            panel.hidden = bytes.length === 0 && !waits;
            const taken = document.createElement('span');
            taken.className = 'input-taken';
            taken.textContent = textBetween(bytes, 0, before);
            const read = document.createElement('mark');
            read.textContent = textBetween(bytes, before, now);
            marks.replaceChildren(taken, read, textBetween(bytes, now, bytes.length));
            const last = waits && k === steps.count - 1;
            if (now > before) {
                const line = steps.lineAt(k - 1);
                const text = textBetween(bytes, before, now);
                say(`read: ${readText(text)}`);
                const item = document.createElement('li');
                item.textContent = readWords((lines[line - 1] ?? '').trim(), line, text);
                byId('step-text').append(item);
            } else say(last ? 'waits for input' : '');
        },

        // No run drawn: nothing read to show.
        clearRead() {
            panel.hidden = true;
            marks.replaceChildren();
            say('');
        },
    };
}
