// Runs some cases of one browser test file, as CTest's browser tests do
// (tests/wasm.cmake): each case given by how its name begins, all of them
// in one `node --test` of the file, so in one engine (suite.mjs launches
// it once for the file). Its TAP goes on to standard output as it comes.
//
//     node run_cases.mjs FILE BEGINNING...
//
// Fails where a case fails, and where a beginning names no case of the
// file: a case that was renamed must not pass with nothing run. Where
// every case was skipped, it ends by saying "browser cases skipped: <why>",
// the words tests/wasm.cmake's SKIP_REGULAR_EXPRESSION looks for; a file
// some of whose cases ran passes or fails by those, its skipped ones said
// in its TAP.

import { spawn } from 'node:child_process';
import { argv, execPath, exit, stdout } from 'node:process';

const [file, ...beginnings] = argv.slice(2);
if (file === undefined || beginnings.length === 0) {
    console.error('usage: node run_cases.mjs FILE BEGINNING...');
    exit(2);
}

// node:test's words for a case it left out by its name.
const NOT_CHOSEN = 'test name does not match pattern';

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const pattern = `^(?:${beginnings.map(escapeRegExp).join('|')})`;

// The top-level cases of a TAP report: { name, failed, skipped (its reason, or null) }.
function readCases(tap) {
    const cases = [];
    for (const line of tap.split('\n')) {
        const found = /^(not ok|ok) \d+ - (.*?)(?: # SKIP(?: (.*))?)?$/.exec(line);
        if (found === null) continue;
        const name = found[2].replace(/\\(.)/g, (escaped, character) => (character === 'n' ? '\n' : character));
        cases.push({
            name,
            failed: found[1] === 'not ok',
            skipped: line.includes(' # SKIP') ? (found[3] ?? '') : null,
        });
    }
    return cases;
}

const child = spawn(execPath, ['--test', '--test-reporter=tap', `--test-name-pattern=${pattern}`, file], {
    stdio: ['ignore', 'pipe', 'inherit'],
});
let tap = '';
child.stdout.on('data', (data) => {
    tap += data;
    stdout.write(data);
});
const code = await new Promise((resolve) => child.on('close', (status, signal) => resolve(status ?? signal)));

const chosen = readCases(tap).filter(({ skipped }) => skipped !== NOT_CHOSEN);
const unmatched = beginnings.filter((beginning) => !chosen.some(({ name }) => name.startsWith(beginning)));
for (const beginning of unmatched) console.log(`# no case of ${file} begins with: ${beginning}`);
if (code !== 0 || unmatched.length > 0 || chosen.some(({ failed }) => failed)) exit(1);
if (chosen.every(({ skipped }) => skipped !== null)) {
    console.log(`browser cases skipped: ${chosen[0].skipped.replace(/^browser case skipped: /, '')}`);
}
