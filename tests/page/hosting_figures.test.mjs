// The figures of web/site/HOSTING.md's "How big it is", held to the site
// as built: how many files the folder has, their size as they are and
// with their compressed copies, and its largest file. The host's guide is
// one text, read in the repository before a build and in the site as its
// README, so its figures are written in it by hand and checked here; when
// the site changes, the failure gives the sentences to write.
//
// Sizes are in MB of 10^6 bytes, whole, as bench/site.mjs counts them.
//
// Set by CTest: ARRAY_DEMO_SITE (the site's folder as built).

import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { env } from 'node:process';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const { ARRAY_DEMO_SITE: SITE } = env;
const HOSTING = fileURLToPath(new URL('../../web/site/HOSTING.md', import.meta.url));

// The figures as HOSTING.md states them.
function stated() {
    const text = readFileSync(HOSTING, 'utf8').replace(/\s+/g, ' ');
    const folder = text.match(
        /About (\d+) MB as the files are, and (\d+) MB with their compressed copies, in (\d+) files\./,
    );
    const largest = text.match(/The largest file, `([^`]+)`, is (\d+) MB/);
    assert.ok(folder && largest, `${HOSTING} states the folder's size and its largest file, in "How big it is"`);
    return {
        raw: Number(folder[1]),
        withCopies: Number(folder[2]),
        files: Number(folder[3]),
        largest: largest[1],
        largestSize: Number(largest[2]),
    };
}

// The same figures, measured in the folder.
function measured() {
    const files = readdirSync(SITE, { withFileTypes: true, recursive: true })
        .filter((entry) => entry.isFile())
        .map((entry) =>
            relative(SITE, join(entry.parentPath ?? entry.path, entry.name))
                .split('\\')
                .join('/'),
        );
    const size = (path) => statSync(join(SITE, path)).size;
    const sum = (paths) => paths.reduce((total, path) => total + size(path), 0);
    const largest = files.reduce((big, path) => (size(path) > size(big) ? path : big));
    const mb = (bytes) => Math.round(bytes / 1e6);
    return {
        raw: mb(sum(files.filter((path) => !/\.(gz|br)$/.test(path)))),
        withCopies: mb(sum(files)),
        files: files.length,
        largest,
        largestSize: mb(size(largest)),
    };
}

test("web/site/HOSTING.md's figures are the site's as built: its files, their size, its largest file", () => {
    const site = measured();
    assert.deepEqual(
        stated(),
        site,
        `the figures of web/site/HOSTING.md ("How big it is"), and those of ${SITE}: write there ` +
            `"About ${site.raw} MB as the files are, and ${site.withCopies} MB with their compressed copies, ` +
            `in ${site.files} files." and "The largest file, \`${site.largest}\`, is ${site.largestSize} MB"`,
    );
});
