// WASI's calls on files, answered from the run's folder (run_folder.js):
// the folder itself as descriptor 3, and the files the program opens in
// it. wasi.js answers the standard streams, and hands every other
// descriptor here. A call the folder cannot do (a link, a folder within
// it) is answered with an error, as a disk without that feature would,
// rather than refuse the whole run.

import { ERRNO, FOLDER_FD } from './run_folder.js';

const FILETYPE_DIRECTORY = 3;
const FILETYPE_REGULAR_FILE = 4;
const FDFLAGS_APPEND = 1;
const ALL_RIGHTS = (1n << 30n) - 1n;
// What a WASI filestat holds: dev, ino, filetype, nlink, size and three times.
const FILESTAT_BYTES = 64;
const FOLDER_NAME = new TextEncoder().encode('/');

// The program's memory, as the calls read and write it.
export function memoryAccess(memoryOf) {
    const view = () => new DataView(memoryOf().buffer);
    const bytes = (at, length) => new Uint8Array(memoryOf().buffer, at, length);
    return {
        view,
        bytes,
        text: (at, length) => new TextDecoder().decode(bytes(at, length)),
        // The buffers of an iovec list, in order.
        buffers(iovs, count) {
            return Array.from({ length: count }, (_, i) =>
                bytes(view().getUint32(iovs + 8 * i, true), view().getUint32(iovs + 8 * i + 4, true)),
            );
        },
    };
}

function writeFilestat(memory, at, filetype, size) {
    memory.bytes(at, FILESTAT_BYTES).fill(0);
    memory.view().setUint8(at + 16, filetype);
    memory.view().setBigUint64(at + 24, 1n, true);
    memory.view().setBigUint64(at + 32, BigInt(size), true);
}

function writeFdstat(memory, at, filetype, flags) {
    memory.view().setUint8(at, filetype);
    memory.view().setUint16(at + 2, flags, true);
    memory.view().setBigUint64(at + 8, ALL_RIGHTS, true);
    memory.view().setBigUint64(at + 16, ALL_RIGHTS, true);
}

// Reads into the iovec list from the file, at its place or at `at`.
function readInto(folder, memory, fd, { iovs, count, readOut, at = null }) {
    let total = 0;
    for (const buffer of memory.buffers(iovs, count)) {
        const got = folder.read(fd, buffer.length, at === null ? null : at + total);
        if (got.errno !== undefined) return got.errno;
        buffer.set(got.bytes);
        total += got.bytes.length;
        if (got.bytes.length < buffer.length) break;
    }
    memory.view().setUint32(readOut, total, true);
    return ERRNO.SUCCESS;
}

function writeFrom(folder, memory, fd, { iovs, count, writtenOut, at = null }) {
    const parts = memory.buffers(iovs, count);
    const bytes = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let offset = 0;
    for (const part of parts) {
        bytes.set(part, offset);
        offset += part.length;
    }
    const errno = folder.write(fd, bytes, at);
    if (errno === ERRNO.SUCCESS) memory.view().setUint32(writtenOut, bytes.length, true);
    return errno;
}

// The calls on descriptors other than the standard streams', which wasi.js
// passes on: each answers BADF for a descriptor that is neither the
// folder nor an open file.
export function fileDescriptorCalls(folder, memory) {
    const isFile = (fd) => folder.isFile(fd);
    return {
        fd_fdstat_get(fd, statOut) {
            if (fd === FOLDER_FD) writeFdstat(memory, statOut, FILETYPE_DIRECTORY, 0);
            else if (isFile(fd)) writeFdstat(memory, statOut, FILETYPE_REGULAR_FILE, 0);
            else return ERRNO.BADF;
            return ERRNO.SUCCESS;
        },
        fd_read: (fd, iovs, count, readOut) =>
            isFile(fd) ? readInto(folder, memory, fd, { iovs, count, readOut }) : ERRNO.BADF,
        fd_write: (fd, iovs, count, writtenOut) =>
            isFile(fd) ? writeFrom(folder, memory, fd, { iovs, count, writtenOut }) : ERRNO.BADF,
        fd_seek(fd, offset, whence, positionOut) {
            if (fd === FOLDER_FD) return ERRNO.ISDIR;
            if (!isFile(fd)) return ERRNO.BADF;
            const position = folder.seek(fd, Number(offset), whence);
            if (position === null) return ERRNO.INVAL;
            memory.view().setBigUint64(positionOut, BigInt(position), true);
            return ERRNO.SUCCESS;
        },
        fd_close(fd) {
            if (fd === FOLDER_FD) return ERRNO.SUCCESS;
            if (!isFile(fd)) return ERRNO.BADF;
            folder.close(fd);
            return ERRNO.SUCCESS;
        },
    };
}

// The calls wasi.js has none of its own for.
export function fileCalls(folder, memory) {
    const isFile = (fd) => folder.isFile(fd);
    const inFolder = (fd, call) => (fd === FOLDER_FD ? call() : ERRNO.BADF);
    const onFile = (fd, call) => (isFile(fd) ? call() : ERRNO.BADF);
    const done = () => ERRNO.SUCCESS;
    // The folder holds no folders: none can be made, and there is none to remove.
    const noFolders = (fd, path, length) =>
        inFolder(fd, () => folder.refuse(memory.text(path, length), "the run's folder holds only files", ERRNO.NOTSUP));
    return {
        fd_prestat_get(fd, prestatOut) {
            if (fd !== FOLDER_FD) return ERRNO.BADF;
            memory.view().setUint8(prestatOut, 0); // a directory
            memory.view().setUint32(prestatOut + 4, FOLDER_NAME.length, true);
            return ERRNO.SUCCESS;
        },
        fd_prestat_dir_name(fd, path, length) {
            if (fd !== FOLDER_FD) return ERRNO.BADF;
            memory.bytes(path, length).set(FOLDER_NAME.subarray(0, length));
            return ERRNO.SUCCESS;
        },
        path_open(fd, dirflags, path, length, oflags, rightsBase, rightsInheriting, fdflags, fdOut) {
            return inFolder(fd, () => {
                const opened = folder.openFile(memory.text(path, length), oflags, rightsBase, fdflags);
                if (opened.errno !== undefined) return opened.errno;
                memory.view().setUint32(fdOut, opened.fd, true);
                return ERRNO.SUCCESS;
            });
        },
        path_filestat_get(fd, flags, path, length, statOut) {
            return inFolder(fd, () => {
                const name = memory.text(path, length);
                if (name === '' || name === '.') writeFilestat(memory, statOut, FILETYPE_DIRECTORY, 0);
                else {
                    const found = folder.sizeOf(name);
                    if (found === null) return ERRNO.NOENT;
                    writeFilestat(memory, statOut, FILETYPE_REGULAR_FILE, found.size);
                }
                return ERRNO.SUCCESS;
            });
        },
        fd_filestat_get(fd, statOut) {
            if (fd === FOLDER_FD) writeFilestat(memory, statOut, FILETYPE_DIRECTORY, 0);
            else if (isFile(fd)) writeFilestat(memory, statOut, FILETYPE_REGULAR_FILE, folder.size(fd));
            else return ERRNO.BADF;
            return ERRNO.SUCCESS;
        },
        path_unlink_file: (fd, path, length) => inFolder(fd, () => folder.remove(memory.text(path, length))),
        path_rename: (fd, from, fromLength, toFd, to, toLength) =>
            inFolder(fd, () =>
                inFolder(toFd, () => folder.rename(memory.text(from, fromLength), memory.text(to, toLength))),
            ),
        path_create_directory: noFolders,
        path_remove_directory: (fd) => inFolder(fd, () => ERRNO.NOENT),
        path_readlink: () => ERRNO.INVAL,
        path_symlink: () => ERRNO.NOTSUP,
        path_link: () => ERRNO.NOTSUP,
        path_filestat_set_times: () => ERRNO.NOTSUP,
        fd_filestat_set_times: () => ERRNO.NOTSUP,
        fd_fdstat_set_flags(fd, flags) {
            return onFile(fd, () => {
                folder.setAppend(fd, (flags & FDFLAGS_APPEND) !== 0);
                return ERRNO.SUCCESS;
            });
        },
        fd_fdstat_set_rights: (fd) => (fd === FOLDER_FD || isFile(fd) ? ERRNO.SUCCESS : ERRNO.BADF),
        fd_tell(fd, positionOut) {
            return onFile(fd, () => {
                memory.view().setBigUint64(positionOut, BigInt(folder.tell(fd)), true);
                return ERRNO.SUCCESS;
            });
        },
        fd_pread: (fd, iovs, count, offset, readOut) =>
            onFile(fd, () => readInto(folder, memory, fd, { iovs, count, readOut, at: Number(offset) })),
        fd_pwrite: (fd, iovs, count, offset, writtenOut) =>
            onFile(fd, () => writeFrom(folder, memory, fd, { iovs, count, writtenOut, at: Number(offset) })),
        fd_filestat_set_size(fd, size) {
            return onFile(fd, () => {
                folder.resize(fd, Number(size));
                return ERRNO.SUCCESS;
            });
        },
        fd_allocate: (fd, offset, length) =>
            onFile(fd, () => {
                const end = Number(offset) + Number(length);
                if (end > folder.size(fd)) folder.resize(fd, end);
                return ERRNO.SUCCESS;
            }),
        fd_sync: (fd) => onFile(fd, done),
        fd_datasync: (fd) => onFile(fd, done),
        fd_advise: (fd) => onFile(fd, done),
        // The folder's listing is not kept: it reads as empty.
        fd_readdir: (fd, buffer, length, cookie, usedOut) =>
            inFolder(fd, () => {
                memory.view().setUint32(usedOut, 0, true);
                return ERRNO.SUCCESS;
            }),
    };
}
