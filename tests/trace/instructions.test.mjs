// A module's binary, read and written (web/wasm/): where each instruction
// starts and what it is, across the encodings of its immediates, and what
// it refuses by name; the limits a module sets on its memory, which the
// site's run worker holds to its cap; and the sections, bodies and
// instructions encode.js writes, byte for byte and as they read back.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { TextEncoder } from 'node:util';

import { FormatError } from '../../web/bytes/byte_reader.js';
import { call, functionBody, globalGet, i32Const, localGet, section, vector } from '../../web/wasm/encode.js';
import { decodeInstructions } from '../../web/wasm/instructions.js';
import { SECTION, memoryLimits, readCode, readSections } from '../../web/wasm/sections.js';

const decode = (bytes) => decodeInstructions(Uint8Array.from(bytes), 0, bytes.length);

describe('the instruction decoder', () => {
    const cases = [
        {
            name: 'a loop in a block, its test and back edge',
            bytes: [0x02, 0x40, 0x03, 0x40, 0x20, 0x00, 0x0d, 0x01, 0x0c, 0x00, 0x0b, 0x0b],
            decoded: [
                { at: 0, op: 0x02 },
                { at: 2, op: 0x03 },
                { at: 4, op: 0x20 },
                { at: 6, op: 0x0d, labels: [1] },
                { at: 8, op: 0x0c, labels: [0] },
                { at: 10, op: 0x0b },
                { at: 11, op: 0x0b },
            ],
        },
        {
            name: "a call by a padded index, as the linker writes it, and a load's alignment and offset",
            bytes: [0x10, 0x90, 0x80, 0x80, 0x80, 0x00, 0x28, 0x02, 0x90, 0x8c, 0xc0, 0x80, 0x00, 0x1a],
            decoded: [
                { at: 0, op: 0x10 },
                { at: 6, op: 0x28 },
                { at: 13, op: 0x1a },
            ],
        },
        {
            name: 'constants of each type, a br_table, and a typed block',
            bytes: [
                ...[0x41, 0x7f],
                ...[0x42, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01],
                ...[0x43, 0, 0, 0x80, 0x3f],
                ...[0x44, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f],
                ...[0x0e, 0x02, 0x00, 0x01, 0x02],
                ...[0x02, 0x7f, 0x0b],
            ],
            decoded: [
                { at: 0, op: 0x41 },
                { at: 2, op: 0x42 },
                { at: 13, op: 0x43 },
                { at: 18, op: 0x44 },
                { at: 27, op: 0x0e, labels: [0, 1, 2] },
                { at: 32, op: 0x02 },
                { at: 34, op: 0x0b },
            ],
        },
        {
            name: 'bulk memory, a saturating conversion and sign extension',
            bytes: [0xfc, 0x0a, 0x00, 0x00, 0xfc, 0x0b, 0x00, 0xfc, 0x02, 0xc0],
            decoded: [
                { at: 0, op: 0xfc0a },
                { at: 4, op: 0xfc0b },
                { at: 7, op: 0xfc02 },
                { at: 9, op: 0xc0 },
            ],
        },
    ];
    for (const { name, bytes, decoded } of cases) {
        test(name, () => assert.deepEqual(decode(bytes), decoded));
    }

    const refused = [
        {
            name: 'a SIMD instruction',
            bytes: [0xfd, 0x0c],
            says: /a SIMD instruction at 0 is not one this decoder knows/,
        },
        { name: 'an exception handler', bytes: [0x06, 0x40], says: /try \(exceptions\) at 0/ },
        { name: 'an opcode that is none', bytes: [0x27], says: /the opcode 0x27 at 0/ },
        { name: 'an instruction cut short', bytes: [0x41], says: /the data ends at byte 1/ },
    ];
    for (const { name, bytes, says } of refused) {
        test(`refused: ${name}`, () => assert.throws(() => decode(bytes), says));
    }
});

// The module's header, then the sections given.
const module = (...sections) => Uint8Array.from([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, ...sections.flat()]);
// A type section of one function type, () -> ().
const TYPES = [0x01, 0x04, 0x01, 0x60, 0x00, 0x00];

describe("a module's memory limits", () => {
    const cases = [
        {
            name: 'one memory of 1 page, up to 16',
            bytes: module(TYPES, [0x05, 0x04, 0x01, 0x01, 0x01, 0x10]),
            limits: { initial: 65536, maximum: 1048576 },
        },
        {
            name: 'a maximum of 2048 pages, its number in two bytes',
            bytes: module([0x05, 0x05, 0x01, 0x01, 0x01, 0x80, 0x10]),
            limits: { initial: 65536, maximum: 134217728 },
        },
        {
            name: 'no maximum',
            bytes: module([0x05, 0x03, 0x01, 0x00, 0x02]),
            limits: { initial: 131072, maximum: null },
        },
        { name: 'a memory section of no memories', bytes: module([0x05, 0x01, 0x00]), limits: null },
        { name: 'no memory section', bytes: module(TYPES), limits: null },
    ];
    for (const { name, bytes, limits } of cases) {
        test(name, () => assert.deepEqual(memoryLimits(bytes), limits));
    }

    const refused = [
        {
            name: 'a 64-bit memory',
            bytes: module([0x05, 0x03, 0x01, 0x04, 0x01]),
            says: "the module's memory is 64-bit",
        },
        {
            name: 'bytes that are not a module',
            bytes: new TextEncoder().encode('int main() {}'),
            says: 'this is not a WebAssembly module of version 1',
        },
        {
            name: 'a memory section cut short',
            bytes: module([0x05, 0x04, 0x01, 0x01]),
            says: "section 5 at byte 8 runs past the module's end",
        },
    ];
    for (const { name, bytes, says } of refused) {
        test(`refused: ${name}`, () =>
            assert.throws(
                () => memoryLimits(bytes),
                (error) => error instanceof FormatError && error.message === says,
            ));
    }
});

const bytesOf = (bytes) => [...bytes];

describe('the writer', () => {
    test('instructions, each with its immediate in LEB128, and decoded where each was written', () => {
        const parts = [i32Const(-1), i32Const(624485), localGet(2), globalGet(0), call(300)];
        assert.deepEqual(parts.map(bytesOf), [
            [0x41, 0x7f],
            [0x41, 0xe5, 0x8e, 0x26],
            [0x20, 0x02],
            [0x23, 0x00],
            [0x10, 0xac, 0x02],
        ]);
        const code = Uint8Array.from(parts.flatMap(bytesOf));
        assert.deepEqual(decodeInstructions(code, 0, code.length), [
            { at: 0, op: 0x41 },
            { at: 2, op: 0x41 },
            { at: 6, op: 0x20 },
            { at: 8, op: 0x23 },
            { at: 10, op: 0x10 },
        ]);
    });

    test('a section: its id, its size, its contents, where readSections finds it', () => {
        const memory = section(SECTION.memory, Uint8Array.of(0x01, 0x00, 0x01));
        assert.deepEqual(bytesOf(memory), [0x05, 0x03, 0x01, 0x00, 0x01]);
        assert.deepEqual(readSections(module(bytesOf(memory))), [
            { id: 5, start: 8, contentStart: 10, end: 13, name: null },
        ]);
    });

    test('a code section of one body, its code in pieces, read back by readCode and decoded', () => {
        // Two i32 locals; then i32.const 7, drop, end.
        const body = functionBody(Uint8Array.of(0x01, 0x02, 0x7f), i32Const(7), Uint8Array.of(0x1a, 0x0b));
        assert.deepEqual(bytesOf(body), [0x07, 0x01, 0x02, 0x7f, 0x41, 0x07, 0x1a, 0x0b]);
        const code = section(SECTION.code, vector([body]));
        assert.deepEqual(bytesOf(code), [0x0a, 0x09, 0x01, 0x07, 0x01, 0x02, 0x7f, 0x41, 0x07, 0x1a, 0x0b]);
        const bytes = module(bytesOf(code));
        const { section: read, bodies } = readCode(bytes);
        assert.deepEqual(bodies, [{ index: 0, start: 1, localsStart: 2, codeStart: 5, end: 9, localCount: 2 }]);
        const contents = bytes.subarray(read.contentStart, read.end);
        assert.deepEqual(decodeInstructions(contents, 5, 9), [
            { at: 5, op: 0x41 },
            { at: 7, op: 0x1a },
            { at: 8, op: 0x0b },
        ]);
    });
});
