// Checks the built site against what static hosts allow: no file may be
// as large as 100 MiB, GitHub Pages' limit (and GitHub's, for a file in a
// repository). Says which files are over, and fails.
//
//     node check_site.js site/

import { readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { argv, exit } from 'node:process';

const LIMIT = 100 * 1024 * 1024;

function* filesUnder(dir) {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
        const path = join(dir, entry.name);
        if (entry.isDirectory()) yield* filesUnder(path);
        else yield path;
    }
}

const site = argv[2];
if (site === undefined) {
    console.error('usage: node check_site.js site/');
    exit(2);
}
const over = [...filesUnder(site)].filter((file) => statSync(file).size >= LIMIT);
for (const file of over) {
    console.error(`check_site: ${relative(site, file)} is ${statSync(file).size} bytes, over a static host's limit of ${LIMIT}`);
}
exit(over.length > 0 ? 1 : 0);
