// One array of the bytes of many, in their order: what a stream or the
// compiler hands over in pieces, made whole.
export function concatBytes(parts) {
    const all = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
        all.set(part, at);
        at += part.length;
    }
    return all;
}
