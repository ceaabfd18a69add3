// A module patch: one module written as the changes from another that it
// is mostly like (the base). The experiments are the lesson with a line or
// two changed, and their modules differ from the lesson's in a few places,
// and, around them, in numbers that moved: addresses, function indices,
// offsets. So a patch is a list of runs, each of bytes of its own (an
// insert) and then bytes copied from the base, each plus a difference,
// which is zero where the bytes are the same and, where a number moved, the
// same few values over and over; gzip then packs the differences very
// small. web/pack/make_patch.js writes patches; this file reads them.
//
// The layout, numbers unsigned LEB128 unless said:
//
//     "mpt1"                      what the bytes are
//     base size, base CRC-32      the base the patch was made from; the
//                                 CRC four bytes, little-endian
//     target size                 the size of the module it makes
//     run count
//     each run: insert length, copy length, seek
//     the inserts, run after run
//     the differences, one a copied byte, run after run
//
// A run writes out its insert, then copies `copy length` bytes of the base,
// from where the run before it stopped copying (0 at first) moved by
// `seek`, a signed number in zigzag form (0, -1, 1, -2, ... as 0, 1, 2,
// 3, ...), adding to each its difference, modulo 256.

import { crc32 } from './crc32.js';

export const PATCH_MAGIC = 'mpt1';

// The patch's bytes, read from the front; running past the end means the
// patch was cut short. Its own LEB128, not web/bytes/byte_reader.js's: the
// one-file page inlines this file, and would carry all of that one with it
// (measured in docs/measured.md).
function reader(patch) {
    let at = 0;
    const need = (count) => {
        if (at + count > patch.length) throw new Error('the patch ends too soon');
    };
    return {
        number() {
            let value = 0;
            for (let scale = 1; ; scale *= 128) {
                need(1);
                const byte = patch[at++];
                value += (byte & 0x7f) * scale;
                if (byte < 0x80) return value;
                if (scale > 2 ** 42) throw new Error('the patch holds a number too large');
            }
        },
        signed() {
            const zigzag = this.number();
            return zigzag % 2 === 0 ? zigzag / 2 : -(zigzag + 1) / 2;
        },
        uint32() {
            need(4);
            const value = (patch[at] | (patch[at + 1] << 8) | (patch[at + 2] << 16) | (patch[at + 3] << 24)) >>> 0;
            at += 4;
            return value;
        },
        bytes(count) {
            need(count);
            at += count;
            return patch.subarray(at - count, at);
        },
        left: () => patch.length - at,
    };
}

function readHeader(read) {
    const magic = String.fromCharCode(...read.bytes(PATCH_MAGIC.length));
    if (magic !== PATCH_MAGIC) throw new Error('these bytes are not a module patch');
    return { baseSize: read.number(), baseCrc: read.uint32(), targetSize: read.number() };
}

function readRuns(read) {
    const count = read.number();
    const runs = [];
    for (let i = 0; i < count; i++) runs.push({ insert: read.number(), copy: read.number(), seek: read.signed() });
    return runs;
}

const describe = (size, crc) => `${size} bytes of CRC-32 ${crc.toString(16).padStart(8, '0')}`;

// The module `patch` makes from `base` (both Uint8Array). Throws, saying
// why, for a patch made from another base, one cut short or with bytes
// left over, and one whose runs reach outside the base or do not make a
// module of the size it says.
export function applyPatch(base, patch) {
    const read = reader(patch);
    const { baseSize, baseCrc, targetSize } = readHeader(read);
    const given = { size: base.length, crc: crc32(base) };
    if (given.size !== baseSize || given.crc !== baseCrc) {
        throw new Error(
            `the patch was made from another base: ${describe(baseSize, baseCrc)}, ` +
                `where the base given is ${describe(given.size, given.crc)}`,
        );
    }
    const runs = readRuns(read);
    const inserted = runs.reduce((sum, run) => sum + run.insert, 0);
    const copied = runs.reduce((sum, run) => sum + run.copy, 0);
    if (inserted + copied !== targetSize) {
        throw new Error(`the patch's runs make ${inserted + copied} bytes, not the ${targetSize} it says`);
    }
    const inserts = read.bytes(inserted);
    const differences = read.bytes(copied);
    if (read.left() !== 0) throw new Error(`the patch has ${read.left()} bytes left over`);

    const target = new Uint8Array(targetSize);
    let out = 0;
    let fromInserts = 0;
    let fromDifferences = 0;
    let from = 0;
    for (const { insert, copy, seek } of runs) {
        target.set(inserts.subarray(fromInserts, fromInserts + insert), out);
        fromInserts += insert;
        out += insert;
        from += seek;
        if (from < 0 || from + copy > base.length) throw new Error('the patch copies from outside its base');
        for (let k = 0; k < copy; k++) target[out + k] = base[from + k] + differences[fromDifferences + k];
        fromDifferences += copy;
        out += copy;
        from += copy;
    }
    return target;
}
