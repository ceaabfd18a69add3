// What both pages' builders (build_page.js, make_site_page.js) do to
// the text of a page: fill its template's places, escape what they put in,
// and write the memory-and-output part that both pages show.

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

import { crc32 } from '../pack/crc32.js';
import { makePatch } from '../pack/make_patch.js';

const here = dirname(fileURLToPath(import.meta.url));

export class PageError extends Error {}

// Replaces the one place `marker` stands in `text`; its absence means the
// template and its builder no longer agree, which must not pass unseen.
export function replaceOnce(text, marker, replacement) {
    const at = text.indexOf(marker);
    if (at < 0 || text.indexOf(marker, at + 1) >= 0) {
        throw new PageError(`index.html should hold ${marker} exactly once`);
    }
    return text.slice(0, at) + replacement + text.slice(at + marker.length);
}

export const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// A table as JSON for a <script type="application/json"> element: "<"
// stands in it as itself, so nothing in it can close the element.
export function scriptJson(table) {
    return JSON.stringify(table).replace(/</g, '\\u003c');
}

const gzip = (bytes) => gzipSync(bytes, { level: 9 });

// The lesson's module gzipped at the highest level, and each other module
// as a patch against it (make_patch.js), gzipped too, or gzipped itself
// where that is smaller; each in base64, with the size and CRC-32 of the
// module it unpacks to. The browser's own DecompressionStream undoes the
// gzip (web/pack/packed_modules.js says what each entry holds). The
// modules are taken as given: whatever made them, this only packs them.
export function packModules(modules) {
    const lesson = modules.get('lesson');
    if (lesson === undefined) throw new PageError("the lesson's module, which the others are patched against, is missing");
    const entry = (name, bytes) => {
        const check = { size: bytes.length, crc32: crc32(bytes) };
        const whole = gzip(bytes);
        const patch = name === 'lesson' ? null : gzip(makePatch(lesson, bytes));
        if (patch !== null && patch.length < whole.length) {
            return { packed: 'patch', base: 'lesson', data: patch.toString('base64'), ...check };
        }
        return { packed: 'gzip', data: whole.toString('base64'), ...check };
    };
    return Object.fromEntries([...modules].map(([name, bytes]) => [name, entry(name, bytes)]));
}

// The run's step controls, its memory, its picture and its output, as
// run_section.html holds them, in place of the template's <!-- run section -->
// marker: one picture, and one set of the ids its modules draw into, for
// every page.
export function withRunSection(page) {
    return replaceOnce(page, '<!-- run section -->', readFileSync(join(here, '..', 'run_section', 'run_section.html'), 'utf8').trimEnd());
}
