// The one folder a run may keep files in, in memory: it starts empty, the
// program may create, write, read, rename and remove files in it, and it
// goes with the run. A file is named by a plain name ("notes.txt"); a path
// that names another folder ("data/notes.txt", "/etc/hosts", "../x") is
// outside it, and opening one fails, as on a disk without that folder: the
// program sees an error, and the page is told the path and why, so that it
// can say so beside the program's output.
//
// The folder is WASI's one open directory (descriptor 3, named "/", so
// that C's library opens every relative path in it). Each function answers
// a WASI call with an error number, as wasi.js's do.

export const FOLDER_FD = 3;
const FIRST_FILE_FD = 4;

export const ERRNO = {
    SUCCESS: 0,
    BADF: 8,
    EXIST: 20,
    INVAL: 28,
    ISDIR: 31,
    MFILE: 33,
    NAMETOOLONG: 37,
    NOENT: 44,
    NOSPC: 51,
    NOTDIR: 54,
    NOTSUP: 58,
    NOTCAPABLE: 76,
};

// What the folder holds at most, beside the bytes the run may write
// (run_module.js's fileLimit): a program that makes files, or opens them,
// in a loop without end is told the folder is full long before the page's
// memory is. The paths refused are kept, each once, up to a count.
export const FOLDER_LIMITS = { files: 1000, open: 1000, nameLength: 255, refusalsKept: 100 };

const OFLAGS = { CREAT: 1, DIRECTORY: 2, EXCL: 4, TRUNC: 8 };
const FDFLAGS_APPEND = 1;
const RIGHTS_FD_READ = 1n << 1n;
const RIGHTS_FD_WRITE = 1n << 6n;

// Why `path` names no file of the folder, or null where it does.
function outside(path) {
    if (path === '' || path === '.') return 'it names the folder itself, not a file in it';
    const parts = path.split('/');
    if (parts.includes('..')) return "it climbs out of the run's folder";
    if (parts.length > 1) return "a run's files all lie in its one folder, which holds no other folder";
    return null;
}

// Why `path` may not be opened, as { why, errno }, or null.
function whyNotOpened(path, oflags, openCount) {
    if (new TextEncoder().encode(path).length > FOLDER_LIMITS.nameLength) {
        return { why: `a file's name here is ${FOLDER_LIMITS.nameLength} bytes at most`, errno: ERRNO.NAMETOOLONG };
    }
    const why = outside(path);
    if (why !== null) return { why, errno: path.split('/').includes('..') ? ERRNO.NOTCAPABLE : ERRNO.NOENT };
    if (oflags & OFLAGS.DIRECTORY) return { why: 'it is opened as a folder', errno: ERRNO.NOTDIR };
    if (openCount >= FOLDER_LIMITS.open) {
        return { why: `a run may have ${FOLDER_LIMITS.open} files open at once`, errno: ERRNO.MFILE };
    }
    return null;
}

// `onGrow(bytes)` hears every write's length before it is made; what it
// throws ends the run (the cap on what a run may write to files).
export function createRunFolder(onGrow = () => {}) {
    const files = new Map(); // name -> { bytes: Uint8Array, size }
    const open = new Map(); // descriptor -> { name, position, read, write, append }
    const refused = new Map(); // path and why -> { path, why }, in order
    let next = FIRST_FILE_FD;

    const refuse = (path, why, errno) => {
        const named = path.length > FOLDER_LIMITS.nameLength ? `${path.slice(0, FOLDER_LIMITS.nameLength)}…` : path;
        const key = `${named}\n${why}`;
        if (refused.size < FOLDER_LIMITS.refusalsKept && !refused.has(key)) refused.set(key, { path: named, why });
        return errno;
    };
    const fileOf = (fd) => {
        const handle = open.get(fd);
        return handle === undefined ? null : { handle, file: files.get(handle.name) };
    };

    // The file grown, where need be, to hold `end` bytes.
    function reserve(file, end) {
        if (end <= file.bytes.length) return;
        const grown = new Uint8Array(Math.max(end, 2 * file.bytes.length, 64));
        grown.set(file.bytes.subarray(0, file.size));
        file.bytes = grown;
    }

    return {
        isFile: (fd) => open.has(fd),

        // { fd } or { errno }, for path_open in the folder.
        openFile(path, oflags, rightsBase, fdflags) {
            const refusal = whyNotOpened(path, oflags, open.size);
            if (refusal !== null) return { errno: refuse(path, refusal.why, refusal.errno) };
            let file = files.get(path);
            if (file !== undefined && oflags & OFLAGS.CREAT && oflags & OFLAGS.EXCL) return { errno: ERRNO.EXIST };
            if (file === undefined) {
                if (!(oflags & OFLAGS.CREAT)) {
                    return { errno: refuse(path, 'no such file: the run began with none', ERRNO.NOENT) };
                }
                if (files.size >= FOLDER_LIMITS.files) {
                    return {
                        errno: refuse(path, `the run's folder holds ${FOLDER_LIMITS.files} files at most`, ERRNO.NOSPC),
                    };
                }
                file = { bytes: new Uint8Array(0), size: 0 };
                files.set(path, file);
            }
            if (oflags & OFLAGS.TRUNC) file.size = 0;
            const fd = next++;
            const read = (BigInt(rightsBase) & RIGHTS_FD_READ) !== 0n;
            const write = (BigInt(rightsBase) & RIGHTS_FD_WRITE) !== 0n;
            open.set(fd, { name: path, position: 0, read, write, append: (fdflags & FDFLAGS_APPEND) !== 0 });
            return { fd };
        },

        // Bytes at the descriptor's place, up to `length`: the place moves on.
        read(fd, length, at = null) {
            const { handle, file } = fileOf(fd);
            if (!handle.read) return { errno: ERRNO.BADF };
            const from = Math.min(at ?? handle.position, file.size);
            const bytes = file.bytes.slice(from, Math.min(file.size, from + length));
            if (at === null) handle.position = from + bytes.length;
            return { bytes };
        },

        write(fd, bytes, at = null) {
            const { handle, file } = fileOf(fd);
            if (!handle.write) return ERRNO.BADF;
            const from = at ?? (handle.append ? file.size : handle.position);
            // A write past the end fills the gap with zeros: those count too.
            onGrow(bytes.length + Math.max(0, from - file.size));
            reserve(file, from + bytes.length);
            file.bytes.fill(0, file.size, from);
            file.bytes.set(bytes, from);
            file.size = Math.max(file.size, from + bytes.length);
            if (at === null) handle.position = from + bytes.length;
            return ERRNO.SUCCESS;
        },

        // The new place, or null for a place before the file's start.
        seek(fd, offset, whence) {
            const { handle, file } = fileOf(fd);
            const base = [0, handle.position, file.size][whence];
            if (base === undefined || base + offset < 0) return null;
            handle.position = base + offset;
            return handle.position;
        },

        tell: (fd) => open.get(fd).position,
        size: (fd) => fileOf(fd).file.size,
        setAppend(fd, append) {
            open.get(fd).append = append;
        },

        resize(fd, size) {
            const { file } = fileOf(fd);
            if (size > file.size) onGrow(size - file.size);
            reserve(file, size);
            file.bytes.fill(0, file.size, size);
            file.size = size;
        },

        close(fd) {
            open.delete(fd);
        },

        // A file's size by name: null where the folder holds none such.
        sizeOf(path) {
            const file = files.get(path);
            if (file !== undefined) return { size: file.size };
            const why = outside(path);
            if (why !== null && path !== '' && path !== '.') refuse(path, why, 0);
            return null;
        },

        remove(path) {
            if (!files.has(path))
                return outside(path) === null ? ERRNO.NOENT : refuse(path, outside(path), ERRNO.NOENT);
            files.delete(path);
            return ERRNO.SUCCESS;
        },

        rename(from, to) {
            const refusal = whyNotOpened(to, 0, 0);
            if (refusal !== null) return refuse(to, refusal.why, refusal.errno);
            if (!files.has(from)) return ERRNO.NOENT;
            const file = files.get(from);
            files.delete(from);
            files.set(to, file);
            for (const handle of open.values()) if (handle.name === from) handle.name = to;
            return ERRNO.SUCCESS;
        },

        refuse,

        // What the run leaves: its files, by name in the order made, each
        // { name, bytes }, and the paths it was refused, each once.
        left() {
            const kept = [...files].map(([name, file]) => ({ name, bytes: file.bytes.slice(0, file.size) }));
            return { files: kept, refused: [...refused.values()] };
        },
    };
}
