// Catches the releases that would corrupt the allocator's heap before they
// run: `free` or `delete` of a block already freed, of an address that no
// allocation returned, or in the wrong form (`delete` of a `new[]` block,
// `free` of a `new` block). The library would go on with its heap quietly
// broken, and the run would show nothing of it, or fail far from the line
// that did it; so the run is stopped at that statement, with a sentence
// that names the release's line and the block's.
//
// The ledger follows every outermost call of the allocator from the
// program's start to its end, whether or not the trace still records
// (it stops at its caps): each live block's number by address, in the
// order handed out, and each address released and not handed out since.
// Blocks are numbered from 1 in the order handed out, as the trace numbers
// them; what the ledger knows of a block (its form, its line, its size,
// where it was freed) it keeps itself only for those the trace no longer
// records, and asks of the trace's own records for the others, for a
// program may hand out a million blocks and each costs it a Map's entry.
// An address released from a block the trace records is one bit, not an
// entry: a list of a million nodes releases a million.
//
//   const ledger = createHeapLedger(records)
//   ledger.allocated(address, form, line)   a block handed out: its number
//   ledger.released(address, form, line)    the number of the live block
//                                           released there, or 0
//   ledger.live                             Map: address -> block number
//   ledger.fault(address, form, line, variableAt)
//                                           the sentence, or null
// `records`: { count() (how many blocks the trace holds, numbers 1 to
// count), form(n), line(n), size(n), freedLine(n), latestAt(address) (the
// number of the latest block the trace holds at the address) }. `form` is
// an index into FORM_NAMES.

import { ALLOCATORS } from './allocators.js';

export const FORM_NAMES = [...new Set(ALLOCATORS.map(({ form }) => form))];

// The form that releases a block of each form; realloc releases what free
// does.
const RELEASER = {
    malloc: 'free',
    calloc: 'free',
    realloc: 'free',
    aligned_alloc: 'free',
    posix_memalign: 'free',
    new: 'delete',
    'new[]': 'delete[]',
};
const RELEASES = { free: 'free', realloc: 'free', delete: 'delete', 'delete[]': 'delete[]' };

// A form and a line as one small integer, for a block the trace does not
// record: the line below 2^20.
const LINE_SPAN = 2 ** 20;
const pack = (form, line) => form * LINE_SPAN + Math.min(line, LINE_SPAN - 1);

const where = (form, line) => (line > 0 ? `${form} at line ${line}` : `${form} in the library`);
const hex = (address) => `0x${address.toString(16)}`;

// A set of addresses, a bit each for those 8 bytes apart (as the
// allocator's blocks are), growing with the highest; any other in a Set.
function addressSet() {
    let bits = new Uint8Array(4096);
    const odd = new Set();
    return {
        add(address) {
            if (address % 8 !== 0) {
                odd.add(address);
                return;
            }
            const byte = Math.floor(address / 64);
            if (byte >= bits.length) {
                const larger = new Uint8Array(Math.max(bits.length * 2, byte + 1));
                larger.set(bits);
                bits = larger;
            }
            bits[byte] |= 1 << ((address / 8) & 7);
        },
        delete(address) {
            if (address % 8 !== 0) {
                odd.delete(address);
                return;
            }
            const byte = Math.floor(address / 64);
            if (byte < bits.length) bits[byte] &= ~(1 << ((address / 8) & 7));
        },
        has(address) {
            if (address % 8 !== 0) return odd.has(address);
            const byte = Math.floor(address / 64);
            return byte < bits.length && (bits[byte] & (1 << ((address / 8) & 7))) !== 0;
        },
    };
}

export function createHeapLedger(records) {
    const live = new Map();
    // Released and not handed out since: from blocks the trace records,
    // and by number from those past its records.
    const releasedRecorded = addressSet();
    const released = new Map();
    // For the blocks past the trace's records: their form and line, and
    // those of their release, by number, while the ledger holds them.
    const made = new Map();
    const freed = new Map();
    let count = 0;

    const recorded = (id) => id <= records.count();
    const madeBy = (id) =>
        recorded(id)
            ? { form: records.form(id), line: records.line(id) }
            : { form: Math.floor(made.get(id) / LINE_SPAN), line: made.get(id) % LINE_SPAN };
    const freedBy = (id) => (recorded(id) ? records.freedLine(id) : freed.get(id) % LINE_SPAN);

    // What else is known of an address no allocation returned: the block
    // it lies inside, or the variable that lies there.
    function whatLiesAt(address, variableAt) {
        for (const [start, id] of live) {
            if (address > start && recorded(id) && address - start < records.size(id)) {
                const { form, line } = madeBy(id);
                return `: it lies ${address - start} bytes into block ${id}, made by ${where(FORM_NAMES[form], line)}`;
            }
        }
        const variable = variableAt(address);
        return variable === null ? '' : `: it is the address of ${variable}, a variable, not of a block`;
    }

    return {
        live,
        // Called after the trace has recorded the block, where it does.
        allocated(address, form, line) {
            count += 1;
            live.set(address, count);
            releasedRecorded.delete(address);
            if (released.size > 0) {
                const before = released.get(address);
                if (before !== undefined) {
                    released.delete(address);
                    made.delete(before);
                    freed.delete(before);
                }
            }
            if (!recorded(count)) made.set(count, pack(form, line));
            return count;
        },
        released(address, form, line) {
            const id = live.get(address);
            if (id === undefined) return 0;
            live.delete(address);
            if (recorded(id)) {
                releasedRecorded.add(address);
            } else {
                released.set(address, id);
                freed.set(id, pack(form, line));
            }
            return id;
        },
        // Why releasing `address` by `form` at `line` would corrupt the
        // heap, as a sentence, or null where it is sound. `variableAt(address)`
        // names the variable that lies there, or gives null.
        fault(address, form, line, variableAt = () => null) {
            if (address === 0) return null;
            const name = FORM_NAMES[form];
            const said = where(name, line);
            const id = live.get(address);
            if (id !== undefined) {
                const block = madeBy(id);
                const releaser = RELEASER[FORM_NAMES[block.form]];
                if (RELEASES[name] === releaser) return null;
                const by = where(FORM_NAMES[block.form], block.line);
                return `${said}: block ${id} was made by ${by}, which ${releaser} releases, not ${name}`;
            }
            const before = releasedRecorded.has(address) ? records.latestAt(address) : released.get(address);
            if (before !== undefined) {
                const at = freedBy(before);
                return `${said}: block ${before} was already freed ${at > 0 ? `at line ${at}` : 'by the library'}`;
            }
            return `${said}: ${hex(address)} is not an address that an allocation returned${whatLiesAt(address, variableAt)}`;
        },
    };
}
