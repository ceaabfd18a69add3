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
// (it stops at its caps): each live block by address, and each address
// released and not handed out since. Both are kept as numbers in a Map,
// for a program may hold a million blocks.

import { ALLOCATORS } from './allocators.js';

// The form that releases a block of each form.
const RELEASER = {
    malloc: 'free',
    calloc: 'free',
    realloc: 'free',
    aligned_alloc: 'free',
    posix_memalign: 'free',
    new: 'delete',
    'new[]': 'delete[]',
};
// What each releasing form releases: realloc releases what free does.
const RELEASES = { free: 'free', realloc: 'free', delete: 'delete', 'delete[]': 'delete[]' };

const FORMS = [...new Set(ALLOCATORS.map(({ form }) => form))];

// A block's number, form and line, as one number: the line below 2^20,
// the form below 2^4, the number below 2^29.
const LINE_SPAN = 2 ** 20;
const FORM_SPAN = 2 ** 4;
const pack = (id, form, line) => (id * FORM_SPAN + FORMS.indexOf(form)) * LINE_SPAN + Math.min(line, LINE_SPAN - 1);
const unpack = (packed) => {
    const line = packed % LINE_SPAN;
    const rest = (packed - line) / LINE_SPAN;
    return { id: Math.floor(rest / FORM_SPAN), form: FORMS[rest % FORM_SPAN], line };
};

const where = (form, line) => (line > 0 ? `${form} at line ${line}` : `${form} in the library`);
const hex = (address) => `0x${address.toString(16)}`;

export function createHeapLedger() {
    // Live blocks, and addresses released and not handed out again, by
    // address: each its number, its form and the line of its allocation,
    // or of its release.
    const live = new Map();
    const released = new Map();

    const sizes = new Map();
    let count = 0;

    // The live block that `address` lies inside, or null: a search only
    // where the release is already a fault, to say more of it.
    function holding(address) {
        for (const [start, packed] of live) {
            if (address > start && address - start < sizes.get(start)) return { start, ...unpack(packed) };
        }
        return null;
    }

    return {
        // A block handed out at `address`, of `size` bytes, by `form` at `line`.
        allocated(address, size, form, line) {
            count += 1;
            live.set(address, pack(count, form, line));
            sizes.set(address, size);
            released.delete(address);
        },
        released(address, form, line) {
            const packed = live.get(address);
            if (packed === undefined) return;
            live.delete(address);
            sizes.delete(address);
            released.set(address, pack(unpack(packed).id, form, line));
        },
        // Why releasing `address` by `form` at `line` would corrupt the
        // heap, as a sentence, or null where it is sound. `variableAt(address)`
        // names the variable that lies there, if one does.
        fault(address, form, line, variableAt = () => null) {
            if (address === 0) return null;
            const said = where(form, line);
            const packed = live.get(address);
            if (packed !== undefined) {
                const block = unpack(packed);
                const releaser = RELEASER[block.form];
                if (RELEASES[form] === releaser) return null;
                return `${said}: block ${block.id} was made by ${where(block.form, block.line)}, which ${releaser} releases, not ${form}`;
            }
            const freed = released.get(address);
            if (freed !== undefined) {
                const { id, line: freedLine } = unpack(freed);
                return `${said}: block ${id} was already freed ${freedLine > 0 ? `at line ${freedLine}` : 'by the library'}`;
            }
            const inside = holding(address);
            const variable = inside === null ? variableAt(address) : null;
            let also = '';
            if (inside !== null) {
                also = `: it lies ${address - inside.start} bytes into block ${inside.id}, made by ${where(inside.form, inside.line)}`;
            } else if (variable !== null) {
                also = `: it is the address of ${variable}, a variable, not of a block`;
            }
            return `${said}: ${hex(address)} is not an address that an allocation returned${also}`;
        },
        count: () => count,
    };
}
