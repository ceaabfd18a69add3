// The memory of one step as the library's types read it: the bytes of
// each variable set and of each block still handed out, found by address.
// A vector's elements and a long string's characters lie in a block; a
// short string's inside the object, and a string_view's wherever its
// string's are. What lies elsewhere (a string literal's characters, in the
// program's constant data) the trace does not keep, and reads as null.
//
//   const memory = memoryOf(state)
//   memory.read(address, length)   the bytes there, or null
//   memory.readUpTo(address, length)   as many of them as were kept, or null
//   memory.blockAt(address)        the live block holding `address`, or null
//   memory.blockOf(address)        any block holding it, freed or not, the
//                                  latest handed out first, or null

function regionsOf(state) {
    const regions = [];
    const variables = [...state.globals, ...state.frames.flatMap((frame) => frame.variables)];
    for (const variable of variables) {
        if (variable.set && variable.bytes !== null) regions.push({ address: variable.address, bytes: variable.bytes });
    }
    for (const block of state.blocks ?? []) {
        if (block.freed === null && block.bytes !== null) regions.push({ address: block.address, bytes: block.bytes });
    }
    return regions;
}

const holds = (start, size, address) => address >= start && address < start + Math.max(size, 1);

export function memoryOf(state) {
    let regions = null;
    const blocks = state.blocks ?? [];
    return {
        read(address, length) {
            regions ??= regionsOf(state);
            for (const { address: start, bytes } of regions) {
                if (address >= start && address + length <= start + bytes.length) {
                    return bytes.subarray(address - start, address - start + length);
                }
            }
            return null;
        },
        readUpTo(address, length) {
            regions ??= regionsOf(state);
            const region = regions.find(
                ({ address: start, bytes }) => address >= start && address < start + bytes.length,
            );
            if (region === undefined) return null;
            const from = address - region.address;
            return region.bytes.subarray(from, Math.min(from + length, region.bytes.length));
        },
        blockAt: (address) =>
            blocks.find((block) => block.freed === null && holds(block.address, block.size, address)) ?? null,
        blockOf: (address) => blocks.findLast((block) => holds(block.address, block.size, address)) ?? null,
    };
}

export const NO_MEMORY = { read: () => null, readUpTo: () => null, blockAt: () => null, blockOf: () => null };

export const u32 = (bytes, at) =>
    (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

// A bit field's value, its bits counted from the start of `bytes` as
// DWARF 4's DW_AT_data_bit_offset counts them on a little-endian machine.
export function bitsOf(bytes, bitOffset, bitSize) {
    let value = 0;
    for (let bit = 0; bit < bitSize; bit++) {
        const at = bitOffset + bit;
        if ((bytes[at >> 3] >> (at & 7)) & 1) value += 2 ** bit;
    }
    return value;
}
