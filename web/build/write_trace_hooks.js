// Writes the trace's hooks (web/trace/hooks.js) as the C file they
// are, for a build that compiles them with its own Clang and links them
// with a program, as the site's compile does with its.
//
//     node write_trace_hooks.js --out DIR/array_demo_trace.c

import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import { argv, exit } from 'node:process';
import { parseArgs } from 'node:util';

import { HOOKS_SOURCE } from '../trace/hooks.js';

const { values } = parseArgs({ args: argv.slice(2), options: { out: { type: 'string' } } });
if (!values.out) {
    console.error('usage: node write_trace_hooks.js --out DIR/array_demo_trace.c');
    exit(2);
}
mkdirSync(dirname(values.out), { recursive: true });
writeFileSync(values.out, HOOKS_SOURCE);
