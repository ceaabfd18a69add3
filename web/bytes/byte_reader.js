// Reads the numbers and strings of a binary format from a byte array:
// little-endian integers, LEB128, and NUL-ended text; and writes LEB128.
// WebAssembly and DWARF share these encodings, and every reader of them
// reads on this one, but for web/pack/module_patch.js: the one-file page
// inlines that file and none of this one, and its patch reader keeps its
// own few lines of LEB128 rather than carry this whole file into the page.

const decoder = new TextDecoder();

export class FormatError extends Error {}

export class ByteReader {
    constructor(bytes, at = 0, end = bytes.length) {
        this.bytes = bytes;
        this.at = at;
        this.end = end;
        this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    }

    done() {
        return this.at >= this.end;
    }

    need(count) {
        if (this.at + count > this.end) {
            throw new FormatError(`the data ends at byte ${this.end}, ${count} bytes wanted at ${this.at}`);
        }
    }

    u8() {
        this.need(1);
        return this.bytes[this.at++];
    }

    u16() {
        this.need(2);
        const value = this.view.getUint16(this.at, true);
        this.at += 2;
        return value;
    }

    u32() {
        this.need(4);
        const value = this.view.getUint32(this.at, true);
        this.at += 4;
        return value;
    }

    // Read as a Number: 8-byte values in this program's data are small.
    u64() {
        const low = this.u32();
        const high = this.u32();
        return high * 2 ** 32 + low;
    }

    uleb() {
        let result = 0;
        let scale = 1;
        for (;;) {
            const byte = this.u8();
            result += (byte & 0x7f) * scale;
            if ((byte & 0x80) === 0) return result;
            scale *= 128;
            if (scale > 2 ** 70) throw new FormatError(`an unsigned LEB128 number at ${this.at} is too long`);
        }
    }

    sleb() {
        let result = 0;
        let scale = 1;
        for (;;) {
            const byte = this.u8();
            result += (byte & 0x7f) * scale;
            scale *= 128;
            if ((byte & 0x80) === 0) {
                return byte & 0x40 ? result - scale : result;
            }
            if (scale > 2 ** 70) throw new FormatError(`a signed LEB128 number at ${this.at} is too long`);
        }
    }

    skip(count) {
        this.need(count);
        this.at += count;
    }

    slice(count) {
        this.need(count);
        const part = this.bytes.subarray(this.at, this.at + count);
        this.at += count;
        return part;
    }

    // WebAssembly's name: a length, then UTF-8.
    name() {
        return decoder.decode(this.slice(this.uleb()));
    }

    // DWARF's string: UTF-8 up to a NUL byte.
    cString() {
        const start = this.at;
        while (this.at < this.end && this.bytes[this.at] !== 0) this.at++;
        if (this.at >= this.end) throw new FormatError(`a string from byte ${start} has no end`);
        const text = decoder.decode(this.bytes.subarray(start, this.at));
        this.at++;
        return text;
    }
}

// The NUL-ended string at `offset` of `bytes` (a string table's).
export function cStringAt(bytes, offset) {
    return new ByteReader(bytes, offset).cString();
}

// Unsigned LEB128, in as few bytes as it takes or padded to `width`.
export function uleb(value, width = 0) {
    const out = [];
    let rest = value;
    do {
        let byte = rest % 128;
        rest = Math.floor(rest / 128);
        if (rest > 0 || out.length + 1 < width) byte |= 0x80;
        out.push(byte);
    } while (rest > 0 || out.length < width);
    return out;
}

export function sleb(value) {
    const out = [];
    let rest = value;
    for (;;) {
        const byte = rest & 0x7f;
        rest = Math.floor(rest / 128);
        const signClear = (byte & 0x40) === 0;
        if ((rest === 0 && signClear) || (rest === -1 && !signClear)) {
            out.push(byte);
            return out;
        }
        out.push(byte | 0x80);
    }
}
