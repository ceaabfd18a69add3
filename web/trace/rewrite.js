// Rewrites a module built with the trace's hooks (hooks.js) so that
// it calls them as it runs the learner's code: before each line-table row
// of the learner's file `step(STEP, frame base)`, on entering each of the
// learner's functions `enter(FUNCTION)`, and before each of its returns
// `leave(FUNCTION)`; the allocator's functions tell of each of their
// calls (allocator_rewrite.js); and every other function tells of its
// writes to memory, the learner's of their reads too (memory_rewrite.js).
//
// Each call is spliced in before an instruction, and takes from the stack
// exactly the values it pushed: the program computes what it computed, in
// the same memory, and prints the same text and the same addresses.
//
// A row whose instruction opens a block or a loop is moved inside it, so
// that a loop's test, which starts its body, is stepped each time round;
// one at a block's end, past it.
// The rows kept are the statements' (is_stmt) and those moved into a loop.
//
// The module gains a recording flag (recording_flag.js): once the trace is
// full, the steps' and the accesses' calls are skipped, but for a step now
// and then and an access through a null pointer.

import { FormatError, uleb } from '../bytes/byte_reader.js';
import { concatBytes } from '../bytes/concat_bytes.js';
import { call, functionBody, globalGet, i32Const, localGet, vectorSectionParts } from '../wasm/encode.js';
import { OP, decodeInstructions } from '../wasm/instructions.js';
import { SECTION, readCode, readFunctionTypes, readImports, readSections } from '../wasm/sections.js';
import { rewriteAllocators } from './allocator_rewrite.js';
import { HOOKS, HOOKS_MODULE, STEPS_UNRECORDED } from './hooks.js';
import { TOUCHING, memoryInsertions } from './memory_rewrite.js';
import { withRecordingFlag } from './recording_flag.js';

function hookIndices(bytes, sections) {
    const imports = readImports(bytes, sections);
    const indices = {};
    for (const [key, name] of Object.entries(HOOKS)) {
        const hook = imports.find(
            (entry) => entry.module === HOOKS_MODULE && entry.name === name && entry.kind === 'function',
        );
        if (hook === undefined) {
            throw new FormatError(
                `the module does not import ${HOOKS_MODULE}.${name}: it was not linked with the trace's hooks`,
            );
        }
        indices[key] = hook.functionIndex;
    }
    return indices;
}

// A call of `hook`, with its argument: hook(value).
const callOf = (hook, value) => concatBytes([i32Const(value), call(hook)]);

const [IF, ELSE, EMPTY, END] = [0x04, 0x05, 0x40, 0x0b];
const [GLOBAL_SET, I32_ADD, I32_AND, I32_EQZ] = [0x24, 0x6a, 0x71, 0x45];
const globalSet = (index) => Uint8Array.of(GLOBAL_SET, ...uleb(index));

// The call of step(STEP, frame base) while the trace records
// (recording_flag.js); past its caps, the step's place kept in a global,
// and the call made one step in STEPS_UNRECORDED, for the run to look at
// its clock.
function stepCall(hooks, id, frameBase) {
    const called = concatBytes([i32Const(id), frameBase, call(hooks.step)]);
    return concatBytes([
        globalGet(hooks.recording),
        Uint8Array.of(IF, EMPTY),
        called,
        Uint8Array.of(ELSE),
        i32Const(id),
        globalSet(hooks.place),
        globalGet(hooks.steps),
        i32Const(1),
        Uint8Array.of(I32_ADD),
        globalSet(hooks.steps),
        globalGet(hooks.steps),
        i32Const(STEPS_UNRECORDED - 1),
        Uint8Array.of(I32_AND, I32_EQZ, IF, EMPTY),
        called,
        Uint8Array.of(END, END),
    ]);
}

// The variables of `fn` in scope at code offset `address`: their indices.
// Where they are the same as `before`'s (the place before, in the same
// function), that list itself: places in one scope share one list, which
// a function of 4,000 locals and as many statements would else hold 4,000
// times over, 16 million entries between the workers and the page.
function inScope(fn, address, before = null) {
    const live = fn.variables.flatMap((variable, i) => {
        const ranges = variable.scope;
        const holds = ranges === null || ranges.some(([from, to]) => address >= from && address < to);
        return holds ? [i] : [];
    });
    const same = before !== null && before.length === live.length && before.every((i, k) => live[k] === i);
    return same ? before : live;
}

// Where a row's step goes: at its instruction, or past the block and
// loop headers that start there. A row at the function's start (before
// its locals) goes to its first instruction. null: no instruction starts
// there (the row is refused).
function stepPlace(row, body, starts, instructions) {
    let at = row.address < body.codeStart ? body.codeStart : row.address;
    let index = starts.get(at);
    if (index === undefined) return null;
    let intoLoop = false;
    const opens = ({ op }) => op === OP.block || op === OP.loop;
    // A block's end is passed too: what follows it is reached by the
    // branches out of the block as well as by falling through.
    const closes = ({ op }, i) => op === OP.end && i < instructions.length - 1;
    while (opens(instructions[index]) || closes(instructions[index], index)) {
        intoLoop ||= instructions[index].op === OP.loop;
        index++;
        at = instructions[index].at;
    }
    return { at, intoLoop };
}

// The code of one learner's function, with the hooks spliced in. `places`
// gets the function's step places, each { line, function, address,
// variables }: what a step's number, as the module passes it, stands for.
function rewriteBody(code, body, fn, fnIndex, context) {
    const { hooks, rows, places, refused, sites, firstLocal } = context;
    const instructions = decodedFunction(code, body, fn);
    const starts = new Map(instructions.map((instruction, i) => [instruction.at, i]));
    const insertions = new Map();
    const add = (at, order, sequence) => {
        if (!insertions.has(at)) insertions.set(at, []);
        insertions.get(at).push({ order, sequence });
    };
    add(body.codeStart, 0, callOf(hooks.enter, fnIndex));
    const frameBase = fn.frameBase.place === 'local' ? localGet(fn.frameBase.index) : globalGet(fn.frameBase.index);
    const placed = new Map();
    for (const row of rows) {
        if (row.address < fn.low || row.address >= fn.high) continue;
        const place = stepPlace(row, body, starts, instructions);
        if (place === null) {
            refused.push(`${fn.name}: line ${row.line}'s row at ${row.address} starts no instruction`);
            continue;
        }
        if (!row.isStmt && !place.intoLoop) continue;
        // Rows at one place: the last is the one that holds there.
        placed.set(place.at, row);
    }
    let before = null;
    for (const [at, row] of placed) {
        const id = places.length;
        before = inScope(fn, row.address, before);
        places.push({ line: row.line, function: fnIndex, address: row.address, variables: before });
        add(at, 1, stepCall(hooks, id, frameBase));
    }
    addLeaves(instructions, callOf(hooks.leave, fnIndex), add, (why) => refused.push(`${fn.name}: ${why}`));
    const lineAt = lineFinder(rows, fn);
    const siteOf = (at, kind, size) => sites.push({ line: lineAt(at), function: fnIndex, kind, size }) - 1;
    const memory = memoryInsertions(code, body, instructions, { hooks, firstLocal, siteOf });
    for (const { at, sequence } of memory.insertions) add(at, 3, sequence);
    return spliced(code, body, insertions, memory.locals);
}

// The line of the learner's code at a code offset of `fn`: its latest
// row's at or before it. Asked in the order of the code.
function lineFinder(rows, fn) {
    const own = rows.filter((row) => row.address >= fn.low && row.address < fn.high && row.line > 0);
    own.sort((a, b) => a.address - b.address);
    let next = 0;
    let line = fn.line;
    return (at) => {
        while (next < own.length && own[next].address <= at) line = own[next++].line;
        return line;
    };
}

// The instructions of the learner's function `fn`. One the decoder does
// not know (a SIMD function's v128 instructions, say) leaves the function
// untraceable: the error names the function and its line, for the page to
// say, rather than the decoder's offset into the code.
function decodedFunction(code, body, fn) {
    try {
        return decodeInstructions(code, body.codeStart, body.end);
    } catch (error) {
        if (!(error instanceof FormatError)) throw error;
        const what = error.message.replace(/ at \d+ is not one this decoder knows$/, '');
        throw new FormatError(
            `its function ${fn.name} (line ${fn.line}) uses ${what}, which the trace does not follow`,
        );
    }
}

const RETURNS = new Set([OP.return, OP.returnCall, OP.returnCallIndirect]);
const OPENS = new Set([OP.block, OP.loop, OP.if]);

// leave() before each way out of the function: a return, the final end,
// and a br to the function's own label, which Clang does not write at -O0
// but is a return all the same. A br_if or br_table that may leave the
// function cannot be followed by a call before it, and is said.
function addLeaves(instructions, leave, add, refuse) {
    let depth = 0;
    instructions.forEach(({ at, op, labels }, i) => {
        if (RETURNS.has(op) || i === instructions.length - 1) add(at, 2, leave);
        else if (op === OP.br && labels[0] === depth) add(at, 2, leave);
        else if (labels !== undefined && labels.includes(depth)) {
            refuse(`a branch at ${at} may leave the function, and its call stack may be left a frame too deep`);
        }
        if (OPENS.has(op)) depth++;
        else if (op === OP.end) depth--;
    });
}

function spliced(code, body, insertions, locals = null) {
    const places = [...insertions.keys()].sort((a, b) => a - b);
    const parts = [locals ?? code.subarray(body.localsStart, body.codeStart)];
    let from = body.codeStart;
    for (const at of places) {
        parts.push(code.subarray(from, at));
        const sequences = insertions.get(at).sort((a, b) => a.order - b.order);
        for (const { sequence } of sequences) parts.push(sequence);
        from = at;
    }
    parts.push(code.subarray(from, body.end));
    return functionBody(...parts);
}

// The custom sections the rewritten module goes without: the debug
// sections, whose code offsets no longer hold, and the names and the
// producers, which the plain build strips too (--strip-all) and which
// would only make the module larger for a page to carry.
const dropped = (name) => name.startsWith('.debug_') || name === 'name' || name === 'producers';

// The function body that DWARF's function starts in: DWARF's low_pc for
// WebAssembly is the offset of the body's locals.
function bodyOf(bodies, fn) {
    return bodies.find((body) => fn.low >= body.localsStart && fn.low < body.end) ?? null;
}

// A function's static locals lie at addresses of their own and keep their
// values from one call to the next: they are read at every step, among
// the globals, each named with its function (`staticIn`), rather than as
// a frame's, which begins each call not yet set.
function staticsAsGlobals(program) {
    const globals = [...program.globals];
    const functions = program.functions.map((fn) => {
        const statics = fn.variables.filter((variable) => variable.place.address !== undefined);
        if (statics.length === 0) return fn;
        globals.push(...statics.map((variable) => ({ ...variable, scope: null, staticIn: fn.name })));
        return { ...fn, variables: fn.variables.filter((variable) => variable.place.address === undefined) };
    });
    return { ...program, functions, globals };
}

// One of the library's function bodies, telling of its writes: { made },
// its new bytes, or null where it touches no memory; or { unread: true }
// where the decoder cannot read it.
function libraryBody(code, body, { hooks, types }) {
    let instructions;
    try {
        instructions = decodeInstructions(code, body.codeStart, body.end, TOUCHING);
    } catch (error) {
        if (!(error instanceof FormatError)) throw error;
        return { unread: true };
    }
    const firstLocal = (types.get(body.index)?.params.length ?? 0) + body.localCount;
    const { insertions, locals } = memoryInsertions(code, body, instructions, { hooks, firstLocal, siteOf: null });
    if (locals === null) return { made: null };
    const pieces = [];
    let from = body.codeStart;
    for (const { at, sequence } of insertions) {
        pieces.push(code.subarray(from, at), sequence);
        from = at;
    }
    pieces.push(code.subarray(from, body.end));
    return { made: functionBody(locals, ...pieces) };
}

// The library's function bodies (all those not rewritten yet), each
// telling of its writes. One that cannot be decoded is left as it is, and
// counted in `refused`. With `cache` (library_cache.js), a body rewritten
// for an earlier module, byte for byte the same, is taken from it: its
// rewrite depends on nothing else but the number of its parameters and
// the numbers of the hooks and of the recording flag's globals, which its
// salt holds. Whether all were read.
function rewriteLibrary(code, bodies, { hooks, types, rewritten, refused, cache }) {
    let unread = 0;
    const numbers = Object.entries(hooks)
        .map(([name, index]) => `${name}=${index}`)
        .join(' ');
    for (const body of bodies) {
        if (rewritten.has(body)) continue;
        const make = () => libraryBody(code, body, { hooks, types });
        const salt = `${types.get(body.index)?.params.length ?? 0} ${numbers}`;
        const { made, unread: refusedBody } =
            cache === null ? make() : cache.rewritten(code.subarray(body.start, body.end), salt, make);
        if (refusedBody) unread++;
        else if (made !== null) rewritten.set(body, made);
    }
    cache?.finish();
    if (unread > 0) refused.push(`${unread} of the library's functions could not be read: their writes are not seen`);
    return unread === 0;
}

// rewriteForTrace(bytes, read) -> { module, places, functions, globals,
// globalsRefused, memory, refused, heapChecked, writesSeen }:
// `read` is web/dwarf/program.js's reading of the same bytes; `module` the
// rewritten module, without its debug sections, names and producers
// (`dropped`); `places[STEP]` what each step's number stands for;
// `memory.sites[SITE]` what each of the learner's reads and writes stands
// for ({ line, function, kind, size }). With `libraryWrites` false the
// library's functions are left as they are: for programs that are known
// to write their variables in their own code only. `heapChecked`: whether
// every allocator function the module has was rewritten, so that the
// recorder may judge each release (heap_faults.js); `writesSeen`: whether
// every function but the allocator's tells of its writes, so that the
// recorder may read again at a step only what was written since the one
// before (write_epochs.js). `cache`: the library's bodies as rewritten
// before (library_cache.js), or null.
export function rewriteForTrace(bytes, read, { libraryWrites = true, cache = null } = {}) {
    const program = staticsAsGlobals(read);
    const sections = readSections(bytes);
    const flag = withRecordingFlag(bytes, sections);
    const hooks = { ...hookIndices(bytes, sections), recording: flag.recording, place: flag.place, steps: flag.steps };
    const { section: codeSection, bodies } = readCode(bytes, sections);
    const types = readFunctionTypes(bytes, sections);
    const code = bytes.subarray(codeSection.contentStart, codeSection.end);
    const places = [];
    const sites = [];
    const refused = [...program.refused];
    const rewritten = new Map();
    program.functions.forEach((fn, fnIndex) => {
        const body = bodyOf(bodies, fn);
        if (body === null) {
            refused.push(`${fn.name}: no function body holds its code`);
            return;
        }
        const firstLocal = (types.get(body.index)?.params.length ?? 0) + body.localCount;
        const context = { hooks, rows: program.rows, places, refused, sites, firstLocal };
        rewritten.set(body, rewriteBody(code, body, fn, fnIndex, context));
    });
    const allocators = rewriteAllocators(bytes, sections, { code, bodies }, hooks, { taken: rewritten, refused });
    for (const [body, made] of allocators.rewritten) rewritten.set(body, made);
    const writesSeen = libraryWrites && rewriteLibrary(code, bodies, { hooks, types, rewritten, refused, cache });
    const bodiesWritten = bodies.map((body) => rewritten.get(body) ?? code.subarray(body.start, body.end));
    const parts = [bytes.subarray(0, 8)];
    for (const each of sections) {
        if (each.id === SECTION.custom && dropped(each.name)) continue;
        // The bodies are as many as the module's functions: not spread into a call.
        if (each === codeSection) for (const part of vectorSectionParts(SECTION.code, bodiesWritten)) parts.push(part);
        else parts.push(flag.sections.get(each) ?? bytes.subarray(each.start, each.end));
    }
    // Each function with the variables the reader left out, to be said
    // under its frames; and so those outside any function.
    const functions = program.functions.map(({ name, line, variables, refused: left = [] }) => ({
        name,
        line,
        variables,
        refused: left,
    }));
    const { globals, globalsRefused = [] } = program;
    return {
        module: concatBytes(parts),
        places,
        functions,
        globals,
        globalsRefused,
        memory: { sites },
        refused,
        heapChecked: allocators.whole,
        writesSeen,
    };
}
