// The learner's input (input_box.js), kept in the browser's storage as the
// edit is (kept_edit.js): written at each change, so that nothing typed
// is lost however the tab ends, and put back in the box as the page
// opens, unless a link that opens it carries a program (`#code=`), whose
// input, or none, is the link's. Only what the learner typed is kept: a
// link's input is written once the learner changes it. An input over the
// cap on a source (MAX_SOURCE_BYTES) is not kept, and storage that is
// refused or full keeps nothing, as kept_edit.js says of the edit.

import { MAX_SOURCE_BYTES, sourceBytes } from '../lesson/source_limit.js';

const INPUT_KEY = 'array-demo/input';

function storage() {
    try {
        return window.localStorage ?? null;
    } catch {
        return null;
    }
}

// `value()` gives the input as the box holds it, { text, ended }.
export function createKeptInput(value) {
    function write() {
        const input = value();
        try {
            if (input.text === '' && !input.ended) storage()?.removeItem(INPUT_KEY);
            else if (sourceBytes(input.text) <= MAX_SOURCE_BYTES) storage()?.setItem(INPUT_KEY, JSON.stringify(input));
        } catch {
            // Full or refused: the input stays in the box while the page is open.
        }
    }

    return {
        // The input kept by an earlier visit, or null.
        read() {
            try {
                const kept = JSON.parse(storage()?.getItem(INPUT_KEY) ?? 'null');
                if (typeof kept?.text !== 'string' || sourceBytes(kept.text) > MAX_SOURCE_BYTES) return null;
                return { text: kept.text, ended: kept.ended === true };
            } catch {
                return null;
            }
        },

        // The learner changed the input.
        changed: write,
    };
}
