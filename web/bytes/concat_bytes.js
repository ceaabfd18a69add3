// Bytes that come in pieces, made whole; and the one loop that reads a
// stream to its bytes.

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

// The bytes a stream's reader gives, to the stream's end or until at least
// `enough` have come; the reader is left where it stopped, for the rest.
export async function readBytes(reader, enough = Infinity) {
    const chunks = [];
    let length = 0;
    while (length < enough) {
        const { value, done } = await reader.read();
        if (done) break;
        chunks.push(value);
        length += value.length;
    }
    return concatBytes(chunks);
}

// All the bytes of a ReadableStream.
export function streamBytes(stream) {
    return readBytes(stream.getReader());
}
