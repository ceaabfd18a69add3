// What handing the trace out in parts costs (web/trace/trace_parts.js), in
// Node, with the site's own compiler: two loops traced as the site traces
// them, their hooks timed (stopAfterMs), without parts, with a part every
// 100 ms as the site hands them out, and with a part between every two
// hooks, the dearest it can be; and the parts of the last joined into one
// trace (part_joiner.js), as the supervisor does at Stop. The loops: one
// to the cap of 10,000 steps, and recursion 1,000 deep, whose steps each
// read every frame again. Apart from bench/trace.mjs: timed hooks in the
// same process change how the engine compiles the untimed runs there.
//
//     node bench/trace_parts.mjs [--rounds 5]
//
// Needs the built site (cmake --preset wasm && cmake --build build/wasm).

import { parseArgs } from 'node:util';

import { compileForTrace } from '../web/compile/compile_debug.js';
import { prepareTrace } from '../web/trace/prepare.js';
import { joinParts } from '../web/trace/part_joiner.js';
import { runTraced } from '../web/trace/run.js';
import { loadCompiler } from '../web/workers/compile/load_compiler.js';
import { folderFiles, siteBase, skipUnlessBuilt } from '../tests/site/site.mjs';
import { spread } from './stats.mjs';

const { values } = parseArgs({ options: { rounds: { type: 'string', default: '5' } } });
const rounds = Number(values.rounds);
if (skipUnlessBuilt) {
    console.error(skipUnlessBuilt);
    process.exit(1);
}

const PROGRAMS = {
    'a run to the cap: 10,000 steps': `#include <iostream>
int main()
{
    long sum = 0;
    for (int k = 0; k < 100000; k++) {
        sum += k;
    }
    std::cout << sum << "\\n";
    return 0;
}
`,
    'recursion 1,000 deep': `#include <iostream>
int depth(int n)
{
    int here = n;
    if (n == 0) {
        return 0;
    }
    return depth(n - 1) + (here > 0 ? 1 : 0);
}
int main()
{
    std::cout << depth(1000) << "\\n";
    return 0;
}
`,
};

const { runClang } = await loadCompiler({ base: siteBase(), files: folderFiles });

async function timed(work) {
    const started = performance.now();
    const result = await work();
    return { ms: performance.now() - started, result };
}

const WAYS = [
    ['timed, no parts', null],
    ['a part every 100 ms', 100],
    ['a part between every two hooks', 0],
];

const prepared = {};
for (const [name, source] of Object.entries(PROGRAMS)) {
    const built = await compileForTrace(runClang, source);
    if (!built.ok) throw new Error(`${name} did not compile: ${built.diagnostics}`);
    prepared[name] = prepareTrace(built.module, { source });
}

const times = {};
// The first round warms the engine; it is not counted.
for (let round = 0; round <= rounds; round++) {
    for (const name of Object.keys(PROGRAMS)) {
        for (const [way, everyMs] of WAYS) {
            const parts = [];
            const options = { stopAfterMs: 60000 };
            if (everyMs !== null) Object.assign(options, { partEveryMs: everyMs, onPart: (part) => parts.push(part) });
            const run = await timed(() => runTraced(prepared[name], options));
            const join = await timed(() => joinParts(parts));
            if (round === 0) continue;
            (times[`${name}, ${way}`] ??= []).push(run.ms);
            if (everyMs === 0) {
                (times[`${name}, its ${parts.length} parts joined`] ??= []).push(join.ms);
                const joined = join.result.steps.count;
                if (joined !== run.result.trace.steps.count - 2) throw new Error(`${name}: ${joined} steps joined`);
            }
        }
    }
}

console.log(`Handing the trace out in parts, Node ${process.version}, ${rounds} rounds after one not counted:`);
for (const [label, list] of Object.entries(times)) {
    const { median, fastest, slowest } = spread(list);
    console.log(
        `${label.padEnd(60)} median ${median.toFixed(1).padStart(7)} ms  (${fastest.toFixed(1)}–${slowest.toFixed(1)})`,
    );
}
