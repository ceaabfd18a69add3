// Writes a module patch (web/pack/module_patch.js describes the format
// and applies it): the target module as runs of bytes of its own and
// bytes copied from the base, each with its difference.
//
// Greedy, from the front of the target: a run copies from where the
// longest exact match of at least MIN_MATCH bytes begins in the base (the
// place just after the last copy tried first, as the likeliest), then goes
// on past the first bytes that differ, for as long as most bytes still
// agree; what matches nowhere is inserted. The result is small, not the
// smallest: an experiment's patch is a few KB after gzip.

import { uleb } from '../bytes/byte_reader.js';
import { PATCH_MAGIC } from './module_patch.js';
import { crc32 } from './crc32.js';

// Shorter exact matches found far from the last copy cost more to say
// than the bytes they save.
const MIN_MATCH = 8;
// Matches are looked up by their first four bytes; of the places in the
// base where those stand, the last CANDIDATES are tried.
const KEY = 4;
const CANDIDATES = 256;
// A copy goes on through differing bytes until those outnumber the bytes
// that agree, since its last best point, by this many.
const SLACK = 16;

const keyAt = (bytes, at) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

// Where each four-byte key stands in the base.
function indexOf(base) {
    const index = new Map();
    for (let at = 0; at + KEY <= base.length; at++) {
        const key = keyAt(base, at);
        const places = index.get(key);
        if (places === undefined) index.set(key, [at]);
        else places.push(at);
    }
    return index;
}

function matchLength(base, from, target, at) {
    let n = 0;
    while (from + n < base.length && at + n < target.length && base[from + n] === target[at + n]) n++;
    return n;
}

// The longest exact match for the target at `at`: { from, length }.
function longestMatch(base, index, target, at, likeliest) {
    let best = { from: likeliest, length: likeliest < base.length ? matchLength(base, likeliest, target, at) : 0 };
    const places = at + KEY <= target.length ? (index.get(keyAt(target, at)) ?? []) : [];
    for (let i = places.length - 1; i >= Math.max(0, places.length - CANDIDATES); i--) {
        const length = matchLength(base, places[i], target, at);
        if (length > best.length) best = { from: places[i], length };
    }
    return best;
}

// How far a copy that matches exactly for `length` bytes is best taken on
// through bytes that differ.
function extendedLength(base, from, target, at, length) {
    let score = length;
    let best = { score, length };
    for (let n = length; from + n < base.length && at + n < target.length; n++) {
        score += base[from + n] === target[at + n] ? 1 : -1;
        if (score > best.score) best = { score, length: n + 1 };
        else if (score < best.score - SLACK) break;
    }
    return best.length;
}

const pushNumber = (out, value) => out.push(...uleb(value));

const zigzag = (value) => (value < 0 ? -2 * value - 1 : 2 * value);

function pushUint32(out, value) {
    out.push(value & 0xff, (value >>> 8) & 0xff, (value >>> 16) & 0xff, value >>> 24);
}

// The runs that make `target` from `base`, with their inserted bytes and
// their differences.
function runsOf(base, target) {
    const index = indexOf(base);
    const runs = [];
    const inserts = [];
    const differences = [];
    let copiedTo = 0;
    let pending = 0;
    let at = 0;
    while (at < target.length) {
        const match = longestMatch(base, index, target, at, copiedTo + pending);
        if (match.length < MIN_MATCH) {
            inserts.push(target[at++]);
            pending++;
            continue;
        }
        const copy = extendedLength(base, match.from, target, at, match.length);
        runs.push({ insert: pending, copy, seek: match.from - copiedTo });
        for (let k = 0; k < copy; k++) differences.push((target[at + k] - base[match.from + k]) & 0xff);
        copiedTo = match.from + copy;
        pending = 0;
        at += copy;
    }
    if (pending > 0) runs.push({ insert: pending, copy: 0, seek: 0 });
    return { runs, inserts, differences };
}

// The patch that makes `target` from `base` (both Uint8Array), as a
// Uint8Array.
export function makePatch(base, target) {
    const { runs, inserts, differences } = runsOf(base, target);
    const out = [...PATCH_MAGIC].map((c) => c.charCodeAt(0));
    pushNumber(out, base.length);
    pushUint32(out, crc32(base));
    pushNumber(out, target.length);
    pushNumber(out, runs.length);
    for (const { insert, copy, seek } of runs) {
        pushNumber(out, insert);
        pushNumber(out, copy);
        pushNumber(out, zigzag(seek));
    }
    const patch = new Uint8Array(out.length + inserts.length + differences.length);
    patch.set(out);
    patch.set(inserts, out.length);
    patch.set(differences, out.length + inserts.length);
    return patch;
}
