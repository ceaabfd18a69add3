// The modules the built pages hold unpack, as the pages unpack them
// (web/pack/packed_modules.js), to the modules as the build made them,
// byte for byte: the one-file page's lesson and each experiment that
// compiles, and the site page's lesson, each built for the trace and
// rewritten (trace/<name>.wasm), with its trace's tables as built
// (trace/<name>.trace.json). And each, run traced, prints what its plain
// build at -O0 prints, and records what its rewrite did before wasm-opt
// shrank it.
//
// Set by CTest: ARRAY_DEMO_PAGE (the one-file page), ARRAY_DEMO_SITE (the
// site's folder), ARRAY_DEMO_MODULES (the module's build, where each
// program's builds for the trace lie in trace/, and each experiment's
// files in experiments/). The experiments are those web/lesson/experiments.js
// lists, the one list the build reads too.

import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { env } from 'node:process';
import { describe, test } from 'node:test';

import { EXPERIMENTS } from '../../web/lesson/experiments.js';
import { unpackModule } from '../../web/pack/packed_modules.js';
import { runModule } from '../../web/run/run_module.js';
import { runTraced } from '../../web/trace/run.js';
import { readTrace } from '../../web/trace/step_state.js';
import { PAGE_PROGRAMS } from '../browser/programs.mjs';
import { LESSON_LINES, PAGE_LESSON_STEPS, STEPS_LOOKED_AT, describeStep } from '../browser/trace_expected.mjs';

const { ARRAY_DEMO_PAGE: PAGE, ARRAY_DEMO_SITE: SITE, ARRAY_DEMO_MODULES: MODULES } = env;

// One of the page's JSON tables, as the page itself parses it.
function tableOf(page, id = 'program-modules') {
    const found = readFileSync(page, 'utf8').match(
        new RegExp(`<script id="${id}" type="application/json">(.*?)</script>`, 's'),
    );
    assert.ok(found, `${page} holds a #${id} table`);
    return JSON.parse(found[1]);
}

function unpackFrom(table, name) {
    const named = (other) => unpackModule(other, table[other], named);
    return named(name);
}

const traced = (name, kind = '') => join(MODULES, 'trace', `${name}${kind}.wasm`);
const tablesOf = (name) => JSON.parse(readFileSync(join(MODULES, 'trace', `${name}.trace.json`), 'utf8'));

// The experiments as the build reads them, from the one list of them, and
// of them those that compile.
const EXPERIMENT_NAMES = EXPERIMENTS.map(({ name }) => name);
const COMPILED = EXPERIMENTS.filter(({ compiles }) => compiles).map(({ name }) => name);

// Each module the build made for the trace, the lesson's and each of the
// experiments that compile, by the name the page knows it by.
const builtModules = () => new Map(['lesson', ...COMPILED].map((name) => [name, traced(name)]));

// The files the build makes of each program for the trace
// (array_demo_trace_module), beside the trace's hooks.
const traceFiles = (names) => [
    'array_demo_trace.c',
    'array_demo_trace.o',
    ...names.flatMap((name) =>
        ['.o', '_debug.wasm', '_rewritten.wasm', '.trace.json', '.wasm', '_plain.wasm'].map((end) => `${name}${end}`),
    ),
];

async function assertHoldsAsBuilt(page, built) {
    const table = tableOf(page);
    const traces = tableOf(page, 'program-traces');
    assert.deepEqual(Object.keys(table).sort(), [...built.keys()].sort(), 'the page holds each module built, no other');
    assert.deepEqual(Object.keys(traces).sort(), [...built.keys()].sort(), "and each one's trace's tables");
    for (const [name, file] of built) {
        const unpacked = Buffer.from(await unpackFrom(table, name));
        assert.ok(unpacked.equals(readFileSync(file)), `${name} unpacks to ${file} byte for byte`);
        assert.deepEqual(traces[name], tablesOf(name), `${name}'s tables as built`);
    }
}

// A trace as plain data, to compare whole.
const plainData = (trace) => JSON.stringify(trace, (key, value) => (ArrayBuffer.isView(value) ? [...value] : value));

describe('the pages as built', () => {
    test('the build holds what it made of each experiment web/lesson/experiments.js lists, and of no other', () => {
        const experiments = join(MODULES, 'experiments');
        assert.deepEqual(
            readdirSync(experiments).sort(),
            [...EXPERIMENT_NAMES].sort(),
            `the folders of ${experiments}`,
        );
        const trace = join(MODULES, 'trace');
        assert.deepEqual(
            readdirSync(trace).sort(),
            traceFiles(['lesson', ...COMPILED]).sort(),
            `the files of ${trace}`,
        );
    });

    test("the one-file page's modules unpack to the lesson's and the experiments' modules as built", async () => {
        await assertHoldsAsBuilt(PAGE, builtModules());
    });

    test('the one-file page holds the lesson whole and each experiment as a patch against it', () => {
        const table = tableOf(PAGE);
        for (const [name, { packed, base }] of Object.entries(table)) {
            assert.deepEqual(
                { packed, base },
                name === 'lesson' ? { packed: 'gzip', base: undefined } : { packed: 'patch', base: 'lesson' },
                name,
            );
        }
    });

    test("the site's page holds the lesson's module as built", async () => {
        await assertHoldsAsBuilt(join(SITE, 'index.html'), new Map([['lesson', traced('lesson')]]));
    });
});

describe("the one-file page's modules, run traced", () => {
    for (const name of builtModules().keys()) {
        test(`${name} prints what its plain build prints, and records what its rewrite did before it was shrunk`, async () => {
            const tables = tablesOf(name);
            const shrunk = await runTraced({ ...tables, module: readFileSync(traced(name)) });
            const rewritten = await runTraced({ ...tables, module: readFileSync(traced(name, '_rewritten')) });
            const plain = await runModule(readFileSync(traced(name, '_plain')), () => {});
            assert.deepEqual(shrunk.run, plain);
            assert.deepEqual(rewritten.run, plain);
            assert.ok(shrunk.trace.steps.count > 40, `${shrunk.trace.steps.count} steps`);
            assert.equal(plainData(shrunk.trace), plainData(rewritten.trace));
        });
    }
});

describe("the one-file page's lesson's trace, as the browser cases expect it", () => {
    test('43 steps, the lines and the steps looked at as trace_expected.mjs writes them', async () => {
        const { trace } = await runTraced({ ...tablesOf('lesson'), module: readFileSync(traced('lesson')) });
        const lines = Array.from(trace.steps.line);
        const states = Object.fromEntries(STEPS_LOOKED_AT.map((i) => [i, describeStep(readTrace(trace).state(i))]));
        assert.deepEqual(
            { steps: trace.steps.count, lines, states },
            {
                steps: 43,
                lines: LESSON_LINES,
                states: PAGE_LESSON_STEPS,
            },
        );
    });
});

// An experiment is added in three places (HACKING.md, "Adding an
// experiment"): the list, the browser cases' table of what each program
// must show, and the README's "Try it yourself". The build follows the
// list alone; these hold the other two to it.
describe("the one-file page's experiments, where else they are written", () => {
    test('each program the page holds has what it must show written out in tests/browser/programs.mjs', () => {
        const held = [...Object.keys(tableOf(PAGE)), ...Object.keys(tableOf(PAGE, 'compile-messages'))];
        assert.deepEqual(
            held.sort(),
            [...PAGE_PROGRAMS].sort(),
            'the programs of the page, and those of tests/browser/programs.mjs that open in it',
        );
    });

    test('each experiment has its item in the README\'s "Try it yourself", by its label', () => {
        const readme = readFileSync(fileURLToPath(new URL('../../README.md', import.meta.url)), 'utf8');
        const tryIt = readme.slice(readme.indexOf('## Try it yourself'), readme.indexOf('## No compiler?'));
        const missing = EXPERIMENTS.filter(({ label }) => !tryIt.includes(`(page: "${label}")`));
        assert.deepEqual(
            missing.map(({ name, label }) => `${name}: (page: "${label}")`),
            [],
            'experiments the README does not name',
        );
    });
});
