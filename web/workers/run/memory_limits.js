// The limits a WebAssembly module sets on its own memory, read from its
// binary: the browser's API tells a module's imports and exports, but not
// how far its memory may grow.

const PAGE = 65536; // bytes in one WebAssembly page
const MEMORY_SECTION = 5;
const HAS_MAXIMUM = 0x01;
const IS_64_BIT = 0x04;

export class ModuleFormatProblem extends Error {}

// Reads the binary from the start, one field at a time.
function reader(bytes) {
    let at = 0;
    const byte = () => {
        if (at >= bytes.length) throw new ModuleFormatProblem('the module ends in the middle of a section');
        return bytes[at++];
    };
    // An unsigned LEB128 number, as a Number: exact up to 2^53.
    const number = () => {
        let value = 0;
        for (let scale = 1; ; scale *= 128) {
            const next = byte();
            value += (next & 0x7f) * scale;
            if ((next & 0x80) === 0) return value;
        }
    };
    return {
        byte,
        number,
        skip(count) {
            at += count;
        },
        position: () => at,
        done: () => at >= bytes.length,
    };
}

// `{ initial, maximum }` in bytes (maximum null where the module sets
// none) of the module's own memory, or null where it defines none. (A
// module that imports its memory is refused anyway: the page gives none.)
export function memoryLimits(moduleBytes) {
    const bytes = new Uint8Array(moduleBytes);
    const magic = [0x00, 0x61, 0x73, 0x6d];
    if (bytes.length < 8 || magic.some((value, i) => bytes[i] !== value)) {
        throw new ModuleFormatProblem('this is not a WebAssembly module');
    }
    const read = reader(bytes.subarray(8));
    while (!read.done()) {
        const id = read.byte();
        const size = read.number();
        const end = read.position() + size;
        if (id === MEMORY_SECTION && read.number() > 0) {
            const flags = read.byte();
            if (flags & IS_64_BIT) throw new ModuleFormatProblem("the module's memory is 64-bit");
            const initial = read.number() * PAGE;
            const maximum = flags & HAS_MAXIMUM ? read.number() * PAGE : null;
            return { initial, maximum };
        }
        read.skip(end - read.position());
    }
    return null;
}
