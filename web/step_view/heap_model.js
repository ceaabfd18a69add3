// What the step view draws of the heap at one step (the reader's
// `blocks`): which blocks are drawn, each with the type it is drawn as,
// and the places in them that a pointer may point at.
//
// A block has no type of its own in the module: it takes the type of the
// pointers that hold its start (a variable's, an element's, a member's, or
// one in another block, as a list's `next`). A block of n * sizeof(T)
// bytes reached by a T* is n elements of T, one of sizeof(T) bytes a T;
// one no typed pointer reaches is drawn as its bytes. A block released
// stays drawn, greyed, until a later block lies over its memory; a pointer
// still holding its address is dangling.
//
//   readHeap(state) -> { drawn: [{ block, type, alsoAs, unreachable }],
//       leftOut, places, dangling(target, pointer, since) }
// `unreachable`: null where the block is reached (or cannot be judged),
// else the unreachable blocks that still hold its address (reachable.js).

import { unreachableBlocks } from './reachable.js';

// The most blocks drawn in one step, the earliest handed out: a program may
// hold a million, and each is drawn on the page's own thread.
export const BLOCKS_DRAWN = 64;

const blockName = (block) => `block ${block.id}`;

// The blocks drawn as live or released: none lies over another's memory.
const shown = (block) => block.reusedBy === 0;

const u32 = (bytes, at) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

// Each pointer held in `bytes`, read as `type`: { address, pointee }. A
// union's are not: which of its members holds its bytes is not known (a
// short string's characters are no long string's pointer).
function pointersIn(type, bytes, found) {
    if (type === null || bytes === null || type.union) return;
    if (type.kind === 'pointer' && bytes.length >= 4) {
        found.push({ address: u32(bytes, 0), pointee: type.target ?? null });
    } else if (type.kind === 'array' && type.element.size > 0) {
        const size = type.element.size;
        for (let i = 0; i < type.count && (i + 1) * size <= bytes.length; i++) {
            pointersIn(type.element, bytes.subarray(i * size, (i + 1) * size), found);
        }
    } else if (type.kind === 'struct') {
        for (const member of type.members) {
            const size = member.type?.size ?? 0;
            if (member.offset + size <= bytes.length) {
                pointersIn(member.type, bytes.subarray(member.offset, member.offset + size), found);
            }
        }
    }
}

const unqualified = (type) => ({ ...type, name: type.name.replace(/^(const|volatile) /, '') });

// The type a block is drawn as, reached by a pointer to `pointee`: n of
// them, one, or null where its size is no whole number of them.
function typeFor(block, pointee) {
    if (pointee === null || pointee.kind === 'unknown' || !(pointee.size > 0)) return null;
    if (block.size % pointee.size !== 0 || block.size === 0) return null;
    const count = block.size / pointee.size;
    const element = unqualified(pointee);
    if (count === 1) return element;
    return { kind: 'array', name: `${element.name}[${count}]`, count, element, size: block.size };
}

// Each shown block's type, from the pointers at its start: those held by
// the variables first, then those held by the blocks so typed, and on.
function typesOf(state, byAddress) {
    const typed = new Map();
    let pointers = [];
    const variables = [...state.globals, ...state.frames.flatMap((frame) => frame.variables)];
    for (const variable of variables) if (variable.set) pointersIn(variable.type, variable.bytes, pointers);
    while (pointers.length > 0) {
        const next = [];
        for (const { address, pointee } of pointers) {
            const block = byAddress.get(address);
            const type = block === undefined ? null : typeFor(block, pointee);
            if (type === null) continue;
            const known = typed.get(block.id);
            if (known === undefined) {
                typed.set(block.id, { type, alsoAs: [] });
                if (block.freed === null) pointersIn(type, block.bytes, next);
            } else if (known.type.name !== type.name && !known.alsoAs.includes(`${unqualified(pointee).name}*`)) {
                known.alsoAs.push(`${unqualified(pointee).name}*`);
            }
        }
        pointers = next;
    }
    return typed;
}

// A place for an untyped block: a pointer at its start points at it.
const BYTES = (block) => ({ kind: 'bytes', name: 'bytes', size: block.size });

// The heap as drawn at `state`.
export function readHeap(state) {
    const blocks = state.blocks ?? [];
    const visible = blocks.filter(shown);
    const byAddress = new Map(visible.map((block) => [block.address, block]));
    const types = typesOf(state, byAddress);
    const unreachable = unreachableBlocks(state);
    const drawn = visible.slice(0, BLOCKS_DRAWN).map((block) => {
        const typed = types.get(block.id);
        const holders = unreachable.get(block.id) ?? null;
        return { block, type: typed?.type ?? null, alsoAs: typed?.alsoAs ?? [], unreachable: holders };
    });
    const places = drawn.map(({ block, type }) => ({
        name: blockName(block),
        path: blockName(block),
        scope: 'h',
        address: block.address,
        size: block.size,
        type: type ?? BYTES(block),
    }));
    const byName = new Map(drawn.map(({ block }) => [blockName(block), block]));
    const released = blocks.filter((block) => !shown(block));

    // What a pointer holding `pointer`, its bytes as they are since step
    // `since`, points at: `target` as the places give it, told where its
    // block was released, or where the block there now was handed out
    // after the pointer took its value, over a block since released.
    function dangling(target, pointer, since) {
        if (target.scope !== 'h' && target.block === undefined) return target;
        const block = byName.get(target.block ?? target.name.match(/^block \d+/)[0]);
        if (block === undefined) return target;
        if (block.freed !== null) return { ...target, freedAt: block.freed.line };
        if (since >= block.step) return target;
        const before = released.filter(
            (old) => old.id < block.id && pointer >= old.address && pointer < old.address + Math.max(old.size, 1),
        );
        if (before.length === 0) return target;
        const old = before.at(-1);
        return { kind: 'dangling', name: blockName(old), freedAt: old.freed.line, now: blockName(block) };
    }

    return { drawn, leftOut: visible.length - drawn.length + (state.blocksNotRead ?? 0), places, dangling };
}
