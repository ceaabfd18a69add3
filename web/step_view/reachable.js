// Which of a step's live blocks no pointer reaches any longer: a leak the
// learner can no longer free. A block is reached from a pointer held in a
// variable (a frame's, a global, a function's static), or in a block so
// reached; a pointer into a block counts as well as one to its start. What
// holds it is read as the machine would: every aligned 4-byte word, whatever
// its type says, so that an address kept as a number, or in a type the
// trace cannot read, still counts.
//
// Said only where the step can be sure:
// - every live block's bytes and every variable's were kept whole (a step
//   of a million blocks reads back only some; a variable past 4 KiB is cut;
//   one of a type declared but not defined here has none);
// - the block was asked for by the learner's code (line > 0): the library's
//   own are held by its own variables, which the trace does not read;
// - the block is not still on its way to where it will be held: a
//   constructor's steps run while the new block's address is held only by
//   its `this`, which the trace does not show, and the variable it will go
//   to is not yet set. So a block is not judged while a call begun as it
//   was handed out (at or after the step that first saw it) runs below
//   the frame that asked for it.
// A block not judged is taken as reached, and what it holds as held.
//
//   unreachableBlocks(state) -> Map from block number to the numbers of the
//       unreachable blocks that still hold its address (empty: none does)

const WORD = 4;

const u32 = (bytes, at) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

// Each aligned word of `bytes`, which start at `address`.
function eachWord(bytes, address, visit) {
    for (let at = (WORD - (address % WORD)) % WORD; at + WORD <= bytes.length; at += WORD) visit(u32(bytes, at));
}

// The block among `live` (sorted by address) that `address` lies in, or null.
function blockHolding(live, address) {
    let low = 0;
    let high = live.length - 1;
    while (low <= high) {
        const middle = (low + high) >> 1;
        const block = live[middle];
        if (address < block.address) high = middle - 1;
        else if (address >= block.address + Math.max(block.size, 1)) low = middle + 1;
        else return block;
    }
    return null;
}

// Whether the step may say of `block` that nothing reaches it: asked for
// by the learner's code, and no call begun since it was handed out running
// below the frame that asked for it (frames run from the innermost out).
function judged(state, block) {
    if (!(block.line > 0)) return false;
    const { frames } = state;
    if (frames.length <= block.depth) return true;
    const below = frames[frames.length - 1 - block.depth];
    return below.first > block.step;
}

// A type whose size the module does not say (declared, never defined
// here: std::ostringstream), whose bytes the trace could not keep.
const unsized = (type) => type.kind === 'unknown' && !(type.size > 0);

function wholeRead(state, live) {
    const variables = [...state.globals, ...state.frames.flatMap((frame) => frame.variables)];
    return (
        (state.blocksNotRead ?? 0) === 0 &&
        live.every((block) => block.bytes !== null && !block.cut) &&
        variables.every((variable) => !variable.set || !(variable.cut || unsized(variable.type)))
    );
}

export function unreachableBlocks(state) {
    const live = (state.blocks ?? []).filter((block) => block.freed === null);
    const found = new Map();
    if (live.length === 0 || !wholeRead(state, live)) return found;
    live.sort((a, b) => a.address - b.address);
    // Reached from the variables and the blocks not judged, then from the
    // blocks so reached, and on.
    const reached = new Set();
    let next = [];
    const reach = (word) => {
        const block = blockHolding(live, word);
        if (block !== null && !reached.has(block.id)) {
            reached.add(block.id);
            next.push(block);
        }
    };
    for (const variable of [...state.globals, ...state.frames.flatMap((frame) => frame.variables)]) {
        if (variable.set) eachWord(variable.bytes, variable.address, reach);
    }
    for (const block of live) {
        if (judged(state, block) || reached.has(block.id)) continue;
        reached.add(block.id);
        next.push(block);
    }
    while (next.length > 0) {
        const blocks = next;
        next = [];
        for (const block of blocks) eachWord(block.bytes, block.address, reach);
    }
    for (const block of live) if (!reached.has(block.id)) found.set(block.id, []);
    // What still holds each: only blocks themselves unreached.
    for (const holder of live) {
        if (reached.has(holder.id)) continue;
        eachWord(holder.bytes, holder.address, (word) => {
            const held = blockHolding(live, word);
            const holders = held === null || held === holder ? undefined : found.get(held.id);
            if (holders !== undefined && !holders.includes(holder.id)) holders.push(holder.id);
        });
    }
    return found;
}
