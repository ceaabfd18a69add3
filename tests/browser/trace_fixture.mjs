// A trace (web/trace/recorder.js's finish()) as JSON and back, for
// the trace view's test page: its typed arrays as { type, values }, read
// back as the same typed arrays. Runs in Node and in the page alike.

const TYPED = {
    Int32Array,
    Uint32Array,
    Float64Array,
    Uint8Array,
};

export function traceToJson(trace) {
    return JSON.stringify(trace, (key, value) => {
        const type = Object.keys(TYPED).find((name) => value instanceof TYPED[name]);
        return type === undefined ? value : { typed: type, values: Array.from(value) };
    });
}

export function traceFromJson(text) {
    return JSON.parse(text, (key, value) =>
        value !== null && typeof value === 'object' && typeof value.typed === 'string'
            ? TYPED[value.typed].from(value.values)
            : value,
    );
}
