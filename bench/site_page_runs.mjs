// What the benchmarks read from the site's own page, through what it
// shows of itself (html[data-compiler], html[data-state]), timed in the
// page:
//
//   readyAfter(tab)    the time since navigation at which the page said its compiler
//                      is ready, or null where it said it is unavailable
//   settled(tab)       waits until no attempt is under way (the page's opening run)
//   runToPicture(tab)  from the click on Run to the page's next settled state:
//                      { ms, framed (ms to the frame after it), state, traced (the trace's
//                      picture stands), status (what the page says of the step shown) }

const SETTLED = ['drawn', 'failed', 'not-compiled', 'unavailable'];

export function readyAfter(tab) {
    return tab.evaluate(
        () =>
            new Promise((resolve) => {
                const root = document.documentElement;
                const check = () => {
                    if (root.dataset.compiler === 'ready') resolve(performance.now());
                    else if (root.dataset.compiler === 'unavailable') resolve(null);
                    else setTimeout(check, 5);
                };
                check();
            }),
    );
}

export function settled(tab) {
    return tab.evaluate(
        (states) =>
            new Promise((resolve) => {
                const check = () => {
                    if (states.includes(document.documentElement.dataset.state)) resolve();
                    else setTimeout(check, 5);
                };
                check();
            }),
        SETTLED,
    );
}

// The page draws a run's first step in the same task as it sets its
// state, so the state's change marks the step drawn; the frame after it
// (the next animation frame, and the task after that) is about when it is
// painted.
export function runToPicture(tab) {
    return tab.evaluate(
        (states) =>
            new Promise((resolve) => {
                const root = document.documentElement;
                const start = performance.now();
                const watcher = new MutationObserver(() => {
                    if (!states.includes(root.dataset.state)) return;
                    watcher.disconnect();
                    const ms = performance.now() - start;
                    const shown = {
                        ms,
                        state: root.dataset.state,
                        traced: !document.getElementById('trace-picture').hidden,
                        status: document.getElementById('status').textContent,
                    };
                    requestAnimationFrame(() =>
                        setTimeout(() => resolve({ ...shown, framed: performance.now() - start })),
                    );
                });
                watcher.observe(root, { attributes: true, attributeFilter: ['data-state'] });
                document.getElementById('run').click();
            }),
        SETTLED,
    );
}
