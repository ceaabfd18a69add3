// The WASI functions the program's module imports, and no others: standard
// output and standard error are collected, standard input is empty unless
// a reader is given (the site's, standard_input.js), the environment and
// the command line are empty, the one directory open is the run's own
// folder in memory (run_folder.js, its calls in wasi_files.js), and the
// clocks are the browser's, or what a `clock` given makes of them. Each
// function returns a WASI error number (0: done).

import { createRunFolder } from './run_folder.js';
import { fileCalls, fileDescriptorCalls, memoryAccess } from './wasi_files.js';

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_INVAL = 28;
const ERRNO_SPIPE = 70;

const FILETYPE_CHARACTER_DEVICE = 2;
const RIGHTS_FD_READ = 1n << 1n;
const RIGHTS_FD_WRITE = 1n << 6n;

// proc_exit does not return: it ends the run by unwinding to whoever called
// the module's _start.
export class ProgramExit extends Error {
    constructor(code) {
        super(`exit ${code}`);
        this.code = code;
    }
}

const STANDARD_STREAMS = [0, 1, 2];

// The clocks, by WASI's numbers, each in nanoseconds: the time of day, and
// the time since the page started for the others. A page's clocks are
// coarse (a millisecond or less), which a program that reads them sees.
const CLOCKS = {
    0: () => BigInt(Date.now()) * 1000000n,
    1: () => BigInt(Math.round(performance.now() * 1e6)),
    2: () => BigInt(Math.round(performance.now() * 1e6)),
    3: () => BigInt(Math.round(performance.now() * 1e6)),
};

// `onWrite(fd, text, bytes)` hears every write to standard output (1) or
// standard error (2), with its length in bytes, while the program that made
// it is still running; `onFileWrite(bytes)` each write to a file, before it
// is made. What either throws ends the run. `input.read(buffer, iovs,
// iovsLength)` answers reads of standard input with how many bytes it gave;
// `clock(id, now)` a clock's reading, `now()` its live one.
export function createWasi(onWrite, { input = null, clock = (id, now) => now(), onFileWrite = () => {} } = {}) {
    let memory = null;
    const decoders = { 1: new TextDecoder(), 2: new TextDecoder() };
    const view = () => new DataView(memory.buffer);
    const folder = createRunFolder(onFileWrite);
    const access = memoryAccess(() => memory);
    const files = fileDescriptorCalls(folder, access);

    // An empty list, of arguments or of environment variables: no entries,
    // no bytes.
    const emptyList = (countOut, sizeOut) => {
        view().setUint32(countOut, 0, true);
        view().setUint32(sizeOut, 0, true);
        return ERRNO_SUCCESS;
    };

    const functions = {
        args_sizes_get: emptyList,
        args_get() {
            return ERRNO_SUCCESS;
        },
        environ_sizes_get: emptyList,
        environ_get() {
            return ERRNO_SUCCESS;
        },
        clock_time_get(id, precision, timeOut) {
            if (!Object.hasOwn(CLOCKS, id)) return ERRNO_INVAL;
            view().setBigUint64(timeOut, clock(id, CLOCKS[id]), true);
            return ERRNO_SUCCESS;
        },
        // The C library asks, descriptor by descriptor from 3 on, which
        // directories the program may open, until the answer is "no such
        // descriptor": the run's folder (wasi_files.js), then none.
        ...fileCalls(folder, access),
        fd_fdstat_get(fd, statOut) {
            if (!STANDARD_STREAMS.includes(fd)) return files.fd_fdstat_get(fd, statOut);
            // A terminal: a character device that can be read and written.
            const stat = view();
            stat.setUint8(statOut, FILETYPE_CHARACTER_DEVICE);
            stat.setUint16(statOut + 2, 0, true);
            stat.setBigUint64(statOut + 8, RIGHTS_FD_READ | RIGHTS_FD_WRITE, true);
            stat.setBigUint64(statOut + 16, 0n, true);
            return ERRNO_SUCCESS;
        },
        fd_read(fd, iovs, iovsLength, readOut) {
            if (fd !== 0) return files.fd_read(fd, iovs, iovsLength, readOut);
            view().setUint32(readOut, input === null ? 0 : input.read(memory.buffer, iovs, iovsLength), true);
            return ERRNO_SUCCESS;
        },
        fd_seek(fd, offset, whence, positionOut) {
            return STANDARD_STREAMS.includes(fd) ? ERRNO_SPIPE : files.fd_seek(fd, offset, whence, positionOut);
        },
        fd_close(fd) {
            return STANDARD_STREAMS.includes(fd) ? ERRNO_SUCCESS : files.fd_close(fd);
        },
        fd_write(fd, iovs, iovsLength, writtenOut) {
            if (fd === 0) return ERRNO_BADF;
            if (fd !== 1 && fd !== 2) return files.fd_write(fd, iovs, iovsLength, writtenOut);
            let written = 0;
            let text = '';
            for (let i = 0; i < iovsLength; i++) {
                const start = view().getUint32(iovs + 8 * i, true);
                const length = view().getUint32(iovs + 8 * i + 4, true);
                text += decoders[fd].decode(new Uint8Array(memory.buffer, start, length), { stream: true });
                written += length;
            }
            view().setUint32(writtenOut, written, true);
            onWrite(fd, text, written);
            return ERRNO_SUCCESS;
        },
        proc_exit(code) {
            throw new ProgramExit(code);
        },
    };

    return {
        imports: { wasi_snapshot_preview1: functions },
        provides: (module, name) => module === 'wasi_snapshot_preview1' && Object.hasOwn(functions, name),
        useMemory(exported) {
            memory = exported;
        },
        // The files the run left in its folder, and the paths it was refused.
        folder: () => folder.left(),
    };
}
