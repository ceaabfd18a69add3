// The one-file page's packing of its modules, piece by piece, in Node: the
// patch format (web/pack/make_patch.js writes it, web/pack/module_patch.js
// applies it), CRC-32, the base64 loop for engines without
// Uint8Array.fromBase64, and a packed module's entry, whole or damaged.
//
// The fixtures are a line of the lesson and texts made from it, small
// enough that each patch is written out here byte for byte.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { decodeBase64ByLoop } from '../../web/pack/base64.js';
import { crc32 } from '../../web/pack/crc32.js';
import { applyPatch } from '../../web/pack/module_patch.js';
import { unpackModule } from '../../web/pack/packed_modules.js';
import { makePatch } from '../../web/pack/make_patch.js';
import { packModules } from '../../web/build/page_text.js';

const text = (string) => new TextEncoder().encode(string);
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const zeros = (count) => '00'.repeat(count);

// 39 bytes, CRC-32 f9ddf84a.
const BASE = text('int myArray[5] = {4, 67, 24, 265, 231};');
// "mpt1", the base's size and CRC-32 (little-endian).
const FROM_BASE = '6d707431' + '27' + '4af8ddf9';

// Each patch as its fields: header (target size, run count), the runs
// (insert, copy, seek in zigzag form), the inserts, the differences.
const PATCHES = [
    {
        what: 'the same module: one run that copies all, inserting nothing',
        target: 'int myArray[5] = {4, 67, 24, 265, 231};',
        patch: [FROM_BASE, '27 01', '00 27 00', '', zeros(39)],
    },
    {
        what: 'one byte changed: one copy, its difference 1 where 67 became 68',
        target: 'int myArray[5] = {4, 68, 24, 265, 231};',
        patch: [FROM_BASE, '27 01', '00 27 00', '', zeros(22) + '01' + zeros(16)],
    },
    {
        what: 'longer than the base: the whole base, then an insert with nothing copied after it',
        target: 'int myArray[5] = {4, 67, 24, 265, 231}; int* ptr;',
        patch: [FROM_BASE, '31 02', '00 27 00  0a 00 00', hex(text(' int* ptr;')), zeros(39)],
    },
    {
        what: 'shorter than the base: its front copied',
        target: 'int myArray[5] = {4, 67, 24',
        patch: [FROM_BASE, '1b 01', '00 1b 00', '', zeros(27)],
    },
    {
        what: 'bytes before the base: an insert, then the copy',
        target: 'static int myArray[5] = {4, 67, 24, 265, 231};',
        patch: [FROM_BASE, '2e 01', '07 27 00', hex(text('static ')), zeros(39)],
    },
    {
        what: 'its halves swapped: a copy 17 bytes on, then one 39 back (zigzag 77)',
        target: '{4, 67, 24, 265, 231};int myArray[5] = ',
        patch: [FROM_BASE, '27 02', '00 16 22  00 11 4d', '', zeros(39)],
    },
    {
        what: 'nothing like the base: one insert of it all',
        target: 'double d = 2.5;',
        patch: [FROM_BASE, '0f 01', '0f 00 00', hex(text('double d = 2.5;')), ''],
    },
    { what: 'empty: no runs', target: '', patch: [FROM_BASE, '00 00', '', '', ''] },
];

const joined = (fields) => fields.join('').replace(/ /g, '');

describe('a module patch', () => {
    for (const { what, target, patch } of PATCHES) {
        test(`of ${what}`, () => {
            const made = makePatch(BASE, text(target));
            assert.equal(hex(made), joined(patch));
            assert.equal(hex(applyPatch(BASE, made)), hex(text(target)));
        });
    }

    test('from an empty base: all inserted, the base 0 bytes of CRC-32 0', () => {
        const made = makePatch(new Uint8Array(0), text('char c;'));
        assert.equal(hex(made), joined(['6d707431', '00', '00000000', '07 01', '07 00 00', hex(text('char c;')), '']));
        assert.equal(hex(applyPatch(new Uint8Array(0), made)), hex(text('char c;')));
    });
});

const cut = (bytes, count) => bytes.slice(0, bytes.length - count);
const withByte = (bytes, at, value) => Object.assign(bytes.slice(), { [at]: value });
const fromHex = (fields) => Uint8Array.from(Buffer.from(joined(fields), 'hex'));
const OF_BASE = makePatch(BASE, text('static int myArray[5] = {4, 67, 24, 265, 231};'));

// Each patch that must be refused, the base it is applied to, and what
// the refusal says.
const REFUSED = [
    {
        what: 'applied to another base of the same size',
        base: text('int myArray[5] = {4, 67, 24, 265, 232};'),
        patch: OF_BASE,
        says: 'the patch was made from another base: 39 bytes of CRC-32 f9ddf84a, where the base given is 39 bytes of CRC-32 fb9b4613',
    },
    {
        what: 'applied to a base of another size',
        base: text('int myArray[5]'),
        patch: OF_BASE,
        says: 'the patch was made from another base: 39 bytes of CRC-32 f9ddf84a, where the base given is 14 bytes of CRC-32 63a120ac',
    },
    { what: 'cut short by a byte', base: BASE, patch: cut(OF_BASE, 1), says: 'the patch ends too soon' },
    { what: 'cut short in its header', base: BASE, patch: OF_BASE.slice(0, 6), says: 'the patch ends too soon' },
    {
        what: 'with a byte after its end',
        base: BASE,
        patch: Uint8Array.of(...OF_BASE, 0),
        says: 'the patch has 1 bytes left over',
    },
    {
        what: 'not a patch at all',
        base: BASE,
        patch: text('\x1f\x8b\x08\x00'),
        says: 'these bytes are not a module patch',
    },
    {
        what: 'whose copy starts past the base',
        base: BASE,
        patch: fromHex([FROM_BASE, '01 01', '00 01 50', '', '00']),
        says: 'the patch copies from outside its base',
    },
    {
        what: 'whose copy runs on past the base',
        base: BASE,
        patch: fromHex([FROM_BASE, '28 01', '00 28 00', '', zeros(40)]),
        says: 'the patch copies from outside its base',
    },
    {
        what: 'whose runs make less than it says',
        base: BASE,
        patch: fromHex([FROM_BASE, '28 01', '00 27 00', '', zeros(39)]),
        says: "the patch's runs make 39 bytes, not the 40 it says",
    },
    {
        what: 'whose differences changed: applied, but to other bytes (the entry checks those)',
        base: BASE,
        patch: withByte(OF_BASE, OF_BASE.length - 1, 1),
        makes: 'static int myArray[5] = {4, 67, 24, 265, 231}<',
    },
];

describe('a module patch that cannot make its module', () => {
    for (const { what, base, patch, says, makes } of REFUSED) {
        test(`is refused: ${what}`, () => {
            if (makes !== undefined) assert.equal(hex(applyPatch(base, patch)), hex(text(makes)));
            else assert.throws(() => applyPatch(base, patch), { message: says });
        });
    }
});

describe('CRC-32', () => {
    const KNOWN = [
        ['', 0x00000000],
        ['123456789', 0xcbf43926],
        ['The quick brown fox jumps over the lazy dog', 0x414fa339],
        ['int myArray[5] = {4, 67, 24, 265, 231};', 0xf9ddf84a],
    ];
    for (const [input, crc] of KNOWN) {
        test(`of "${input}" is ${crc.toString(16).padStart(8, '0')}`, () => assert.equal(crc32(text(input)), crc));
    }
});

describe('base64 by the loop', () => {
    const DECODED = [
        ['', []],
        ['TQ==', [77]],
        ['TWE=', [77, 97]],
        ['TWFu', [77, 97, 110]],
        ['/+8A', [255, 239, 0]],
        ['AAECAwQ=', [0, 1, 2, 3, 4]],
    ];
    for (const [input, bytes] of DECODED) {
        test(`reads "${input}" as [${bytes}]`, () => assert.deepEqual([...decodeBase64ByLoop(input)], bytes));
    }

    test('reads 100,000 bytes of every value as Buffer does', () => {
        const bytes = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 7919) % 256);
        const encoded = Buffer.from(bytes).toString('base64');
        assert.ok(Buffer.from(decodeBase64ByLoop(encoded)).equals(Buffer.from(encoded, 'base64')));
    });

    const REFUSED_TEXT = [
        ['TWF', 'not base64: 3 characters, not a multiple of 4'],
        ['TW=u', 'not base64: "=" at 2'],
        ['TWF!', 'not base64: "!" at 3'],
        ['TWFé', 'not base64: "é" at 3'],
        ['T===', 'not base64: "=" at 1'],
    ];
    for (const [input, says] of REFUSED_TEXT) {
        test(`refuses "${input}"`, () =>
            assert.throws(() => decodeBase64ByLoop(input), { name: 'SyntaxError', message: says }));
    }
});

// A table packed as the page's builder packs it: the lesson, and an
// experiment patched against it (CRC-32s dfa07981 and 86b65724).
const LESSON = text('int myArray[5] = {4, 67, 24, 265, 231};'.repeat(20));
const EXPERIMENT = text('char myArray[5] = {4, 67, 24, 265, 231};'.repeat(20));
// Another lesson of the same size, its last element 232 (CRC-32 964189ac).
const OTHER_LESSON = text('int myArray[5] = {4, 67, 24, 265, 232};'.repeat(20));
const packed = () =>
    packModules(
        new Map([
            ['lesson', LESSON],
            ['char', EXPERIMENT],
        ]),
    );

function unpackFrom(table, name) {
    const named = (other) => unpackModule(other, table[other], named);
    return named(name);
}

const cutData = (entry) => ({ ...entry, data: entry.data.slice(0, entry.data.length / 2) });
const changeData = (entry) => {
    const at = Math.floor(entry.data.length / 2);
    const other = entry.data[at] === 'A' ? 'B' : 'A';
    return { ...entry, data: entry.data.slice(0, at) + other + entry.data.slice(at + 1) };
};

describe("a module's entry", () => {
    test('of the lesson is gzipped whole, and of the experiment a patch against the lesson', () => {
        const table = packed();
        assert.deepEqual(
            Object.entries(table).map(([name, { packed: how, base, size, crc32: crc }]) => ({
                name,
                how,
                base,
                size,
                crc,
            })),
            [
                { name: 'lesson', how: 'gzip', base: undefined, size: 780, crc: 0xdfa07981 },
                { name: 'char', how: 'patch', base: 'lesson', size: 800, crc: 0x86b65724 },
            ],
        );
    });

    test('unpacks to the module it was packed from', async () => {
        const table = packed();
        assert.equal(hex(await unpackFrom(table, 'lesson')), hex(LESSON));
        assert.equal(hex(await unpackFrom(table, 'char')), hex(EXPERIMENT));
    });

    // Each damage, the module it is done to, the module asked for, and
    // what the refusal says.
    const DAMAGED = [
        {
            what: "the lesson's data cut in half",
            damage: { lesson: cutData },
            asked: 'lesson',
            says: /^the copy of the module lesson in this page is damaged: /,
        },
        {
            what: "a character of the lesson's data changed",
            damage: { lesson: changeData },
            asked: 'lesson',
            says: /^the copy of the module lesson in this page is damaged: /,
        },
        {
            what: "the lesson's data not base64",
            damage: { lesson: (e) => ({ ...e, data: `!${e.data.slice(1)}` }) },
            asked: 'lesson',
            says: /^the copy of the module lesson in this page is damaged: not base64: "!" at 0$/,
        },
        {
            what: "the lesson's size one more",
            damage: { lesson: (e) => ({ ...e, size: e.size + 1 }) },
            asked: 'lesson',
            says: /^the copy of the module lesson in this page is damaged: it unpacks to 780 bytes, not 781$/,
        },
        {
            what: "the experiment's CRC-32 another",
            damage: { char: (e) => ({ ...e, crc32: 0 }) },
            asked: 'char',
            says: /^the copy of the module char in this page is damaged: its CRC-32 is 86b65724, not 00000000$/,
        },
        {
            what: "the experiment's patch, when the lesson is another's",
            damage: { lesson: () => packModules(new Map([['lesson', OTHER_LESSON]])).lesson },
            asked: 'char',
            says: new RegExp(
                '^the copy of the module char in this page is damaged: the patch was made from another base: ' +
                    '780 bytes of CRC-32 dfa07981, where the base given is 780 bytes of CRC-32 964189ac$',
            ),
        },
        {
            what: "the experiment's patch cut in half",
            damage: { char: cutData },
            asked: 'char',
            says: /^the copy of the module char in this page is damaged: /,
        },
        {
            what: 'the lesson, for the experiment patched against it',
            damage: { lesson: cutData },
            asked: 'char',
            says: /^the copy of the module lesson in this page is damaged: /,
        },
        {
            what: 'packed in an unknown way',
            damage: { char: (e) => ({ ...e, packed: 'brotli' }) },
            asked: 'char',
            says: /^the module char is packed in a way this page cannot read \("brotli"\)$/,
        },
    ];
    for (const { what, damage, asked, says } of DAMAGED) {
        test(`is refused, naming the module, with ${what}`, async () => {
            const table = packed();
            for (const [name, change] of Object.entries(damage)) table[name] = change(table[name]);
            await assert.rejects(unpackFrom(table, asked), { message: says });
        });
    }
});
