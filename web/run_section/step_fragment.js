// The step a page's address names, the one reader of it for both pages:
// `#step=N` alone, or after the program the fragment names, the one-file
// page's `#try=NAME&step=N` or the site's `#code=...&step=N` (the code's
// base64url has no `&`). N counts from 1 (web/step_view/view.js's
// traceStepIndex reads it).

const STEP = /(?:^#|&)step=(\d*)$/;

// The step the fragment names, or null.
export function stepOfFragment(hash) {
    const match = STEP.exec(hash);
    return match === null || match[1] === '' ? null : Number(match[1]);
}

// The fragment without its step: what names the program.
export const withoutStep = (hash) => hash.replace(STEP, '');

// The fragment with its step set to `step`, after the program it names.
export function withStep(hash, step) {
    const rest = withoutStep(hash);
    return rest === '' || rest === '#' ? `#step=${step}` : `${rest}&step=${step}`;
}
