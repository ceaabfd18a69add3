// The parts of a trace handed out while its program ran (trace_parts.js),
// joined into one trace as the recorder gives it (recorder.js), for a run
// stopped from outside before the recorder could hand on its trace: the
// steps up to the last part's, each row where the recorder kept it.
//
//   joinParts(parts) -> trace, or null where the parts hold no step
//
// Such a trace says `stopped`: its recording was cut where the run was
// stopped, not by a cap, so that its last step is not the run's own (the
// run went on past it, printing on, for up to a part's time).

// Each typed array of the tables `tables` (one of each part), joined.
function joinTables(tables) {
    const joined = { count: tables.reduce((sum, table) => sum + table.count, 0) };
    for (const [name, column] of Object.entries(tables[0])) {
        if (!ArrayBuffer.isView(column)) continue;
        joined[name] = joinArrays(tables.map((table) => table[name]));
    }
    return joined;
}

function joinArrays(arrays) {
    const joined = new arrays[0].constructor(arrays.reduce((sum, array) => sum + array.length, 0));
    let at = 0;
    for (const array of arrays) {
        joined.set(array, at);
        at += array.length;
    }
    return joined;
}

// Blocks released after an earlier part handed them out: their release,
// as a later part told it.
function applyReleases(blocks, parts) {
    for (const { freed } of parts) {
        for (let i = 0; i < freed.count; i++) {
            const block = freed.block[i];
            blocks.freedStep[block] = freed.step[i];
            blocks.freedLine[block] = freed.line[i];
            blocks.freedForm[block] = freed.form[i];
        }
    }
}

export function joinParts(parts) {
    if (parts.length === 0) return null;
    const { head } = parts[0];
    const last = parts.at(-1);
    const table = (name) => joinTables(parts.map((part) => part[name]));
    const steps = table('steps');
    if (steps.count === 0) return null;
    const blocks = table('blocks');
    applyReleases(blocks, parts);
    const { forms, ...tables } = head;
    return {
        ...tables,
        capped: { steps: false, bytes: false },
        stopped: true,
        fault: null,
        hooks: last.hooks,
        steps,
        frames: table('frames'),
        changes: table('changes'),
        bytes: joinArrays(parts.map((part) => part.bytes)),
        slotCount: last.slotCount,
        blocks: { ...blocks, forms },
        writes: table('writes'),
        reads: table('reads'),
    };
}
