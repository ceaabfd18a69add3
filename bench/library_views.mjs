// What the library's views (web/step_view/library_views.js) cost the
// step's model and words, in Node: a program whose 10,000 steps (the
// trace's cap) each hold a growing std::vector<int> (up to 256 elements
// drawn, 1,024 kept of its block) and a std::string, recorded once with the
// site's own compiler; then every step read into its model and words
// (model.js's stepModel, words.js's stepLines), without the views (as the
// one-file page reads them: the members __begin_, __end_, __cap_) and with
// them (as the site does), one after the other in each round.
//
//     node bench/library_views.mjs [--rounds 5]
//
// Needs the built site (cmake --preset wasm && cmake --build build/wasm).

import { parseArgs } from 'node:util';

import { compileForTrace } from '../web/compile/compile_debug.js';
import { LIBRARY_VIEWS } from '../web/step_view/library_views.js';
import { stepModel } from '../web/step_view/model.js';
import { stepLines } from '../web/step_view/words.js';
import { prepareTrace } from '../web/trace/prepare.js';
import { runTraced } from '../web/trace/run.js';
import { readTrace } from '../web/trace/step_state.js';
import { loadCompiler } from '../web/workers/compile/load_compiler.js';
import { folderFiles, siteBase, skipUnlessBuilt } from '../tests/site/site.mjs';
import { spread } from './stats.mjs';

const { values } = parseArgs({ options: { rounds: { type: 'string', default: '5' } } });
const rounds = Number(values.rounds);
if (skipUnlessBuilt) {
    console.error(skipUnlessBuilt);
    process.exit(1);
}

const GROWING = `#include <string>
#include <vector>

int main()
{
    std::vector<int> v;
    std::string s;
    for (int i = 0; i < 5000; i++) {
        v.push_back(i);
        s += static_cast<char>('a' + i % 26);
    }
    return 0;
}
`;

const { runClang } = await loadCompiler({ base: siteBase(), files: folderFiles });
const built = await compileForTrace(runClang, GROWING);
if (!built.ok) throw new Error(built.diagnostics);
const prepared = prepareTrace(built.module, { sourceName: 'main.cpp', source: GROWING });
const { trace } = await runTraced(prepared, {});
const reader = readTrace(trace);

// Every step read and said, each from the state before it, as the view
// steps forward: the milliseconds of each.
function readAll(views) {
    const times = [];
    let before = null;
    for (let k = 0; k < reader.count; k++) {
        const start = performance.now();
        const state = reader.state(k);
        stepLines(stepModel(reader, k, { state, before, views }));
        times.push(performance.now() - start);
        before = state;
    }
    return times;
}

const ms = (value) => `${value.toFixed(2)} ms`;
console.log(`${reader.count} steps; the last says:`);
console.log(
    stepLines(stepModel(reader, reader.count - 1, { views: LIBRARY_VIEWS }))
        .filter((line) => /^[vs] \(/.test(line))
        .map((line) => `  ${line.slice(0, 140)}\u2026`)
        .join('\n'),
);
const totals = { without: [], with: [] };
for (let round = 0; round < rounds; round++) {
    for (const [name, views] of [
        ['without', null],
        ['with', LIBRARY_VIEWS],
    ]) {
        const times = readAll(views);
        const { median, slowest } = spread(times);
        const total = times.reduce((a, b) => a + b, 0);
        totals[name].push(total);
        console.log(
            `round ${round + 1}, ${name} the views: ${ms(total)} in all, ${ms(median)} a step (median), slowest ${ms(slowest)}`,
        );
    }
}
for (const name of ['without', 'with']) {
    const { median, fastest, slowest } = spread(totals[name]);
    console.log(
        `${name} the views: all steps in ${ms(median)} (median of ${rounds}; ${ms(fastest)} to ${ms(slowest)})`,
    );
}
