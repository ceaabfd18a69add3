// The step a link opens, beside the program it carries: `#step=N` alone,
// or after the program, `#code=...&step=N` (the code's base64url has no
// `&`). N counts from 1 (trace_view.js's traceStepIndex reads it).

const STEP = /(?:^#|&)step=(\d*)$/;

// The step the fragment names, or null.
export function stepOfFragment(hash) {
    const match = STEP.exec(hash);
    return match === null || match[1] === '' ? null : Number(match[1]);
}

// The fragment without its step: what code_link.js reads the program from.
export const withoutStep = (hash) => hash.replace(STEP, '');

// The fragment with its step set to `step`, after the program it carries.
export function withStep(hash, step) {
    const rest = withoutStep(hash);
    return rest === '' || rest === '#' ? `#step=${step}` : `${rest}&step=${step}`;
}
