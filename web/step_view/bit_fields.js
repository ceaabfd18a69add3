// A bit-field's value, read from its struct's bytes by its bits
// (web/dwarf/types.js's member.bits: its first bit counted from bit 0 of
// the struct's first byte, and how many): the bits as the source would
// write them in binary, the most significant first, and the number they
// make, read as two's complement where its type is signed.
//
//   bitField(member, bytes) -> { kind: 'number', text, bits, firstBit, bytes: [] }, or null
//        where the struct's bytes kept do not reach its bits

// The bit-field's bits, the least significant first, or null.
function bitsOf({ offset, size }, bytes) {
    if (bytes === null || (offset + size + 7) >> 3 > bytes.length) return null;
    const bits = [];
    for (let i = offset; i < offset + size; i++) bits.push((bytes[i >> 3] >> (i & 7)) & 1);
    return bits;
}

export function bitField(member, bytes) {
    const bits = bitsOf(member.bits, bytes);
    if (bits === null) return null;
    let number = 0n;
    bits.forEach((bit, i) => {
        number |= BigInt(bit) << BigInt(i);
    });
    if (member.type?.signed && bits.at(-1) === 1) number -= 1n << BigInt(bits.length);
    const written = bits.toReversed().join('');
    return { kind: 'number', text: String(number), bits: written, firstBit: member.bits.offset, bytes: [] };
}

// Whether the bit-field's bits differ between two readings of its struct.
export function bitsDiffer(member, bytes, previous) {
    const now = bitsOf(member.bits, bytes);
    const before = bitsOf(member.bits, previous);
    return now === null || before === null ? now !== before : now.join('') !== before.join('');
}
