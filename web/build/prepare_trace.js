// Reads a module built for the trace (at -O0 with -g -gdwarf-4, linked
// with the trace's hooks), and writes it rewritten to call them, with the
// tables its run's recorder needs: the same prepareTrace the site's
// compile worker runs on the modules it compiles, so that the one-file
// page steps its programs as the site does. The rewritten module has no
// debug sections; the tables are all of its DWARF the trace uses.
//
//     node prepare_trace.js --module DEBUG.wasm --source main.cpp --out-module TRACED.wasm --out-tables TABLES.json

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, dirname } from 'node:path';
import { argv, exit } from 'node:process';
import { parseArgs } from 'node:util';

import { prepareTrace } from '../trace/prepare.js';

const USAGE =
    'usage: node prepare_trace.js --module DEBUG.wasm --source main.cpp --out-module TRACED.wasm --out-tables TABLES.json';

function main() {
    const { values } = parseArgs({
        args: argv.slice(2),
        options: {
            module: { type: 'string' },
            source: { type: 'string' },
            'out-module': { type: 'string' },
            'out-tables': { type: 'string' },
        },
    });
    if (!values.module || !values.source || !values['out-module'] || !values['out-tables']) {
        console.error(USAGE);
        exit(2);
    }
    const source = readFileSync(values.source, 'utf8');
    let prepared;
    try {
        // The page's programs (the lesson and its experiments) write their
        // variables in their own code alone: the library's writes, told,
        // would make every module a fifth larger and say nothing more.
        prepared = prepareTrace(new Uint8Array(readFileSync(values.module)), {
            sourceName: basename(values.source),
            source,
            libraryWrites: false,
        });
    } catch (error) {
        console.error(`${values.module} could not be prepared for the trace: ${error.message}`);
        exit(1);
    }
    if (prepared.places.length === 0) {
        console.error(`${values.module}: the trace found no step of ${basename(values.source)} in it`);
        exit(1);
    }
    for (const reason of prepared.refused) console.warn(`${values.module}: left out of the trace: ${reason}`);
    const { places, functions, globals, globalsRefused, memory, heapChecked } = prepared;
    for (const out of [values['out-module'], values['out-tables']]) mkdirSync(dirname(out), { recursive: true });
    writeFileSync(values['out-module'], prepared.module);
    writeFileSync(
        values['out-tables'],
        JSON.stringify({ places, functions, globals, globalsRefused, memory, heapChecked }),
    );
}

main();
