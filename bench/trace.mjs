// What the trace costs, in Node, with the site's own compiler, in one run:
// on the lesson, the plain compile beside the -g compile and link, the
// DWARF read and the rewrite, and the traced run beside the plain run;
// then a loop that takes the trace to its cap of 10,000 steps, recursion
// 1,000 deep, a loop that reads 40,000 numbers of standard input (155,600
// bytes, a byte a read: web/run/standard_input.js), and a million blocks
// handed out and released (each call of the allocator recorded, and each
// release judged), each recorded; and the programs that run in a moment
// untraced but were once slow to record (tests/trace/unusual_programs.mjs):
// a recursion of 1 KiB frames 1,000 deep, 200 frames of 4 KiB with a loop
// of 3,000 rounds under them, 4,000 locals in main, and a loop of 300
// million rounds, which runs on unrecorded past the cap; each of these
// also run plain, for what the trace adds to its time.
//
//     node bench/trace.mjs [--rounds 5]
//
// Needs the built site (cmake --preset wasm && cmake --build build/wasm).

import { readFileSync } from 'node:fs';
import { parseArgs } from 'node:util';

import { compile } from '../web/compile/compile.js';
import { compileForTrace } from '../web/compile/compile_debug.js';
import { runModule } from '../web/run/run_module.js';
import { createStandardInput } from '../web/run/standard_input.js';
import { prepareTrace } from '../web/trace/prepare.js';
import { runTraced } from '../web/trace/run.js';
import { loadCompiler } from '../web/workers/compile/load_compiler.js';
import { folderFiles, siteBase, skipUnlessBuilt } from '../tests/site/site.mjs';
import { DEEP_KIB_FRAMES, FRAMES_THEN_LOOP, LONG_LOOP, MANY_LOCALS } from '../tests/trace/unusual_programs.mjs';
import { spread } from './stats.mjs';

const { values } = parseArgs({ options: { rounds: { type: 'string', default: '5' } } });
const rounds = Number(values.rounds);
if (skipUnlessBuilt) {
    console.error(skipUnlessBuilt);
    process.exit(1);
}

const lesson = readFileSync(new URL('../src/main.cpp', import.meta.url), 'utf8');
const PAST_THE_CAP = `#include <iostream>
int main()
{
    long sum = 0;
    for (int k = 0; k < 100000; k++) {
        sum += k;
    }
    std::cout << sum << "\\n";
    return 0;
}
`;

// Each step once re-read every frame's variables, which made deep
// recursion the trace's dearest case; it reads again what was written.
const RECURSION = `#include <iostream>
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
`;

// Reads its input to its end, a byte a read.
const READING = `#include <iostream>
int main()
{
    long sum = 0;
    int x = 0;
    while (std::cin >> x) sum += x;
    std::cout << sum << "\\n";
    return 0;
}
`;
const NUMBERS = `${Array.from({ length: 40000 }, (_, i) => String(i % 1000)).join(' ')}\n`;

// A million blocks, handed out by the library within one line, and
// released as the list goes.
const MILLION = `#include <list>
int main()
{
    std::list<int> numbers(1000000);
    return static_cast<int>(numbers.size()) - 1000000;
}
`;

const { runLLVM, runClang, pch } = await loadCompiler({ base: siteBase(), files: folderFiles });

async function timed(work) {
    const started = performance.now();
    const result = await work();
    return { ms: performance.now() - started, result };
}

const times = { plainCompile: [], debugCompile: [], debugLink: [], read: [], rewrite: [], plainRun: [], tracedRun: [] };
const capTimes = [];
const UNUSUAL = [
    ['recursion of 1 KiB frames 1,000 deep', DEEP_KIB_FRAMES],
    ['200 frames of 4 KiB, 3,000 rounds under them', FRAMES_THEN_LOOP],
    ['4,000 locals in main', MANY_LOCALS],
    ['300 million rounds, past the cap on steps', LONG_LOOP],
];
const unusualTimes = UNUSUAL.map(() => []);
const unusualPlainTimes = UNUSUAL.map(() => []);
const unusualPrepared = [];
const unusualPlain = [];
for (const [label, source] of UNUSUAL) {
    const built = await compileForTrace(runClang, source, { pch });
    const plain = await compile(runLLVM, source, pch);
    if (!built.ok || !plain.ok) throw new Error(`${label} did not compile: ${built.diagnostics}${plain.diagnostics}`);
    unusualPrepared.push(prepareTrace(built.module, { source }));
    unusualPlain.push(new Uint8Array(plain.module));
}
const deepTimes = [];
const readTimes = [];
const millionTimes = [];
// The first round warms the compiler and the engine; it is not counted.
for (let round = 0; round <= rounds; round++) {
    const plain = await timed(() => compile(runLLVM, lesson, pch));
    const built = await compileForTrace(runClang, lesson, { pch });
    if (!plain.result.ok || !built.ok)
        throw new Error(`a compile failed: ${plain.result.diagnostics}${built.diagnostics}`);
    const prepared = prepareTrace(built.module, { source: lesson });
    const plainRun = await timed(() => runModule(new Uint8Array(plain.result.module), () => {}));
    const tracedRun = await timed(() => runTraced(prepared));
    const capBuilt = await compileForTrace(runClang, PAST_THE_CAP, { pch });
    const capPrepared = prepareTrace(capBuilt.module, { source: PAST_THE_CAP });
    const capRun = await timed(() => runTraced(capPrepared));
    if (!capRun.result.trace.capped.steps) throw new Error('the loop did not reach the cap on steps');
    const deepBuilt = await compileForTrace(runClang, RECURSION, { pch });
    const deepPrepared = prepareTrace(deepBuilt.module, { source: RECURSION });
    const deepRun = await timed(() => runTraced(deepPrepared));
    const readBuilt = await compileForTrace(runClang, READING, { pch });
    const readPrepared = prepareTrace(readBuilt.module, { source: READING });
    const input = createStandardInput(NUMBERS, { ended: true });
    const readRun = await timed(() => runTraced(readPrepared, { wasi: { input } }));
    if (readRun.result.run.stdout !== '19980000\n')
        throw new Error(`the reading loop printed ${readRun.result.run.stdout}`);
    const millionBuilt = await compileForTrace(runClang, MILLION, { pch });
    const millionPrepared = prepareTrace(millionBuilt.module, { source: MILLION });
    const millionRun = await timed(() => runTraced(millionPrepared));
    if (millionRun.result.trace.blocks.count !== 1000000) throw new Error('the million blocks were not recorded');
    const unusualRuns = [];
    for (const each of unusualPrepared) unusualRuns.push(await timed(() => runTraced(each)));
    const unusualPlainRuns = [];
    for (const each of unusualPlain) unusualPlainRuns.push(await timed(() => runModule(each, () => {})));
    if (round === 0) continue;
    unusualRuns.forEach((run, i) => unusualTimes[i].push(run.ms));
    unusualPlainRuns.forEach((run, i) => unusualPlainTimes[i].push(run.ms));
    times.plainCompile.push(plain.ms);
    times.debugCompile.push(built.ms.compile);
    times.debugLink.push(built.ms.link);
    times.read.push(prepared.ms.read);
    times.rewrite.push(prepared.ms.rewrite);
    times.plainRun.push(plainRun.ms);
    times.tracedRun.push(tracedRun.ms);
    capTimes.push(capRun.ms);
    deepTimes.push(deepRun.ms);
    readTimes.push(readRun.ms);
    millionTimes.push(millionRun.ms);
}

const line = (label, list) => {
    const { median, fastest, slowest } = spread(list);
    console.log(
        `${label.padEnd(52)} median ${median.toFixed(1).padStart(7)} ms  (${fastest.toFixed(1)}–${slowest.toFixed(1)})`,
    );
};
console.log(`The trace's costs on the lesson, Node ${process.version}, ${rounds} rounds after one not counted:`);
line('plain compile (compile.js, with its link)', times.plainCompile);
line('-g compile, the object to standard output', times.debugCompile);
line('link with the hooks, keeping DWARF', times.debugLink);
line('DWARF read', times.read);
line('rewrite', times.rewrite);
line('plain run', times.plainRun);
line('traced run, recording the trace', times.tracedRun);
line('a run to the cap: 10,000 steps recorded', capTimes);
line('recursion 1,000 deep, traced', deepTimes);
line('reading 155,600 bytes of input, traced', readTimes);
line('a million blocks handed out and released', millionTimes);
// What the trace adds to each: its traced run beside its plain one, and
// the one's median over the other's.
UNUSUAL.forEach(([label], i) => {
    line(`${label}, plain`, unusualPlainTimes[i]);
    line(`${label}, traced`, unusualTimes[i]);
    const over = spread(unusualTimes[i]).median / spread(unusualPlainTimes[i]).median;
    console.log(`${''.padEnd(52)} the trace: ${over.toFixed(1)}× the plain run`);
});
