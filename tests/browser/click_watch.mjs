// A driver's click, made sure of, for every engine's tab.
//
// A driver clicks where the element was when it measured it. A page that
// moves between the measuring and the press takes the click elsewhere: on
// a machine too busy to draw at once, the editor scrolls its caret into
// view a frame or two after the last key typed, after the driver has
// scrolled the button into view. The case then waits for a run that was
// never asked for. So the page is let draw twice before the click, and the
// click is watched: where it reached no control, it is made again; where it
// reached another control than the one meant, the click fails and says
// which, for that is a page that moves its controls under a pointer.

const ATTEMPTS = 3;
const SETTLE_MS = 2000; // at most, for the two frames before a click
const LANDING_MS = 10000; // at most, for the click to land once made

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// In the page: two frames drawn, or SETTLE_MS, whichever comes first.
function settle(ms) {
    return new Promise((resolve) => {
        setTimeout(resolve, ms);
        requestAnimationFrame(() => requestAnimationFrame(resolve));
    });
}

// In the page: the next click anywhere is noted in `window.__clickWatch`:
// whether it reached the element `selector` names, and the control it
// reached (its id, or its tag), or null where it reached none.
function watchNextClick(selector) {
    const meant = document.querySelector(selector);
    const watch = { landed: false, reached: false, control: null };
    window.__clickWatch = watch;
    const noteClick = (event) => {
        const control = event.target.closest?.('button, a[href], input, select, textarea, label, summary') ?? null;
        Object.assign(watch, {
            landed: true,
            reached: meant !== null && meant.contains(event.target),
            control: control === null ? null : control.id || control.tagName.toLowerCase(),
        });
    };
    window.addEventListener('click', noteClick, { capture: true, once: true });
}

// A page the click took elsewhere (a link it followed) holds no watch: the
// click reached what it meant to.
const readWatch = () => window.__clickWatch ?? { landed: true, reached: true, control: null };

// Where the click landed: the watch once it has, or after LANDING_MS, the
// watch as it stands.
async function landing(tab) {
    const until = Date.now() + LANDING_MS;
    for (;;) {
        const watch = await tab.evaluate(readWatch);
        if (watch.landed || Date.now() > until) return watch;
        await pause(50);
    }
}

// Clicks `selector` in `tab`, `click()` being the driver's own click of it.
export async function clickSurely(tab, selector, click) {
    const missed = [];
    for (let attempt = 1; attempt <= ATTEMPTS; attempt += 1) {
        await tab.evaluate(settle, SETTLE_MS);
        await tab.evaluate(watchNextClick, selector);
        await click();
        const watch = await landing(tab);
        if (watch.reached) return;
        if (watch.control !== null) {
            throw new Error(
                `click: the click meant for ${selector} reached ${watch.control}: it moved under the pointer`,
            );
        }
        missed.push(watch.landed ? 'reached no control' : 'landed nowhere');
    }
    throw new Error(`click: ${ATTEMPTS} clicks on ${selector} missed it (${missed.join(', ')})`);
}
