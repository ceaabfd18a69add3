// What the host wrote into the program's memory in one of its WASI calls
// (web/run/wasi.js and wasi_files.js answer them): no store of the
// program's made those bytes, so no write hook told of them, yet a
// variable may hold them (fread into a buffer reads straight into it).
// The calls a program makes often are known by what they write; any other
// is taken to have written anything.
//
//   hostWrites(name, args, result, buffer) -> [[address, size], ...], or null: unknown

// A call's out-parameters: the argument each is at, and its bytes.
const OUT = {
    fd_write: [[3, 4]],
    fd_seek: [[3, 8]],
    clock_time_get: [[2, 8]],
    fd_fdstat_get: [[1, 24]],
    args_sizes_get: [
        [0, 4],
        [1, 4],
    ],
    environ_sizes_get: [
        [0, 4],
        [1, 4],
    ],
};

// The calls that write nothing, but what wasi.js answers them with.
const NOTHING = new Set(['args_get', 'environ_get', 'fd_close', 'proc_exit']);

// fd_read(fd, iovs, count, readOut): the bytes it read, laid into the
// buffers in order, and its count.
function readWrites([, iovs, count, readOut], buffer) {
    const view = new DataView(buffer);
    const found = [[readOut, 4]];
    let left = view.getUint32(readOut, true);
    for (let i = 0; i < count && left > 0; i++) {
        const size = Math.min(view.getUint32(iovs + 8 * i + 4, true), left);
        found.push([view.getUint32(iovs + 8 * i, true), size]);
        left -= size;
    }
    return found;
}

// `result`: what the call answered (0: success); `buffer`: the memory as
// the call left it.
export function hostWrites(name, args, result, buffer) {
    if (NOTHING.has(name)) return [];
    if (name === 'fd_read') return result === 0 ? readWrites(args, buffer) : [];
    const out = OUT[name];
    if (out === undefined) return null;
    return out.map(([argument, size]) => [args[argument] >>> 0, size]);
}
