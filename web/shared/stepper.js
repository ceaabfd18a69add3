// Stepping through the output one line at a time: the Back, Step and Show
// all buttons, and the arrow keys.

// Calls `onStep(k)` for step k, from 0 (nothing printed yet) to the last
// line, each time the step changes. `reset(last, k)` starts over with an
// output of `last` lines, at step k.
export function createStepper({ back, step, showAll, onStep }) {
    let current = 0;
    let last = 0;

    const go = (k) => {
        current = Math.max(0, Math.min(k, last));
        back.disabled = current === 0;
        step.disabled = current === last;
        showAll.disabled = current === last;
        onStep(current);
    };

    back.addEventListener('click', () => go(current - 1));
    step.addEventListener('click', () => go(current + 1));
    showAll.addEventListener('click', () => go(last));
    document.addEventListener('keydown', (event) => {
        // In the output, the source, an editor or the choice of program, the
        // arrow keys do what they do there: scroll, move the cursor, or choose.
        // (An editor in a shadow root of its own is where the key began, not
        // the event's target here, which is the root's host.)
        const origin = event.composedPath?.()[0] ?? event.target;
        if (
            event.altKey ||
            event.ctrlKey ||
            event.metaKey ||
            origin.closest?.('pre, input, select, textarea, [contenteditable]')
        )
            return;
        if (last === 0) return;
        if (event.key === 'ArrowRight') go(current + 1);
        else if (event.key === 'ArrowLeft') go(current - 1);
        else return;
        event.preventDefault();
    });

    return {
        reset(lines, k) {
            last = lines;
            go(k);
        },
        go,
    };
}
