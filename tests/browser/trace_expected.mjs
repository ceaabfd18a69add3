// What the lesson's trace holds, as Node records it (tests/page holds the
// one-file page's to it in Node), for the browser cases to hold each
// page's to: its lines, step by step, and a few steps read back whole,
// each variable as `name (type) bytes @address` or `name (type) not yet
// set @address`. The one-file page's module is Clang 14's, the site's
// compile Clang 21's: the same steps, the stack at different addresses.
//
// `readTrace` runs in the page (a tab evaluates it, without its closure),
// so it writes out `describeStep`'s few lines again for itself.

export const LESSON_LINES = [
    9, 10, 14, 16, 20, 21, 20, 21, 20, 21, 20, 21, 20, 21, 20, 26, 28, 32, 33, 32, 33, 32, 33, 32, 33, 32, 33, 32, 36,
    39, 40, 39, 40, 39, 40, 39, 40, 39, 40, 39, 45, 49, 50,
];

const MY_ARRAY = 'myArray (std::int32_t[5])';
const PTR = 'ptr (std::int32_t*)';
const FILLED = '4 0 0 0 67 0 0 0 24 0 0 0 9 1 0 0 231 0 0 0';

// The steps, counted from 0, at which each case looks.
export const STEPS_LOOKED_AT = [0, 3, 4, 42];

// stepState(trace, i) as plain text.
export function describeStep(state) {
    const variable = (v) =>
        `${v.name} (${v.type.name}) ${v.set ? Array.from(v.bytes).join(' ') : 'not yet set'} @${v.address}`;
    return {
        line: state.line,
        output: state.output,
        frames: state.frames.map((frame) => ({ name: frame.name, variables: frame.variables.map(variable) })),
    };
}

// What the page was handed (trace_delivery.js): the steps, the cap
// reached, each step's line (where `lines`), and the steps `looked` at,
// as describeStep gives them; null before any trace.
export function readTrace(looked, lines = true) {
    const handle = window.arrayDemoTrace;
    if (!handle || handle.steps() === null) return null;
    const variable = (v) =>
        `${v.name} (${v.type.name}) ${v.set ? Array.from(v.bytes).join(' ') : 'not yet set'} @${v.address}`;
    const steps = handle.steps();
    const states = {};
    for (const i of looked) {
        const state = handle.state(i);
        states[i] = {
            line: state.line,
            output: state.output,
            frames: state.frames.map((frame) => ({ name: frame.name, variables: frame.variables.map(variable) })),
        };
    }
    const allLines = lines ? Array.from({ length: steps }, (_, i) => handle.state(i).line) : null;
    return { steps, capped: handle.capped(), lines: allLines, states };
}

const main = (...variables) => [{ name: 'main', variables }];

// The one-file page's lesson (and the site's, as it opens: the same module).
export const PAGE_LESSON_STEPS = {
    0: { line: 9, output: 0, frames: main(`${MY_ARRAY} not yet set @90112`, `${PTR} not yet set @90104`) },
    3: { line: 16, output: 28, frames: main(`${MY_ARRAY} ${FILLED} @90112`, `${PTR} not yet set @90104`) },
    4: {
        line: 20,
        output: 113,
        frames: main(`${MY_ARRAY} ${FILLED} @90112`, `${PTR} not yet set @90104`, 'k (int) 0 0 0 0 @90108'),
    },
    42: { line: 50, output: 479, frames: main(`${MY_ARRAY} ${FILLED} @90112`, `${PTR} 0 96 1 0 @90104`) },
};

// The lesson as the site compiles it.
export const SITE_LESSON_STEPS = {
    0: { line: 9, output: 0, frames: main(`${MY_ARRAY} not yet set @1048544`, `${PTR} not yet set @1048536`) },
    3: { line: 16, output: 28, frames: main(`${MY_ARRAY} ${FILLED} @1048544`, `${PTR} not yet set @1048536`) },
    4: {
        line: 20,
        output: 113,
        frames: main(`${MY_ARRAY} ${FILLED} @1048544`, `${PTR} not yet set @1048536`, 'k (int) 0 0 0 0 @1048540'),
    },
    42: { line: 50, output: 479, frames: main(`${MY_ARRAY} ${FILLED} @1048544`, `${PTR} 224 255 15 0 @1048536`) },
};
