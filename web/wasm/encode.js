// Writes the pieces a rewritten module is made of: a section from its id
// and contents, a vector of items (or a section of one, in pieces), a function body from its locals and
// code, and the instructions the trace's calls are made of (i32.const,
// local.get, global.get, call, and the block, br, drop and end that
// wrap a body). Each gives the bytes as a Uint8Array;
// sections.js and instructions.js read back what these write.

import { sleb, uleb } from '../bytes/byte_reader.js';
import { concatBytes } from '../bytes/concat_bytes.js';
import { OP } from './instructions.js';

// A section: its id, the size of its contents, its contents.
export function section(id, contents) {
    return concatBytes([Uint8Array.of(id), Uint8Array.from(uleb(contents.length)), contents]);
}

// A vector: the count of its items, then the items (each its bytes), as
// the code section holds its function bodies.
export function vector(items) {
    return concatBytes([Uint8Array.from(uleb(items.length)), ...items]);
}

// A section of a vector of items (the code section's bodies), in pieces:
// its id, its size, the count of its items, then the items themselves,
// for a module made of many such pieces to be copied together once.
export function vectorSectionParts(id, items) {
    const count = Uint8Array.from(uleb(items.length));
    const size = items.reduce((sum, item) => sum + item.length, count.length);
    return [Uint8Array.of(id), Uint8Array.from(uleb(size)), count].concat(items);
}

// A function body: its size, then its locals (their declaration's bytes,
// as a body holds them: the count of groups, each a count and a type) and
// its code, given whole or in pieces.
export function functionBody(locals, ...code) {
    const size = [locals, ...code].reduce((sum, part) => sum + part.length, 0);
    return concatBytes([Uint8Array.from(uleb(size)), locals, ...code]);
}

// The instructions, each with its immediate: a constant is signed LEB128,
// an index unsigned.
export const i32Const = (value) => Uint8Array.of(OP.i32Const, ...sleb(value));
export const localGet = (index) => Uint8Array.of(OP.localGet, ...uleb(index));
export const globalGet = (index) => Uint8Array.of(OP.globalGet, ...uleb(index));
export const call = (index) => Uint8Array.of(OP.call, ...uleb(index));
export const br = (depth) => Uint8Array.of(OP.br, ...uleb(depth));
export const drop = () => Uint8Array.of(OP.drop);
export const end = () => Uint8Array.of(OP.end);

// A block's opening, of one result type (a value type's byte) or none.
export const block = (result = null) => Uint8Array.of(OP.block, result ?? EMPTY_BLOCK);

// The block type of a block that gives no value.
const EMPTY_BLOCK = 0x40;
