// The page's address fragment names what it shows: `#try=NAME` an
// experiment, `#step=N` a step, `#try=NAME&step=N` both. A step is one of
// the run's trace, counted from 1, read as the site reads its own
// (web/run_section/step_fragment.js). With no `try`, the program is the
// lesson; with no `step`, the trace's first step.

import { stepOfFragment, withStep, withoutStep } from '../run_section/step_fragment.js';

export function readFragment(hash) {
    const fields = new URLSearchParams(withoutStep(hash).replace(/^#/, ''));
    return { program: fields.get('try') ?? 'lesson', step: stepOfFragment(hash) };
}

// The fragment for `program` at `step` (null: no step named).
export function writeFragment({ program, step }) {
    const named = program === 'lesson' ? '#' : `#try=${program}`;
    return step === null ? named : withStep(named, step);
}
