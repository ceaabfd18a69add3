// Decodes the instructions of a function body, as far as the trace needs:
// where each instruction starts and what its opcode is. It knows the
// instructions of WebAssembly 1.0 and of the proposals Clang uses at -O0:
// sign extension, saturating conversions, bulk memory, reference types,
// multiple values and tail calls. Any other (SIMD, exceptions, threads) is
// refused by name.

import { ByteReader, FormatError } from '../bytes/byte_reader.js';

export const OP = {
    unreachable: 0x00,
    block: 0x02,
    loop: 0x03,
    if: 0x04,
    else: 0x05,
    end: 0x0b,
    br: 0x0c,
    brIf: 0x0d,
    brTable: 0x0e,
    return: 0x0f,
    call: 0x10,
    returnCall: 0x12,
    returnCallIndirect: 0x13,
    drop: 0x1a,
    localGet: 0x20,
    globalGet: 0x23,
    i32Const: 0x41,
};

const NONE = () => {};
const ULEB = (reader) => reader.uleb();
const TWO_ULEB = (reader) => {
    reader.uleb();
    reader.uleb();
};
const MEMARG = TWO_ULEB;

// A block's type: empty (0x40), one value type, or a type's index (s33).
function blockType(reader) {
    const byte = reader.bytes[reader.at];
    if (byte === 0x40 || (byte >= 0x6f && byte <= 0x7f)) reader.u8();
    else reader.sleb();
}

// Its labels, the default last.
function brTable(reader) {
    const labels = [];
    for (let count = reader.uleb(); count > 0; count--) labels.push(reader.uleb());
    labels.push(reader.uleb());
    return labels;
}

function typedSelect(reader) {
    for (let count = reader.uleb(); count > 0; count--) reader.u8();
}

const IMMEDIATES = new Map([
    [0x00, NONE],
    [0x01, NONE],
    [0x02, blockType],
    [0x03, blockType],
    [0x04, blockType],
    [0x05, NONE],
    [0x0b, NONE],
    [0x0c, ULEB],
    [0x0d, ULEB],
    [0x0e, brTable],
    [0x0f, NONE],
    [0x10, ULEB],
    [0x11, TWO_ULEB],
    [0x12, ULEB],
    [0x13, TWO_ULEB],
    [0x1a, NONE],
    [0x1b, NONE],
    [0x1c, typedSelect],
    [0x25, ULEB],
    [0x26, ULEB],
    [0x3f, ULEB],
    [0x40, ULEB],
    [0x41, (reader) => reader.sleb()],
    [0x42, (reader) => reader.sleb()],
    [0x43, (reader) => reader.skip(4)],
    [0x44, (reader) => reader.skip(8)],
    [0xd0, (reader) => reader.u8()],
    [0xd1, NONE],
    [0xd2, ULEB],
]);
for (let op = 0x20; op <= 0x24; op++) IMMEDIATES.set(op, ULEB);
for (let op = 0x28; op <= 0x3e; op++) IMMEDIATES.set(op, MEMARG);
for (let op = 0x45; op <= 0xc4; op++) IMMEDIATES.set(op, NONE);

// After the prefix 0xfc: saturating conversions (0-7), bulk memory and
// table instructions (8-17).
const PREFIXED = [
    NONE,
    NONE,
    NONE,
    NONE,
    NONE,
    NONE,
    NONE,
    NONE,
    (reader) => {
        reader.uleb();
        reader.u8();
    },
    ULEB,
    (reader) => {
        reader.u8();
        reader.u8();
    },
    (reader) => reader.u8(),
    TWO_ULEB,
    ULEB,
    TWO_ULEB,
    ULEB,
    ULEB,
    ULEB,
];

const REFUSED = new Map([
    [0x06, 'try (exceptions)'],
    [0x07, 'catch (exceptions)'],
    [0x08, 'throw (exceptions)'],
    [0x09, 'rethrow (exceptions)'],
    [0x18, 'delegate (exceptions)'],
    [0x19, 'catch_all (exceptions)'],
    [0x1f, 'try_table (exceptions)'],
    [0xfd, 'a SIMD instruction'],
    [0xfe, 'an atomic instruction (threads)'],
]);

// [{ at, op, labels }] for the instructions of bytes[from, to): at is
// each one's offset in `bytes`, op its opcode (a 0xfc instruction's as
// 0xfc00 + its number), labels a branch's depths (br, br_if, br_table).
// `only`, a Set of opcodes: those alone are listed (the rest are read
// past), for a caller that looks for a few in a whole library.
export function decodeInstructions(bytes, from, to, only = null) {
    const reader = new ByteReader(bytes, from, to);
    const instructions = [];
    while (!reader.done()) {
        const at = reader.at;
        let op = reader.u8();
        let labels = null;
        if (op === 0xfc) {
            const sub = reader.uleb();
            if (sub >= PREFIXED.length)
                throw new FormatError(`the instruction 0xfc ${sub} at ${at} is not one this decoder knows`);
            PREFIXED[sub](reader);
            op = 0xfc00 + sub;
        } else if (IMMEDIATES.has(op)) {
            const immediate = IMMEDIATES.get(op)(reader);
            if (op === OP.br || op === OP.brIf) labels = [immediate];
            else if (op === OP.brTable) labels = immediate;
        } else {
            const what = REFUSED.get(op) ?? `the opcode 0x${op.toString(16)}`;
            throw new FormatError(`${what} at ${at} is not one this decoder knows`);
        }
        if (only !== null && !only.has(op)) continue;
        instructions.push(labels === null ? { at, op } : { at, op, labels });
    }
    return instructions;
}
