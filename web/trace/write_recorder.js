// Records the program's writes to memory, and the learner's reads, as it
// runs (the write and read hooks of hooks.js, spliced in by
// memory_rewrite.js): each one's address, size, the step that first sees
// it and, for the learner's, its site (the line that wrote or read), with
// the bytes a learner's write left. From them it keeps, for every byte of
// memory, whether it was written since its frame or its block began: a
// variable never written is indeterminate, whatever its bytes hold.
//
// Cheap by design: a run calls these hooks for every store. A write
// adjacent to the one before it from the same place, in the same step
// (memset, strcpy, a library loop), widens that record rather than adding
// one; the library's writes to its own frames, below the learner's
// innermost frame, are not recorded at all.
//
// A read or write in the first bytes of memory, which no object occupies,
// is a null pointer's: it stops the run, with the line that made it.
//
// Every write but the library's to its own frames (where no variable the
// trace reads lies: a frame the trace begins is stamped whole as it
// begins), and every change to what is written, stamps its bytes' epoch
// (write_epochs.js): a step reads again only the variables stamped since
// they were last read.

import { Columns } from './columns.js';
import { hostWrites } from './host_writes.js';
import { createWriteEpochs } from './write_epochs.js';
import { MEMORY_CAP } from '../run/limits.js';
import { ProgramFault } from '../run/run_module.js';

// What each record costs, counted against the trace's limit on bytes.
export const WRITE_BYTES = 20;
export const READ_BYTES = 16;

// The bytes at the start of memory that a null pointer reaches: no object
// lies there (the stack's bottom lies there on the site, which only a
// stack that overflows reaches, and then the learner's frames lie within
// STACK_LOW of it).
export const NULL_BYTES = 1024;
const STACK_LOW = 16384;

// How far apart two of the library's writes in one step may lie and be
// kept as one record.
const LIBRARY_GAP = 16;

// How many of a step's latest records a write may widen.
const STREAMS = 4;

// The most bytes a learner's write keeps of what it left.
const BYTES_KEPT = 64;

// A record's step before a step has seen it.
const PENDING = -2;
const NOT_KEPT = 0xffffffff;

// Whether bytes were written: all of them, none, or some (then a mask).
export const WRITTEN = { none: 0, all: 1, some: 2 };

function newRecords(withBytes) {
    const fields = { address: Uint32Array, size: Uint32Array, step: Int32Array, site: Int32Array };
    return new Columns(withBytes ? { ...fields, kept: Uint32Array } : fields, 1024);
}

// One bit a byte of memory: set where written since its frame or block
// began.
function createWrittenBits() {
    let bits = new Uint8Array(0);
    const reach = (end) => {
        if (end <= bits.length * 8) return;
        const larger = new Uint8Array(Math.max(Math.ceil(end / 8), bits.length * 2));
        larger.set(bits);
        bits = larger;
    };
    // Sets (or clears) the bits of [from, from + size), as far as memory
    // may reach: a frame too large for the stack begins below its bottom,
    // at an address that wrapped round to the top of 4 GiB.
    function mark(from, size, written) {
        const end = Math.min(from + size, MEMORY_CAP);
        reach(end);
        let at = from;
        for (; at < end && at % 8 !== 0; at++)
            bits[at >> 3] = written ? bits[at >> 3] | (1 << (at & 7)) : bits[at >> 3] & ~(1 << (at & 7));
        if (end - at >= 8) {
            bits.fill(written ? 0xff : 0, at >> 3, end >> 3);
            at = end & ~7;
        }
        for (; at < end; at++)
            bits[at >> 3] = written ? bits[at >> 3] | (1 << (at & 7)) : bits[at >> 3] & ~(1 << (at & 7));
    }
    const isSet = (at) => at < bits.length * 8 && (bits[at >> 3] & (1 << (at & 7))) !== 0;
    // Each of `size` bytes at `to` written as the one at `from` is.
    function copy(from, to, size) {
        const set = Uint8Array.from({ length: size }, (_, i) => (isSet(from + i) ? 1 : 0));
        set.forEach((written, i) => mark(to + i, 1, written === 1));
    }
    // Whether [from, from + size) was written: WRITTEN.all, WRITTEN.none
    // or WRITTEN.some (then `maskOf` says which). Asked for every variable
    // of every frame at every step: whole bytes of bits are read at once,
    // and the reading stops once some are set and some are not.
    function of(from, size) {
        // Within one byte of bits (an int, a pointer): one test.
        if ((from & 7) + size <= 8) {
            const byte = from >> 3 < bits.length ? bits[from >> 3] : 0;
            const mask = ((1 << size) - 1) << (from & 7);
            if ((byte & mask) === mask) return WRITTEN.all;
            if ((byte & mask) === 0) return WRITTEN.none;
        }
        const end = from + size;
        let some = false;
        let all = true;
        for (let at = from; at < end && (all || !some);) {
            const byte = at >> 3 < bits.length ? bits[at >> 3] : 0;
            if ((at & 7) === 0 && at + 8 <= end && (byte === 0 || byte === 0xff)) {
                if (byte === 0) all = false;
                else some = true;
                at += 8;
                continue;
            }
            if ((byte & (1 << (at & 7))) === 0) all = false;
            else some = true;
            at++;
        }
        if (all) return WRITTEN.all;
        return some ? WRITTEN.some : WRITTEN.none;
    }

    // Its bytes' mask: 1 where written. Asked for each variable written in
    // part, at every step: a large array of which one element was written
    // asks it of every byte, so it reads the bits as they lie.
    function maskOf(from, size) {
        const mask = new Uint8Array(size);
        for (let i = 0; i < size; i++) {
            const at = from + i;
            mask[i] = at >> 3 < bits.length ? (bits[at >> 3] >> (at & 7)) & 1 : 0;
        }
        return mask;
    }
    return { mark, of, maskOf, copy };
}

// The addresses the file's variables outside any function span.
function spanOf(globals) {
    const placed = globals.filter((variable) => variable.place.address !== undefined);
    if (placed.length === 0) return [0, 0];
    return [
        Math.min(...placed.map((variable) => variable.place.address)),
        Math.max(...placed.map((variable) => variable.place.address + variable.type.size)),
    ];
}

// Adds a record, or widens one of the step's latest few where this one
// continues it: a learner's write where it follows on, the library's where
// it lies within LIBRARY_GAP bytes (a std::list's nodes, written one after
// another between the allocator's headers, as the list's own size is
// counted up elsewhere). The bits written are set exactly; only the marks
// of a step are so widened. `added()` is told of a new record.
function addRecord(records, pendingFrom, address, size, site, added) {
    const gap = site < 0 ? LIBRARY_GAP : 0;
    const { of } = records;
    for (let row = records.count - 1; row >= Math.max(pendingFrom, records.count - STREAMS); row--) {
        if (of.site[row] !== site) continue;
        const from = of.address[row];
        const to = from + of.size[row];
        if (address + size + gap < from || address > to + gap) continue;
        of.address[row] = Math.min(from, address);
        of.size[row] = Math.max(to, address + size) - of.address[row];
        return;
    }
    const row = records.add();
    records.of.address[row] = address;
    records.of.size[row] = size;
    records.of.step[row] = PENDING;
    records.of.site[row] = site;
    added();
}

// `context`: { sites, statements } (the rewrite's table of the learner's
// accesses, and the text of each line), `lineNow()` (the learner's line
// running now), `floor()` (the innermost frame's base the trace knows, or
// Infinity), `added()` (told of each record, for the recorder to hold the
// trace to its bytes between two steps too), `globals` (the file's
// variables, which may lie below the stack), `inAllocator()` (whether
// the allocator is running: its own bookkeeping is no write of the
// program's), `epochs` (write_epochs.js's, stamped by every write).
export function createWriteRecorder(
    { sites = [], statements = {} },
    { lineNow, floor, added, globals = [], inAllocator = () => false, epochs = createWriteEpochs(false) },
) {
    const [globalsFrom, globalsTo] = spanOf(globals);
    // The library's write to its own frames, which is not recorded.
    const own = (at) => at < floor() && !(at >= globalsFrom && at < globalsTo);
    const writes = newRecords(true);
    const reads = newRecords(false);
    const kept = new Columns({ bytes: Uint8Array }, 4096);
    const written = createWrittenBits();
    let pendingWrites = 0;
    let pendingReads = 0;
    let recording = true;

    function nullAccess(verb, site) {
        if (floor() < STACK_LOW) return;
        const line = site >= 0 ? sites[site].line : lineNow();
        const statement = statements[line] ?? '';
        const what = statement === '' ? `line ${line}` : `${statement} at line ${line}`;
        throw new ProgramFault(`${what} ${verb} through a null pointer`);
    }

    const record = (records, pendingFrom, address, size, site) =>
        addRecord(records, pendingFrom, address, size, site, added);

    function write(address, offset, size, site) {
        const at = (address >>> 0) + (offset >>> 0);
        if (at < NULL_BYTES && size !== 0) nullAccess('writes', site);
        if (!recording || size === 0 || (site < 0 && own(at))) return;
        // The allocator's writes stamp the epochs too, though not recorded.
        epochs.touch(at, size >>> 0);
        if (site < 0 && inAllocator()) return;
        written.mark(at, size >>> 0, true);
        record(writes, pendingWrites, at, size >>> 0, site);
    }

    function read(address, offset, size, site) {
        const at = (address >>> 0) + (offset >>> 0);
        if (at < NULL_BYTES && size !== 0) nullAccess('reads', site);
        if (!recording || size === 0) return;
        record(reads, pendingReads, at, size >>> 0, site);
    }

    // Step `index` is being recorded: the accesses since the step before
    // show at it, a learner's write with the bytes it left.
    function atStep(index, memory) {
        const { of } = writes;
        for (let row = pendingWrites; row < writes.count; row++) {
            of.step[row] = index;
            of.kept[row] = NOT_KEPT;
            const size = Math.min(of.size[row], BYTES_KEPT);
            if (of.site[row] < 0 || of.address[row] + size > memory.length) continue;
            of.kept[row] = kept.count;
            kept.reserve(kept.count + size);
            kept.of.bytes.set(memory.subarray(of.address[row], of.address[row] + size), kept.count);
            kept.count += size;
        }
        for (let row = pendingReads; row < reads.count; row++) reads.of.step[row] = index;
        pendingWrites = writes.count;
        pendingReads = reads.count;
    }

    return {
        write,
        read,
        atStep,
        // A frame or a block begins over [address, address + size): its
        // bytes are not written yet, or are (`zeroed`: calloc's, a write
        // of the step); a block realloc made keeps its first `kept` bytes
        // as they were written at `from`.
        began(address, size, { zeroed = false, from = address, kept = 0 } = {}) {
            epochs.touch(address, size);
            if (kept > 0 && from !== address) written.copy(from, address, Math.min(kept, size));
            written.mark(address + Math.min(kept, size), size - Math.min(kept, size), zeroed);
            if (zeroed && recording && size > 0) record(writes, pendingWrites, address, size, -1);
        },
        // The writes recorded from record `from` on are seen again: a
        // frame's, made before the trace knew where it lay.
        replay(from) {
            for (let row = from; row < writes.count; row++) {
                written.mark(writes.of.address[row], writes.of.size[row], true);
                epochs.touch(writes.of.address[row], writes.of.size[row]);
            }
        },
        // [address, address + size) written by the allocator, whose own
        // stores are not told: only the epochs know of it.
        touched(address, size) {
            if (recording) epochs.touch(address, size);
        },
        // A WASI call returned, `result` its answer, `buffer` the memory:
        // what the host wrote for the program (wasi.js) is written, though
        // no write of the program's made it; a call that may have written
        // anything has touched everything.
        hostCall(name, args, result, buffer) {
            if (!recording) return;
            const wrote = hostWrites(name, args, result, buffer);
            if (wrote === null) epochs.touchAll();
            for (const [address, size] of wrote ?? []) {
                epochs.touch(address, size);
                written.mark(address, size, true);
            }
        },
        mark: () => writes.count,
        writtenOf: (address, size) => written.of(address, size),
        writtenMask: (address, size) => written.maskOf(address, size),
        stop() {
            recording = false;
        },
        usedBytes: () => writes.count * WRITE_BYTES + reads.count * READ_BYTES + kept.count,
        // Records no step saw are past the last step.
        finish(stepCount) {
            atStep(stepCount, new Uint8Array(0));
            return {
                writes: {
                    ...writes.finish('address', 'size', 'step', 'site', 'kept'),
                    bytes: kept.of.bytes.slice(0, kept.count),
                },
                reads: reads.finish('address', 'size', 'step', 'site'),
            };
        },
        // The records a step has seen since `mark` (the last call's; null:
        // none yet), as finish() gives them: no later hook changes them.
        since(mark = null) {
            const from = mark ?? { writes: 0, reads: 0, kept: 0 };
            return {
                writes: {
                    ...writes.cut(from.writes, pendingWrites, 'address', 'size', 'step', 'site', 'kept'),
                    bytes: kept.of.bytes.slice(from.kept, kept.count),
                },
                reads: reads.cut(from.reads, pendingReads, 'address', 'size', 'step', 'site'),
                mark: { writes: pendingWrites, reads: pendingReads, kept: kept.count },
            };
        },
    };
}
