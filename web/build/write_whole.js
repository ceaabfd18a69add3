// A build step's output is written beside its place (FILE.part), then
// moved into it: a build stopped halfway leaves no file that looks
// finished, which the next build would take as done.

import { renameSync, writeFileSync } from 'node:fs';

// The ending of a file being written, and where FILE is written until it
// is whole.
export const PART = '.part';
export const partOf = (file) => `${file}${PART}`;

// FILE's part, now whole, moved into place.
export function putInPlace(file) {
    renameSync(partOf(file), file);
}

// `data` (text or bytes) written to FILE, beside and then in place.
export function writeWhole(file, data) {
    writeFileSync(partOf(file), data);
    putInPlace(file);
}
