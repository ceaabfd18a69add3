// Stepping through the output one line at a time: the Back, Step and Show
// all buttons, the arrow keys, and the #step=k fragment that opens a step.

function stepFromFragment(hash, last) {
    const match = /^#step=(\d+)$/.exec(hash);
    return match ? Math.min(Number(match[1]), last) : last;
}

// Calls `show(k)` for step k, from 0 (nothing printed yet) to `last` (the
// whole output), each time the step changes, and once at the start.
export function startStepper({ last, show, back, step, showAll }) {
    let current = stepFromFragment(window.location.hash, last);

    const go = (k) => {
        current = Math.max(0, Math.min(k, last));
        back.disabled = current === 0;
        step.disabled = current === last;
        showAll.disabled = current === last;
        history.replaceState(null, '', `#step=${current}`);
        show(current);
    };

    back.addEventListener('click', () => go(current - 1));
    step.addEventListener('click', () => go(current + 1));
    showAll.addEventListener('click', () => go(last));
    document.addEventListener('keydown', (event) => {
        // In the output or the source, the arrow keys scroll, as they should.
        if (event.altKey || event.ctrlKey || event.metaKey || event.target.closest?.('pre')) return;
        if (event.key === 'ArrowRight') go(current + 1);
        else if (event.key === 'ArrowLeft') go(current - 1);
        else return;
        event.preventDefault();
    });
    window.addEventListener('hashchange', () => go(stepFromFragment(window.location.hash, last)));

    go(current);
}
