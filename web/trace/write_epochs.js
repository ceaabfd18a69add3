// When each stretch of memory was last written, counted in the recorder's
// steps: what lets a step read again only the variables whose bytes may
// have changed since the step before, and take the rest as they were.
//
// Memory is cut into chunks of 64 bytes, and those into pages of 4 KiB.
// Every write the program makes, the library's and the allocator's with
// the learner's, and every write the host makes for it (wasi.js, told
// through host_writes.js), stamps its chunks and pages with the epoch now;
// a step advances the epoch once it has read all it reads. A variable last
// read at epoch e is as it was while no chunk it spans is stamped later
// than e. The pages let a large variable untouched since (a frame's 4 KiB
// array) be passed over a page at a time.
//
// Where some writes are not seen (the library left as it was built, or a
// function of it the rewrite could not read), nothing ever stands: every
// variable is read at every step.

import { MEMORY_CAP } from '../run/limits.js';

const CHUNK_SHIFT = 6;
const PAGE_SHIFT = 12;

// A table of epochs, `units` long at least, with `table`'s as they were.
function grown(table, units) {
    const larger = new Uint32Array(Math.max(units, table.length * 2, 1024));
    larger.set(table);
    return larger;
}

// `seen`: whether the program's every write is told (else nothing stands).
export function createWriteEpochs(seen = true) {
    let chunks = new Uint32Array(0);
    let pages = new Uint32Array(0);
    let now = 1;
    // The latest epoch at which a write whose bytes are not known was made
    // (a call of the host's this file does not know): everything changed.
    let allAt = 0;

    // [from, from + size) written now; as far as memory may reach, for a
    // frame too large for the stack begins at an address wrapped round.
    // Called for every store the program makes: a loop, not a fill, for
    // the few chunks a store spans.
    function touch(from, size) {
        const end = Math.min(from + size, MEMORY_CAP);
        if (end <= from) return;
        const last = (end - 1) >>> CHUNK_SHIFT;
        if (last >= chunks.length) chunks = grown(chunks, last + 1);
        if (last - (from >>> CHUNK_SHIFT) > 16) chunks.fill(now, from >>> CHUNK_SHIFT, last + 1);
        else for (let chunk = from >>> CHUNK_SHIFT; chunk <= last; chunk++) chunks[chunk] = now;
        const lastPage = (end - 1) >>> PAGE_SHIFT;
        if (lastPage >= pages.length) pages = grown(pages, lastPage + 1);
        for (let page = from >>> PAGE_SHIFT; page <= lastPage; page++) pages[page] = now;
    }

    // Whether a chunk of [from, to) within page `page` was written after epoch `epoch`.
    function chunkAfter(page, from, to, epoch) {
        const first = Math.max(from, page << PAGE_SHIFT) >>> CHUNK_SHIFT;
        const last = Math.min(to - 1, ((page + 1) << PAGE_SHIFT) - 1) >>> CHUNK_SHIFT;
        for (let chunk = first; chunk <= last && chunk < chunks.length; chunk++) {
            if (chunks[chunk] > epoch) return true;
        }
        return false;
    }

    // Whether any byte of [from, from + size) may have been written after
    // epoch `epoch`.
    function writtenAfter(from, size, epoch) {
        if (!seen || allAt > epoch) return true;
        const end = Math.min(from + size, MEMORY_CAP);
        const lastPage = Math.min((end - 1) >>> PAGE_SHIFT, pages.length - 1);
        for (let page = from >>> PAGE_SHIFT; page <= lastPage; page++) {
            if (pages[page] > epoch && chunkAfter(page, from, end, epoch)) return true;
        }
        return false;
    }

    return {
        touch,
        // Some write whose bytes are not known was made now.
        touchAll() {
            allAt = now;
        },
        writtenAfter,
        now: () => now,
        // A step has read all it reads: what is written from here on is newer.
        next() {
            now += 1;
        },
    };
}
