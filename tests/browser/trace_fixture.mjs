// A trace (web/trace/recorder.js's finish()) as JSON and back, for
// the trace view's test page: its typed arrays as { type, values }, read
// back as the same typed arrays, and its pool of bytes as base64 (a pool
// of 12 MB as a list of numbers is a JSON text of 40 MB, whose parsing
// and collecting the page would otherwise pay for in its steps, as the
// pages, which are handed the typed arrays themselves, never do). A type
// that reaches itself (a node's pointer to the next node) is written where
// it reaches itself again as { '@cycle': n }, the object n levels up, and
// made that object again once read. A list that stands in more than one
// place (the variables in scope, one list for all the places of a scope)
// is written once, as { '@shared': n, items }, and where it stands again
// as { '@same': n }, and is one list again once read. Runs in Node and in
// the page alike.

const TYPED = {
    Int32Array,
    Uint32Array,
    Float64Array,
    Uint8Array,
};

// Bytes as base64, a piece at a time (String.fromCharCode takes so many
// arguments at most).
function toBase64(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += 32768) {
        text += String.fromCharCode(...bytes.subarray(at, at + 32768));
    }
    return btoa(text);
}

function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
}

// The lists that stand in more than one place within `value`.
function sharedLists(value, seen = new Set(), shared = new Set()) {
    if (value === null || typeof value !== 'object' || ArrayBuffer.isView(value)) return shared;
    if (seen.has(value)) {
        if (Array.isArray(value)) shared.add(value);
        return shared;
    }
    seen.add(value);
    for (const inner of Object.values(value)) sharedLists(inner, seen, shared);
    return shared;
}

export function traceToJson(trace) {
    // The objects from the trace down to the one being written.
    const path = [];
    const shared = sharedLists(trace);
    const written = new Map();
    // What stands for a shared list's first place, whose items are the list.
    const firsts = new Set();
    return JSON.stringify(trace, function write(key, value) {
        while (path.length > 0 && path.at(-1) !== this) path.pop();
        if (shared.has(value) && !firsts.has(this)) {
            if (written.has(value)) return { '@same': written.get(value) };
            written.set(value, written.size);
            const first = { '@shared': written.size - 1, items: value };
            firsts.add(first);
            path.push(first);
            return first;
        }
        const type = Object.keys(TYPED).find((name) => value instanceof TYPED[name]);
        if (type !== undefined) {
            // What stands for it is written next, and holds its values.
            const written =
                type === 'Uint8Array'
                    ? { typed: type, base64: toBase64(value) }
                    : { typed: type, values: Array.from(value) };
            path.push(written);
            return written;
        }
        if (value !== null && typeof value === 'object') {
            const up = path.indexOf(value);
            if (up >= 0) return { '@cycle': path.length - up };
            path.push(value);
        }
        return value;
    });
}

// Each { '@cycle': n } within `value` made the object it stands for, and
// each shared list one list again (`lists`, by their numbers), in the
// order written: a list's first place comes before its others.
function joinCycles(value, path = [], lists = []) {
    if (value === null || typeof value !== 'object' || ArrayBuffer.isView(value)) return;
    path.push(value);
    for (const key of Object.keys(value)) {
        const inner = value[key];
        if (inner !== null && typeof inner === 'object' && typeof inner['@cycle'] === 'number') {
            value[key] = path[path.length - inner['@cycle']];
        } else if (inner !== null && typeof inner === 'object' && typeof inner['@same'] === 'number') {
            value[key] = lists[inner['@same']];
        } else if (inner !== null && typeof inner === 'object' && typeof inner['@shared'] === 'number') {
            lists[inner['@shared']] = inner.items;
            value[key] = inner.items;
            joinCycles(inner.items, path, lists);
        } else {
            joinCycles(inner, path, lists);
        }
    }
    path.pop();
}

export function traceFromJson(text) {
    const trace = JSON.parse(text, (key, value) => {
        if (value === null || typeof value !== 'object' || typeof value.typed !== 'string') return value;
        return typeof value.base64 === 'string' ? fromBase64(value.base64) : TYPED[value.typed].from(value.values);
    });
    joinCycles(trace);
    return trace;
}
