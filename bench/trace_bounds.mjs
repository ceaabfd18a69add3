// How long the trace view takes to draw the heaviest step of each program
// that would make a step unbounded (tests/trace/unusual_programs.mjs):
// sixteen arrays of 256 pointers, 41 frames of 64 pointers, 400 arrays of
// 256 chars, a struct of 4,096 chars, and the shadowed x for comparison.
// Each program's page is opened at its first step; then its heaviest step
// (the last, or for the recursion the deepest) is opened as a link opens
// it (`#step=N`, drawn whole), left by ArrowLeft and reached again by
// ArrowRight (drawn from the step before), each handled in the page and
// timed there: the step's model, its drawing, the layout its arrows are
// measured from, and the arrows. The paint after it is not counted. Also the page's elements at that step, and in Chromium
// its JavaScript heap.
//
//     node bench/trace_bounds.mjs [--engines chromium,firefox,webkit]
//
// Needs the built site (its compiler records the runs in Node).

import { parseArgs } from 'node:util';

import { launchEngine, openPage, serve } from '../tests/browser/engines.mjs';
import { SOURCE_ROOT, traceViewPages } from '../tests/browser/trace_view_pages.mjs';
import { buildAndRunBoth } from '../tests/trace/trace_setup.mjs';
import * as PROGRAMS from '../tests/trace/unusual_programs.mjs';
import { readTrace } from '../web/trace/step_state.js';
import { skipUnlessBuilt } from '../tests/site/site.mjs';

const { values } = parseArgs({ options: { engines: { type: 'string', default: 'chromium,firefox,webkit' } } });
if (skipUnlessBuilt) {
    console.error(skipUnlessBuilt);
    process.exit(1);
}

// The step, from 1, with the most frames (the last of them, if several).
async function heaviestStep(source) {
    const reader = readTrace((await buildAndRunBoth(source)).trace);
    let heaviest = 0;
    let frames = -1;
    for (let k = 0; k < reader.count; k++) {
        const depth = reader.state(k).frames.length;
        if (depth >= frames) [heaviest, frames] = [k, depth];
    }
    return heaviest + 1;
}

const names = Object.keys(PROGRAMS);
const pages = await traceViewPages(PROGRAMS);
const heaviest = { DEEP_POINTERS: await heaviestStep(PROGRAMS.DEEP_POINTERS) };
const server = await serve(SOURCE_ROOT, { pages });

// Step `step` (from 1) opened as a link's fragment opens it, then
// ArrowLeft and ArrowRight, each timed; then what the page holds there.
function timeSteps(step) {
    const timed = (act) => {
        const started = performance.now();
        act();
        return performance.now() - started;
    };
    const press = (key) => () => document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    const times = [
        timed(() => {
            history.replaceState(null, '', `#step=${step}`);
            window.dispatchEvent(new HashChangeEvent('hashchange'));
        }),
        timed(press('ArrowLeft')),
        timed(press('ArrowRight')),
    ];
    return {
        times,
        status: document.getElementById('status').textContent,
        elements: document.getElementsByTagName('*').length,
        arrows: document.querySelectorAll('.arrow-path').length,
        heap: performance.memory?.usedJSHeapSize ?? null,
    };
}

try {
    for (const engineName of values.engines.split(',')) {
        const engine = await launchEngine(engineName);
        try {
            for (const name of names) {
                const tab = await openPage(engine, server.url(`tests/browser/trace_view/${name}.html`));
                const { times, status, elements, arrows, heap } = await tab.evaluate(
                    timeSteps,
                    heaviest[name] ?? 99999,
                );
                const heapWords = heap === null ? '' : `, ${(heap / 2 ** 20).toFixed(0)} MiB of JS heap`;
                console.log(
                    `${engine.name} ${engine.version}, ${name}: ${times.map((t) => t.toFixed(1)).join(' / ')} ms ` +
                        `(opened, ArrowLeft, ArrowRight); at "${status.slice(0, 40)}": ${elements} elements, ${arrows} arrows${heapWords}`,
                );
                await tab.close();
            }
        } finally {
            await engine.close();
        }
    }
} finally {
    await server.close();
}
