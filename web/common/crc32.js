// CRC-32 as gzip and PNG compute it (the reflected polynomial 0xEDB88320):
// the check a packed module carries of the bytes it unpacks to.

let table = null;

// The remainder of each byte value, made on first use.
function remainders() {
    if (table === null) {
        table = new Uint32Array(256);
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
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = t[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}
