// The entries of a POSIX (ustar) tar, as the compiler's package writes its
// llvm-resources.tar: regular files and directories, each a 512-byte
// header and its data in whole blocks. Each entry keeps its bytes as they
// are, so that a tar of some of them is read exactly as the whole was.

const BLOCK = 512;
const TYPES = { 0: 'file', '': 'file', 5: 'directory' };

function text(header, at, length) {
    const field = header.subarray(at, at + length);
    const end = field.indexOf(0);
    return field.subarray(0, end < 0 ? length : end).toString('latin1');
}

function octal(header, at, length, name) {
    const field = text(header, at, length).trim();
    if (!/^[0-7]+$/.test(field)) throw new Error(`the tar entry ${name} has no size (its field reads "${field}")`);
    return Number.parseInt(field, 8);
}

// One entry's header at `offset`, or null at the end of the archive.
function entryAt(tar, offset) {
    const header = tar.subarray(offset, offset + BLOCK);
    if (header.length < BLOCK || header.every((byte) => byte === 0)) return null;
    const name = text(header, 0, 100);
    if (text(header, 257, 5) !== 'ustar') throw new Error(`the tar entry at byte ${offset} (${name}) is not ustar`);
    // The package's own reader takes the name field alone.
    if (text(header, 345, 155) !== '') throw new Error(`the tar entry ${name} has a name prefix, which the compiler does not read`);
    const type = TYPES[text(header, 156, 1)];
    if (type === undefined) throw new Error(`the tar entry ${name} is neither a file nor a directory`);
    const size = type === 'directory' ? 0 : octal(header, 124, 12, name);
    const end = offset + BLOCK + Math.ceil(size / BLOCK) * BLOCK;
    if (end > tar.length) throw new Error(`the tar ends inside its entry ${name}`);
    return { path: name.replace(/\/$/, ''), type, size, bytes: tar.subarray(offset, end) };
}

// [{ path, type: 'file' | 'directory', size, bytes }] in the tar's order.
export function tarEntries(tar) {
    const entries = [];
    for (let offset = 0; ; ) {
        const entry = entryAt(tar, offset);
        if (entry === null) return entries;
        entries.push(entry);
        offset += entry.bytes.length;
    }
}

// A tar of the entries, in their order, ended by two empty blocks.
export function tarOf(entries) {
    return Buffer.concat([...entries.map((entry) => entry.bytes), Buffer.alloc(2 * BLOCK)]);
}
