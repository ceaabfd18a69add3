// How long moving one step of the trace view takes, in each engine: the
// lesson, and a program whose steps draw more (an array of 2,000 ints, of
// which 256 are drawn, and a recursion 40 deep, of which 32 frames are).
// Each step is one ArrowRight handled by the page's own stepper, timed in
// the page from the key's event to the end of its handling, which lays
// the step out once (the arrows are drawn from the laid-out boxes); the
// paint after it is not counted. Medians and the slowest step, per
// program and engine.
//
//     node bench/trace_view.mjs [--engines chromium,firefox,webkit]
//
// Needs the built site (its compiler records the runs in Node).

import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

import { launchEngine, openPage, serve } from '../tests/browser/engines.mjs';
import { SOURCE_ROOT, traceViewPages } from '../tests/browser/trace_view_pages.mjs';
import { skipUnlessBuilt } from '../tests/site/site.mjs';
import { spread } from './stats.mjs';

const { values } = parseArgs({ options: { engines: { type: 'string', default: 'chromium,firefox,webkit' } } });
if (skipUnlessBuilt) {
    console.error(skipUnlessBuilt);
    process.exit(1);
}

const DRAWS_MORE = `#include <iostream>

int depth(int n)
{
    if (n == 0) {
        return 0;
    }
    return 1 + depth(n - 1);
}

int main()
{
    int big[2000] = {};
    for (int k = 0; k < 2000; k++) {
        big[k] = k;
    }
    std::cout << big[1999] << depth(40) << "\\n";
    return 0;
}
`;

const programs = {
    lesson: readFileSync(new URL('../src/main.cpp', import.meta.url), 'utf8'),
    'draws-more': DRAWS_MORE,
};
const pages = await traceViewPages(programs);
const server = await serve(SOURCE_ROOT, { pages });

// Steps through `count` steps from where the page is, each timed.
function timeSteps(count) {
    const times = [];
    for (let i = 0; i < count; i++) {
        const started = performance.now();
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
        times.push(performance.now() - started);
    }
    return times;
}

try {
    for (const name of values.engines.split(',')) {
        const engine = await launchEngine(name);
        try {
            for (const [program, step] of [
                ['lesson', 1],
                ['draws-more', 4000],
            ]) {
                const tab = await openPage(
                    engine,
                    server.url(`tests/browser/trace_view/${program}.html`) + `#step=${step}`,
                );
                const times = await tab.evaluate(timeSteps, program === 'lesson' ? 42 : 150);
                const { median, slowest, count } = spread(times);
                console.log(
                    `${engine.name} ${engine.version}, ${program}: median ${median.toFixed(1)} ms a step, ` +
                        `slowest ${slowest.toFixed(1)} ms, over ${count} steps`,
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
