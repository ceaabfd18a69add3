// Writes the compiler's llvm-resources.tar trimmed to what the site's
// compiles read, by the list in resources_kept.js, and says what it kept.
//
//     node trim_resources.js node_modules/@yowasp/clang/gen/llvm-resources.tar site/clang/llvm-resources.tar
//
// A pattern of the list that matches nothing fails the build: the package
// has moved or renamed what it meant, and the list is to be read again.

import { readFileSync } from 'node:fs';
import { argv, exit } from 'node:process';

import { KEPT, LEFT_OUT } from './resources_kept.js';
import { writeWhole } from './write_whole.js';
import { tarEntries, tarOf } from './tar_entries.js';

function patternRegExp(pattern) {
    const source = pattern
        .split(/(\*\*|\*)/)
        .map((part) => {
            if (part === '**') return '.*';
            if (part === '*') return '[^/]*';
            return part.replace(/[.+?^${}()|[\]\\]/g, '\\$&');
        })
        .join('');
    return new RegExp(`^${source}$`);
}

function matchers(groups) {
    return groups.flatMap(({ paths }) => paths.map((pattern) => ({ pattern, regExp: patternRegExp(pattern) })));
}

// The entries kept, and the patterns that matched no file.
function trimmed(entries) {
    const kept = matchers(KEPT);
    const leftOut = matchers(LEFT_OUT);
    const used = new Set();
    const matching = (list, path) => list.filter(({ regExp }) => regExp.test(path));
    const keptFiles = new Set();
    for (const { path, type } of entries) {
        if (type !== 'file') continue;
        const keeps = matching(kept, path);
        const leaves = matching(leftOut, path);
        [...keeps, ...leaves].forEach(({ pattern }) => used.add(pattern));
        if (keeps.length > 0 && leaves.length === 0) keptFiles.add(path);
    }
    const holdsKept = (directory) => [...keptFiles].some((path) => path.startsWith(`${directory}/`));
    const result = entries.filter(({ path, type }) => (type === 'file' ? keptFiles.has(path) : holdsKept(path)));
    const unused = [...kept, ...leftOut].map(({ pattern }) => pattern).filter((pattern) => !used.has(pattern));
    return { entries: result, unused };
}

const [input, output] = argv.slice(2);
if (input === undefined || output === undefined) {
    console.error('usage: node trim_resources.js FULL.tar TRIMMED.tar');
    exit(2);
}

let result;
try {
    const entries = tarEntries(readFileSync(input));
    result = { all: entries, ...trimmed(entries) };
} catch (error) {
    console.error(`trim_resources: ${input}: ${error.message}`);
    exit(1);
}
if (result.unused.length > 0) {
    console.error(`trim_resources: these patterns of resources_kept.js match nothing in ${input}:`);
    result.unused.forEach((pattern) => console.error(`    ${pattern}`));
    exit(1);
}

const tar = tarOf(result.entries);
writeWhole(output, tar);

const files = (entries) => entries.filter(({ type }) => type === 'file');
const bytes = (entries) => files(entries).reduce((sum, { size }) => sum + size, 0);
const mb = (count) => (count / 1e6).toFixed(2);
console.log(
    `trim_resources: kept ${files(result.entries).length} of ${files(result.all).length} files, ` +
        `${mb(bytes(result.entries))} of ${mb(bytes(result.all))} MB; the tar is ${mb(tar.length)} MB`,
);
