// Copies the compiler's bundle.js into the site's clang/ folder, with the
// one number in it that is about the files beside it set to theirs there:
// totalSize, the bytes its fetchProgress counts toward, which the package
// gives for its own files. The site's llvm-resources.tar is trimmed
// (trim_resources.js), so the page's progress would otherwise stop short.
//
//     node copy_bundle.js node_modules/@yowasp/clang/gen/bundle.js site/clang/bundle.js
//
// The files are those the bundle fetches by name beside itself; the copy
// is refused unless the package's number is the sum of its own files'.

import { readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { argv, exit } from 'node:process';

const TOTAL = /^var totalSize = (\d+);$/gm;
const FETCHED = /new URL\("\.\/([^"/]+)", import\.meta\.url\)/g;

function fail(message) {
    console.error(`copy_bundle: ${message}`);
    exit(1);
}

const [input, output] = argv.slice(2);
if (input === undefined || output === undefined) {
    console.error('usage: node copy_bundle.js PACKAGE/bundle.js SITE/clang/bundle.js');
    exit(2);
}

const bundle = readFileSync(input, 'utf8');
const totals = [...bundle.matchAll(TOTAL)];
if (totals.length !== 1) fail(`${input} should say "var totalSize = <bytes>;" once, not ${totals.length} times`);
const names = [...new Set([...bundle.matchAll(FETCHED)].map((match) => match[1]))];
if (names.length === 0) fail(`${input} names none of the files it fetches`);

const sizeIn = (folder) => names.reduce((sum, name) => sum + statSync(join(folder, name)).size, 0);
const packageTotal = Number(totals[0][1]);
if (sizeIn(dirname(input)) !== packageTotal) {
    fail(`${input}'s totalSize, ${packageTotal}, is not the size of ${names.join(', ')} beside it`);
}
const siteTotal = sizeIn(dirname(output));
writeFileSync(`${output}.part`, bundle.replace(TOTAL, `var totalSize = ${siteTotal};`));
renameSync(`${output}.part`, output);
console.log(`copy_bundle: the site's compiler files are ${siteTotal} bytes (the package's, ${packageTotal})`);
