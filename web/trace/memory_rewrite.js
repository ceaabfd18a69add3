// Makes a function's accesses to memory tell the trace's hooks of
// themselves: before each store, and each memory.fill and memory.copy,
// `write(address, offset, size, site)`; in the learner's own functions,
// before each load (and a copy's source) `read(address, offset, size,
// site)` too. The library's stores are told as well, for it writes on the
// learner's behalf (memset, strcpy, std::fill, std::cin >> x); its loads
// are not, for what a line reads is the learner's code's to say, but for
// those through a null pointer (strlen(nullptr)), which a test in the
// module tells.
//
// Each call takes the instruction's operands from the stack into scratch
// locals, which the function gains, and puts them back: the instruction
// then runs as it would have. `site` numbers the learner's accesses (the
// trace's table says each one's line); the library's are all -1.
//
// Each call is made only while the trace records (the module's recording
// flag, recording_flag.js, is set), or where the access is a null
// pointer's: past the trace's caps a loop of a hundred million rounds runs
// with a test an access, not a call into the page's code.

import { ByteReader, uleb } from '../bytes/byte_reader.js';
import { concatBytes } from '../bytes/concat_bytes.js';
import { call, globalGet, i32Const, localGet } from '../wasm/encode.js';
import { NULL_BYTES } from './write_recorder.js';

const I32 = 0x7f;
const I64 = 0x7e;
const F32 = 0x7d;
const F64 = 0x7c;

// Each store's opcode: the type of the value it stores, and its bytes.
const STORES = new Map([
    [0x36, [I32, 4]],
    [0x37, [I64, 8]],
    [0x38, [F32, 4]],
    [0x39, [F64, 8]],
    [0x3a, [I32, 1]],
    [0x3b, [I32, 2]],
    [0x3c, [I64, 1]],
    [0x3d, [I64, 2]],
    [0x3e, [I64, 4]],
]);

// Each load's opcode: the bytes it reads.
const LOADS = new Map([
    [0x28, 4],
    [0x29, 8],
    [0x2a, 4],
    [0x2b, 8],
    [0x2c, 1],
    [0x2d, 1],
    [0x2e, 2],
    [0x2f, 2],
    [0x30, 1],
    [0x31, 1],
    [0x32, 2],
    [0x33, 2],
    [0x34, 4],
    [0x35, 4],
]);

const MEMORY_COPY = 0xfc0a;
const MEMORY_FILL = 0xfc0b;

// The opcodes that touch memory: what a library's function is read for.
export const TOUCHING = new Set([...STORES.keys(), ...LOADS.keys(), MEMORY_COPY, MEMORY_FILL]);

// The scratch locals a function gains, in this order after its own: an
// address, a size, a source address, and a value of each type.
const SCRATCH = [I32, I32, I32, I32, I64, F32, F64];
const [ADDRESS, SIZE, SOURCE] = [0, 1, 2];
const VALUE = { [I32]: 3, [I64]: 4, [F32]: 5, [F64]: 6 };

const localSet = (index) => Uint8Array.of(0x21, ...uleb(index));

// A memory instruction's static offset (its memarg's second number).
function memargOffset(code, at) {
    const reader = new ByteReader(code, at + 1);
    reader.uleb();
    return reader.uleb();
}

const I32_LT_U = 0x49;
const I32_OR = 0x72;
const IF = 0x04;
const EMPTY = 0x40;
const END = 0x0b;

// Opens the block of a hook's call: taken while the trace records
// (`hooks.recording`, the flag's global), or where the address in local
// `address` plus `offset` lies in the first NULL_BYTES.
function whileRecording(hooks, address, offset) {
    const parts = [globalGet(hooks.recording)];
    if (offset < NULL_BYTES) {
        parts.push(localGet(address), i32Const(NULL_BYTES - offset), Uint8Array.of(I32_LT_U, I32_OR));
    }
    parts.push(Uint8Array.of(IF, EMPTY));
    return concatBytes(parts);
}

// A read of the library's, from the address in local `address` plus
// `offset`, told to the read hook only where it lies in the first
// NULL_BYTES (a null pointer's): a test in the module, no call, as a rule.
const nullCheck = (hooks, address, offset, size) =>
    concatBytes([
        localGet(address),
        i32Const(NULL_BYTES - offset),
        Uint8Array.of(I32_LT_U, IF, EMPTY),
        localGet(address),
        i32Const(offset),
        size,
        i32Const(-1),
        call(hooks.read),
        Uint8Array.of(END),
    ]);

// Before a load of the library's: its address set aside, checked, put back.
// A load whose offset alone reaches past the first bytes is left alone.
function nullGuard(hooks, local, offset, size) {
    if (offset >= NULL_BYTES) return null;
    return concatBytes([
        localSet(local(ADDRESS)),
        nullCheck(hooks, local(ADDRESS), offset, size),
        localGet(local(ADDRESS)),
    ]);
}

// The calls spliced in before one instruction, or null where it touches
// no memory. `local(n)` is the index of scratch local n; `site()` numbers
// the learner's access, or is null in the library.
function sequenceFor(instruction, code, { hooks, local, site }) {
    const { op, at } = instruction;
    const hook = (which, address, offset, size, number) => [
        whileRecording(hooks, address, offset),
        localGet(address),
        i32Const(offset),
        size,
        i32Const(number),
        call(which),
        Uint8Array.of(END),
    ];
    if (STORES.has(op)) {
        const [type, size] = STORES.get(op);
        const number = site?.('write', size) ?? -1;
        return concatBytes([
            localSet(local(VALUE[type])),
            localSet(local(ADDRESS)),
            ...hook(hooks.write, local(ADDRESS), memargOffset(code, at), i32Const(size), number),
            localGet(local(ADDRESS)),
            localGet(local(VALUE[type])),
        ]);
    }
    if (LOADS.has(op)) {
        if (site === null) return nullGuard(hooks, local, memargOffset(code, at), i32Const(LOADS.get(op)));
        const size = LOADS.get(op);
        const number = site('read', size);
        return concatBytes([
            localSet(local(ADDRESS)),
            ...hook(hooks.read, local(ADDRESS), memargOffset(code, at), i32Const(size), number),
            localGet(local(ADDRESS)),
        ]);
    }
    if (op !== MEMORY_FILL && op !== MEMORY_COPY) return null;
    // memory.fill takes (destination, value, size), memory.copy
    // (destination, source, size): the second kept as a source address or
    // as a value alike, an i32 either way.
    const second = op === MEMORY_FILL ? local(VALUE[I32]) : local(SOURCE);
    const size = localGet(local(SIZE));
    const parts = [localSet(local(SIZE)), localSet(second), localSet(local(ADDRESS))];
    parts.push(...hook(hooks.write, local(ADDRESS), 0, size, site?.('write', 0) ?? -1));
    if (op === MEMORY_COPY && site !== null) parts.push(...hook(hooks.read, second, 0, size, site('read', 0)));
    if (op === MEMORY_COPY && site === null) parts.push(nullCheck(hooks, second, 0, size));
    parts.push(localGet(local(ADDRESS)), localGet(second), size);
    return concatBytes(parts);
}

// The insertions for a function's memory instructions: [{ at, sequence }],
// and `locals`, the function's locals with the scratch ones added (null
// where it has none to tell of). `firstLocal` is the index its scratch
// locals start at (its parameters and own locals before them); `siteOf(at,
// kind, size)` numbers a learner's access, or is null in the library.
export function memoryInsertions(code, body, instructions, { hooks, firstLocal, siteOf }) {
    const local = (n) => firstLocal + n;
    const insertions = [];
    for (const instruction of instructions) {
        const site = siteOf === null ? null : (kind, size) => siteOf(instruction.at, kind, size);
        const sequence = sequenceFor(instruction, code, { hooks, local, site });
        if (sequence !== null) insertions.push({ at: instruction.at, sequence });
    }
    if (insertions.length === 0) return { insertions, locals: null };
    return { insertions, locals: withScratch(code, body) };
}

// The body's locals declaration with the scratch locals' groups after its
// own.
function withScratch(code, body) {
    const reader = new ByteReader(code, body.localsStart, body.codeStart);
    const groups = reader.uleb();
    const own = code.subarray(reader.at, body.codeStart);
    const scratch = SCRATCH.flatMap((type) => [1, type]);
    return concatBytes([Uint8Array.from(uleb(groups + SCRATCH.length)), own, Uint8Array.from(scratch)]);
}
