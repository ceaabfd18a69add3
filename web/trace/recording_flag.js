// The recording flag a rewritten module gains: a global of its own, set
// while the trace records, that the module tests before each call of the
// write and read hooks (memory_rewrite.js) and of the step hook
// (rewrite.js). Once the trace is full, the recorder clears it
// (recorder.js), and a loop of a hundred million rounds runs on at nearly
// its own speed, where every store, load and step would else call into
// the page's code for nothing. Then a step keeps its place in a second
// global, for the recorder to say the line a fault stopped at, and calls
// the step hook once in STEPS_UNRECORDED only (a third global counts
// them), for the run to look at its clock.
//
// The globals are appended after the module's own, so that no index the
// code uses moves; the flag and the place are exported (RECORDING_FLAG,
// PLACE_NOW) for the recorder.
//
//   withRecordingFlag(bytes, sections) -> { recording, place, steps (the
//   globals' indices), sections: Map(section → its bytes rewritten) }

import { ByteReader, FormatError, uleb } from '../bytes/byte_reader.js';
import { concatBytes } from '../bytes/concat_bytes.js';
import { section } from '../wasm/encode.js';
import { readImports } from '../wasm/sections.js';
import { PLACE_NOW, RECORDING_FLAG } from './hooks.js';

const GLOBAL_SECTION = 6;
const EXPORT_SECTION = 7;
const I32 = 0x7f;
const MUTABLE = 0x01;
const I32_CONST = 0x41;
const END = 0x0b;
const EXPORT_GLOBAL = 0x03;

// A section's contents with `added` appended to its vector: its count,
// that many more, then its entries as they were, then these.
function appended(bytes, found, id, added) {
    const reader = new ByteReader(bytes, found.contentStart, found.end);
    const count = reader.uleb();
    const entries = bytes.subarray(reader.at, found.end);
    const contents = concatBytes([Uint8Array.from(uleb(count + added.length)), entries, ...added]);
    return { count, bytes: section(id, contents) };
}

// A mutable i32 global's entry, starting at `value` (-1 to 63).
const mutableI32 = (value) => Uint8Array.of(I32, MUTABLE, I32_CONST, value & 0x7f, END);

function exportOf(name, index) {
    const bytes = new TextEncoder().encode(name);
    return concatBytes([Uint8Array.from(uleb(bytes.length)), bytes, Uint8Array.of(EXPORT_GLOBAL, ...uleb(index))]);
}

export function withRecordingFlag(bytes, sections) {
    const globals = sections.find((each) => each.id === GLOBAL_SECTION);
    const exports = sections.find((each) => each.id === EXPORT_SECTION);
    if (globals === undefined || exports === undefined) {
        throw new FormatError('the module has no globals or no exports, which every program linked here has');
    }
    const imported = readImports(bytes, sections).filter(({ kind }) => kind === 'global').length;
    const global = appended(bytes, globals, GLOBAL_SECTION, [mutableI32(1), mutableI32(-1), mutableI32(0)]);
    const recording = imported + global.count;
    const [place, steps] = [recording + 1, recording + 2];
    const exported = appended(bytes, exports, EXPORT_SECTION, [
        exportOf(RECORDING_FLAG, recording),
        exportOf(PLACE_NOW, place),
    ]);
    return {
        recording,
        place,
        steps,
        sections: new Map([
            [globals, global.bytes],
            [exports, exported.bytes],
        ]),
    };
}
