// Rewrites the allocator's own functions (allocators.js: malloc, free,
// operator new and the rest, found by the module's name section) so that
// each tells the trace's hooks of its calls, whoever calls it: the
// learner's code, or the library on the learner's behalf.
//
// The body is wrapped in a block of the function's result type, so that
// every way out of it passes one place: a `return` becomes a branch out of
// the new block, and a branch to the function's own label now reaches the
// block, which lies where the function's label lay. At its start
// `heap_enter(KIND, a, b, c)` is handed the arguments; past the block's
// end `heap_leave(result, KIND)` is handed the result, and hands it back.

import { ByteReader, FormatError, sleb, uleb } from '../bytes/byte_reader.js';
import { concatBytes as concat } from '../bytes/concat_bytes.js';
import { functionNames } from '../wasm/names.js';
import { OP, decodeInstructions } from '../wasm/instructions.js';
import { SECTION } from '../wasm/sections.js';
import { ALLOCATORS, ALLOCATOR_ARGUMENTS } from './allocators.js';

const I32 = 0x7f;
const EMPTY_BLOCK = 0x40;
const I32_CONST = 0x41;
const LOCAL_GET = 0x20;
const CALL = 0x10;
const DROP = 0x1a;
const BR = 0x0c;

// Each defined function's type, { params, results } as value type bytes,
// by its index in the function index space.
function functionTypes(bytes, sections, importedFunctions) {
    const reader = (id) => {
        const section = sections.find((candidate) => candidate.id === id);
        return section === undefined ? null : new ByteReader(bytes, section.contentStart, section.end);
    };
    const types = [];
    const typeReader = reader(SECTION.type);
    for (let count = typeReader?.uleb() ?? 0; count > 0; count--) {
        if (typeReader.u8() !== 0x60) throw new FormatError('a type that is not a function type');
        const params = Array.from({ length: typeReader.uleb() }, () => typeReader.u8());
        const results = Array.from({ length: typeReader.uleb() }, () => typeReader.u8());
        types.push({ params, results });
    }
    const byFunction = new Map();
    const functionReader = reader(SECTION.function);
    const count = functionReader?.uleb() ?? 0;
    for (let i = 0; i < count; i++) byFunction.set(importedFunctions + i, types[functionReader.uleb()]);
    return byFunction;
}

// Why the function cannot be wrapped, or null.
function refusal({ params, results }) {
    if (params.some((type) => type !== I32)) return 'an argument that is not a 32-bit integer';
    if (results.length > 1 || (results.length === 1 && results[0] !== I32)) return 'a result other than a pointer';
    return null;
}

// The body's code, each `return` a branch out of the wrapping block; null
// where a tail call leaves the function past it.
function returnsAsBranches(code, body) {
    const instructions = decodeInstructions(code, body.codeStart, body.end);
    const parts = [];
    let from = body.codeStart;
    let depth = 0;
    for (const { at, op } of instructions) {
        if (op === OP.returnCall || op === OP.returnCallIndirect) return null;
        if (op === OP.return) {
            parts.push(code.subarray(from, at), Uint8Array.from([BR, ...uleb(depth)]));
            from = at + 1;
        }
        if (op === OP.block || op === OP.loop || op === OP.if) depth++;
        else if (op === OP.end) depth--;
    }
    parts.push(code.subarray(from, body.end));
    return concat(parts);
}

function wrapped(code, body, type, kind, hooks) {
    const inner = returnsAsBranches(code, body);
    if (inner === null) return null;
    const args = Array.from({ length: ALLOCATOR_ARGUMENTS }, (_, i) =>
        i < type.params.length ? [LOCAL_GET, ...uleb(i)] : [I32_CONST, 0],
    ).flat();
    const returns = type.results.length === 1;
    const open = [0x02, returns ? I32 : EMPTY_BLOCK, I32_CONST, ...sleb(kind), ...args, CALL, ...uleb(hooks.heapEnter)];
    const leave = [I32_CONST, ...sleb(kind), CALL, ...uleb(hooks.heapLeave)];
    const close = returns ? [...leave, OP.end] : [I32_CONST, 0, ...leave, DROP, OP.end];
    const parts = [
        code.subarray(body.localsStart, body.codeStart),
        Uint8Array.from(open),
        inner,
        Uint8Array.from(close),
    ];
    const length = parts.reduce((sum, part) => sum + part.length, 0);
    return concat([Uint8Array.from(uleb(length)), ...parts]);
}

function wrappedOrWhy(code, body, type, kind, hooks) {
    try {
        const bytes = wrapped(code, body, type, kind, hooks);
        return bytes === null ? { why: 'it leaves by a tail call' } : { bytes };
    } catch (error) {
        if (error instanceof FormatError) return { why: error.message };
        throw error;
    }
}

// The allocator's bodies rewritten: Map from body to its new bytes, each
// with its size first. `taken`: bodies rewritten already (the learner's
// own, where the learner writes an operator new), which are left alone.
// What cannot be wrapped is said in `refused`.
export function rewriteAllocators(bytes, sections, { code, bodies }, hooks, { taken, refused }) {
    const names = functionNames(bytes, sections);
    const importedFunctions = bodies.length === 0 ? 0 : bodies[0].index;
    const types = functionTypes(bytes, sections, importedFunctions);
    const byIndex = new Map(bodies.map((body) => [body.index, body]));
    const rewritten = new Map();
    ALLOCATORS.forEach(({ names: spelled }, kind) => {
        for (const name of spelled) {
            const body = byIndex.get(names.get(name));
            if (body === undefined || taken.has(body) || rewritten.has(body)) continue;
            const type = types.get(body.index);
            const why = type === undefined ? 'no type' : refusal(type);
            const made = why === null ? wrappedOrWhy(code, body, type, kind, hooks) : { why };
            if (made.bytes === undefined) refused.push(`${name}: its calls are not recorded: ${made.why}`);
            else rewritten.set(body, made.bytes);
        }
    });
    return rewritten;
}
