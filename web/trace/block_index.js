// A trace's blocks by address, made once by its reader (step_state.js):
// for each block the first block handed out later over its memory, and
// which block an address lies in at a step, for a pointer into one of the
// blocks a step does not read back (a program may hold a million).
//
//   const index = indexBlocks(trace.blocks)
//   index.reuser[i]              the first later block over block i's memory, or -1
//   index.holding(step, address) the block (its index) that holds `address` at
//                                `step`: handed out by then and no later block
//                                over it; or -1

// The blocks by address: sorted as numbers of one array, each its address
// above its index, where there are fewer than 2^21 (as 32 MiB holds).
function byAddressOf(blocks) {
    if (blocks.count >= 2 ** 21) {
        return Array.from({ length: blocks.count }, (_, i) => i).sort(
            (a, b) => blocks.address[a] - blocks.address[b] || a - b,
        );
    }
    const keys = new Float64Array(blocks.count);
    for (let i = 0; i < blocks.count; i++) keys[i] = blocks.address[i] * 2 ** 21 + i;
    keys.sort();
    return Int32Array.from(keys, (key) => key % 2 ** 21);
}

// For each block, the first block handed out later whose memory overlaps
// its own (it can only come once the first was released), or -1: in one
// pass over the blocks by address.
function reusersOf(blocks, byAddress, end) {
    const reuser = new Int32Array(blocks.count).fill(-1);
    for (let i = 0; i < byAddress.length; i++) {
        const first = byAddress[i];
        for (let j = i + 1; j < byAddress.length && blocks.address[byAddress[j]] < end(first); j++) {
            const [earlier, later] = [Math.min(first, byAddress[j]), Math.max(first, byAddress[j])];
            if (reuser[earlier] < 0 || later < reuser[earlier]) reuser[earlier] = later;
        }
    }
    return reuser;
}

// How far back a look for the block holding an address goes, past which
// it gives up: a pointer is then said to point at no block.
const LOOK_BACK = 65536;

export function indexBlocks(blocks) {
    const end = (i) => blocks.address[i] + Math.max(blocks.size[i], 1);
    const byAddress = byAddressOf(blocks);
    const reuser = reusersOf(blocks, byAddress, end);
    // The furthest end of the blocks up to each place in address order:
    // a look back stops where nothing before can reach the address.
    let reach = null;
    const reaches = () => {
        reach ??= byAddress.reduce((ends, block, i) => {
            ends[i] = Math.max(end(block), i > 0 ? ends[i - 1] : 0);
            return ends;
        }, new Float64Array(byAddress.length));
        return reach;
    };
    const shownAt = (step, i) =>
        blocks.step[i] <= step &&
        !(blocks.freedStep[i] >= 0 && blocks.freedStep[i] <= step && reuser[i] >= 0 && blocks.step[reuser[i]] <= step);

    function holding(step, address) {
        let low = 0;
        let high = byAddress.length - 1;
        while (low <= high) {
            const middle = (low + high) >> 1;
            if (blocks.address[byAddress[middle]] <= address) low = middle + 1;
            else high = middle - 1;
        }
        const ends = reaches();
        for (let j = high; j >= 0 && j > high - LOOK_BACK && ends[j] > address; j--) {
            const i = byAddress[j];
            if (address < end(i) && shownAt(step, i)) return i;
        }
        return -1;
    }

    return { reuser, holding };
}
