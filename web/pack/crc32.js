// CRC-32 as gzip and PNG compute it (the reflected polynomial 0xEDB88320):
// the check a packed module carries of the bytes it unpacks to.

let table = null;

// The remainder of each byte value, made on first use. Held as signed
// 32-bit numbers, as is the running CRC below: an engine keeps those as
// integers, where unsigned ones past 2^31 would be floating point (in
// Firefox, over twice as slow).
function remainders() {
    if (table === null) {
        table = new Int32Array(256);
        for (let n = 0; n < 256; n++) {
            let c = n;
            for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
            table[n] = c;
        }
    }
    return table;
}

// The CRC-32 of `bytes` (a Uint8Array), as an unsigned 32-bit number.
export function crc32(bytes) {
    const t = remainders();
    let c = -1;
    for (let i = 0; i < bytes.length; i++) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return ~c >>> 0;
}
