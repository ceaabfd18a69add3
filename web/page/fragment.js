// The page's address fragment names what it shows: `#try=NAME` an
// experiment, `#step=N` a step, `#try=NAME&step=N` both. A step is one of
// the run's trace, counted from 1, where the run has one; else a line of
// its output. With no `try`, the program is the lesson; with no `step`,
// the trace's first step, or the whole output.

export function readFragment(hash) {
    const fields = new URLSearchParams(hash.replace(/^#/, ''));
    const step = fields.get('step');
    return {
        program: fields.get('try') ?? 'lesson',
        step: step !== null && /^\d+$/.test(step) ? Number(step) : null,
    };
}

// The fragment for `program` at `step` (null: no step named).
export function writeFragment({ program, step }) {
    const fields = [];
    if (program !== 'lesson') fields.push(`try=${program}`);
    if (step !== null) fields.push(`step=${step}`);
    return `#${fields.join('&')}`;
}
