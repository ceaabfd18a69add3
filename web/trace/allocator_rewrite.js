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

import { FormatError } from '../bytes/byte_reader.js';
import { concatBytes } from '../bytes/concat_bytes.js';
import { block, br, call, drop, end, functionBody, i32Const, localGet } from '../wasm/encode.js';
import { functionNames } from '../wasm/names.js';
import { OP, decodeInstructions } from '../wasm/instructions.js';
import { readFunctionTypes } from '../wasm/sections.js';
import { ALLOCATORS, ALLOCATOR_ARGUMENTS } from './allocators.js';

const I32 = 0x7f;

// Every name an allocator's function goes by: the only names read.
const ALLOCATOR_NAMES = new Set(ALLOCATORS.flatMap(({ names }) => names));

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
            parts.push(code.subarray(from, at), br(depth));
            from = at + 1;
        }
        if (op === OP.block || op === OP.loop || op === OP.if) depth++;
        else if (op === OP.end) depth--;
    }
    parts.push(code.subarray(from, body.end));
    return concatBytes(parts);
}

function wrapped(code, body, type, kind, hooks) {
    const inner = returnsAsBranches(code, body);
    if (inner === null) return null;
    const args = Array.from({ length: ALLOCATOR_ARGUMENTS }, (_, i) =>
        i < type.params.length ? localGet(i) : i32Const(0),
    );
    const returns = type.results.length === 1;
    const open = [block(returns ? I32 : null), i32Const(kind), ...args, call(hooks.heapEnter)];
    const leave = [i32Const(kind), call(hooks.heapLeave)];
    const close = returns ? [...leave, end()] : [i32Const(0), ...leave, drop(), end()];
    return functionBody(code.subarray(body.localsStart, body.codeStart), ...open, inner, ...close);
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

// The allocator's bodies rewritten: { rewritten, whole }, `rewritten` a
// Map from body to its new bytes, each with its size first. `taken`: bodies rewritten already (the learner's
// own, where the learner writes an operator new), which are left alone.
// What cannot be wrapped is said in `refused`, and `whole` is then false:
// the trace then sees only some of the heap's calls.
export function rewriteAllocators(bytes, sections, { code, bodies }, hooks, { taken, refused }) {
    const names = functionNames(bytes, sections, ALLOCATOR_NAMES);
    const types = readFunctionTypes(bytes, sections);
    const byIndex = new Map(bodies.map((body) => [body.index, body]));
    const rewritten = new Map();
    let whole = true;
    ALLOCATORS.forEach(({ names: spelled }, kind) => {
        for (const name of spelled) {
            const body = byIndex.get(names.get(name));
            if (body === undefined || taken.has(body) || rewritten.has(body)) continue;
            const type = types.get(body.index);
            const why = type === undefined ? 'no type' : refusal(type);
            const made = why === null ? wrappedOrWhy(code, body, type, kind, hooks) : { why };
            if (made.bytes === undefined) {
                refused.push(`${name}: its calls are not recorded: ${made.why}`);
                whole = false;
            } else {
                rewritten.set(body, made.bytes);
            }
        }
    });
    return { rewritten, whole };
}
