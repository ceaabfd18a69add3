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
// program's builds for the trace lie in trace/, and the experiments' names
// in experiments/).

import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { env } from 'node:process';
import { describe, test } from 'node:test';

import { unpackModule } from '../../web/pack/packed_modules.js';
import { runModule } from '../../web/run/run_module.js';
import { runTraced } from '../../web/trace/run.js';
import { readTrace } from '../../web/trace/step_state.js';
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

// Each module the build made for the trace, by the name the page knows
// it by.
function builtModules() {
    const built = new Map([['lesson', traced('lesson')]]);
    for (const name of readdirSync(join(MODULES, 'experiments')).sort()) {
        if (existsSync(traced(name))) built.set(name, traced(name));
    }
    return built;
}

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
    test("the one-file page's modules unpack to the lesson's and the experiments' modules as built", async () => {
        const built = builtModules();
        assert.deepEqual(
            [...built.keys()],
            ['lesson', 'char', 'char-without-cast', 'double', 'one-past-the-end', 'read-past-the-end'],
        );
        await assertHoldsAsBuilt(PAGE, built);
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
