// The modules the built pages hold unpack, as the pages unpack them
// (web/common/packed_modules.js), to the modules as the build made them,
// byte for byte: the one-file page's lesson and each experiment that
// compiles, and the site page's lesson.
//
// Set by CTest: ARRAY_DEMO_PAGE (the one-file page), ARRAY_DEMO_SITE (the
// site's folder), ARRAY_DEMO_MODULES (the module's build, where the lesson's
// module is array_demo.wasm and each experiment's
// experiments/<name>/<name>.wasm).

import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { env } from 'node:process';
import { describe, test } from 'node:test';

import { unpackModule } from '../../web/common/packed_modules.js';

const { ARRAY_DEMO_PAGE: PAGE, ARRAY_DEMO_SITE: SITE, ARRAY_DEMO_MODULES: MODULES } = env;

// The page's #program-modules table, as the page itself parses it.
function tableOf(page) {
    const found = readFileSync(page, 'utf8').match(
        /<script id="program-modules" type="application\/json">(.*?)<\/script>/s,
    );
    assert.ok(found, `${page} holds a #program-modules table`);
    return JSON.parse(found[1]);
}

function unpackFrom(table, name) {
    const named = (other) => unpackModule(other, table[other], named);
    return named(name);
}

// Each module the build made, by the name the page knows it by.
function builtModules() {
    const built = new Map([['lesson', join(MODULES, 'array_demo.wasm')]]);
    for (const name of readdirSync(join(MODULES, 'experiments')).sort()) {
        const file = join(MODULES, 'experiments', name, `${name}.wasm`);
        if (existsSync(file)) built.set(name, file);
    }
    return built;
}

async function assertHoldsAsBuilt(page, built) {
    const table = tableOf(page);
    assert.deepEqual(Object.keys(table).sort(), [...built.keys()].sort(), 'the page holds each module built, no other');
    for (const [name, file] of built) {
        const unpacked = Buffer.from(await unpackFrom(table, name));
        assert.ok(unpacked.equals(readFileSync(file)), `${name} unpacks to ${file} byte for byte`);
    }
}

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
        await assertHoldsAsBuilt(join(SITE, 'index.html'), new Map([['lesson', join(MODULES, 'array_demo.wasm')]]));
    });
});
