// Stepping through a run: the Back, Step and Last step buttons, the arrow
// keys, Home and End, and a slider over the whole run where the page has
// one. A run's steps are its trace's: one statement each, as it ran.

// Calls `onStep(k)` for step k, from 0 to the last, each time the step
// changes. `reset(last, k)` starts over with steps 0 to `last`, at step k.
// `slider` (optional): an <input type="range"> that follows the step and
// moves it; `describe(k)` words its value for a screen reader.
export function createStepper({ back, step, lastStep, slider = null, describe = (k) => String(k), onStep }) {
    let current = 0;
    let last = 0;

    const go = (k) => {
        current = Math.max(0, Math.min(k, last));
        back.disabled = current === 0;
        step.disabled = current === last;
        lastStep.disabled = current === last;
        if (slider !== null) {
            slider.max = String(last);
            slider.value = String(current);
            slider.setAttribute('aria-valuetext', describe(current));
        }
        onStep(current);
    };

    back.addEventListener('click', () => go(current - 1));
    step.addEventListener('click', () => go(current + 1));
    lastStep.addEventListener('click', () => go(last));
    slider?.addEventListener('input', () => go(Number(slider.value)));
    document.addEventListener('keydown', (event) => {
        // In the output, the source, an editor, the slider or the choice of
        // program, the keys do what they do there: scroll, move the cursor,
        // or choose. (An editor in a shadow root of its own is where the key
        // began, not the event's target here, which is the root's host.)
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
        else if (event.key === 'Home') go(0);
        else if (event.key === 'End') go(last);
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
