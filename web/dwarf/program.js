// What the trace needs of a module's DWARF, for the learner's one source
// file: its functions (name, code range, frame base, variables with their
// types, places and scopes) and its line-table rows.
//
// At -O0 Clang gives each function a frame base held in a WebAssembly
// local (DW_OP_WASM_location 0 <local>) or, for a function with no frame,
// the stack pointer's global; each variable a place DW_OP_fbreg <offset>
// from it, or a fixed address (DW_OP_addr) for a static. Any other place
// is refused: the variable is left out, and said in `refused`.
//
// A variable-length array (int vla[n]) is the one variable read at a place
// of another kind: its address is a WebAssembly local's value, which the
// trace cannot read, but it lies where the run's stack pointer put it, just
// below its frame. At -O0 its function keeps its frame base apart from the
// stack pointer, and each such array takes the bytes below what the ones
// before it in the frame took, its size rounded up to the stack's 16 bytes.
// So it is read as the VLA_WINDOW bytes below the frame base (its type's
// size), with its count, the compiler's own variable (__vla_expr0) in the
// frame, kept beside it under that name; the step view (step_view's
// variable_length.js) finds the array in those bytes by the counts.

import { customSection, readSections } from '../wasm/sections.js';
import { FormatError, ByteReader } from '../bytes/byte_reader.js';
import { AT, TAG, readInfo } from './info.js';
import { readLineFiles, readLineProgram } from './line.js';
import { typeReader } from './types.js';

const OP_ADDR = 0x03;
const OP_FBREG = 0x91;
const OP_WASM_LOCATION = 0xed;
const OP_STACK_VALUE = 0x9f;
const OP_PLUS = 0x22;
const OP_PLUS_UCONST = 0x23;

// DW_OP_WASM_location's kinds: a local, a global (index as LEB128 or as 4
// fixed bytes), a value of the operand stack.
const WASM_PLACES = { 0: 'local', 1: 'global', 2: 'stack', 3: 'global' };

export class MissingDebugInfo extends Error {}

// Why a variable is left out: the reason the reader has but for a type
// it cannot read the place of.
const PLACE_UNREAD = 'kept in a place the trace does not read';

// A variable the program never uses: the linker left it out of the
// module (and its value with it), and wrote this address in its place.
const LEFT_OUT_ADDRESS = 0xffffffff;
const LEFT_OUT = 'the program never uses it, so the linker left it, and its value, out of the module';

// How many bytes below its frame base the trace reads for the
// variable-length arrays of a frame: 256 ints.
export const VLA_WINDOW = 1024;

function sectionsOf(bytes) {
    const sections = readSections(bytes);
    const get = (name) => customSection(bytes, name, sections);
    const info = get('.debug_info');
    const abbrev = get('.debug_abbrev');
    const lines = get('.debug_line');
    if (info === null || abbrev === null || lines === null) {
        throw new MissingDebugInfo(
            'the module has no DWARF debug information (compile with -g -gdwarf-4, and link without --strip-all)',
        );
    }
    return { info, abbrev, lines, strings: get('.debug_str'), ranges: get('.debug_ranges') };
}

// Whether a line table's file is the learner's: its name, alone or at the
// end of a path (Clang 14 names the file as its command line did).
function isSourceFile(file, sourceName) {
    if (file === null) return false;
    const path = file.name.startsWith('/') || file.directory === '' ? file.name : `${file.directory}/${file.name}`;
    return path === sourceName || path.endsWith(`/${sourceName}`);
}

// The identifiers the source writes after std::, which DWARF names at the
// global scope where they come from the C library.
function namesWrittenWithStd(source) {
    return new Set([...source.matchAll(/\bstd::([A-Za-z_]\w*)/g)].map((match) => match[1]));
}

// readProgram(bytes, { sourceName = 'main.cpp', source = '' }) ->
// { functions, globals, rows, refused }:
//   functions: [{ name, low, high, line, frameBase: { place, index },
//               variables: [{ name, type, place, line, parameter,
//               scope: [[from, to)...] or null for the whole function }],
//               refused: [{ name, line, why }], its variables left out }]
//   globals: the variables of the file outside its functions, as a
//         function's are (each at { address })
//   globalsRefused: [{ name, line, why }], those of them left out
//   rows: [{ address, line, column, isStmt }] of the learner's file, in
//         address order, line 0 left out
//   refused: [text], what the reader left out and why
export function readProgram(bytes, { sourceName = 'main.cpp', source = '' } = {}) {
    const sections = sectionsOf(bytes);
    const programs = new Map();
    const hasOurs = (root) => {
        const offset = root.attributes[AT.stmtList];
        if (typeof offset !== 'number') return false;
        if (!readLineFiles(sections.lines, offset).some((file) => isSourceFile(file, sourceName))) return false;
        programs.set(root.offset, readLineProgram(sections.lines, offset));
        return true;
    };
    const { units, entries } = readInfo(sections, hasOurs);
    const typeOf = typeReader(entries, { stdNames: namesWrittenWithStd(source) });
    const functions = [];
    const globals = [];
    const globalsRefused = [];
    const rows = [];
    const refused = [];
    for (const unit of units) {
        const lineProgram = programs.get(unit.offset);
        const ours = new Set(lineProgram.files.flatMap((file, i) => (isSourceFile(file, sourceName) ? [i] : [])));
        if (ours.size === 0) continue;
        rows.push(...rowsOf(lineProgram.rows, ours));
        const context = { entries, typeOf, ours, ranges: sections.ranges, refused };
        for (const entry of subprograms(unit)) {
            const found = readFunction(entry, context);
            if (found !== null) functions.push(found);
        }
        globals.push(...globalsOf(unit, { ...context, globalsRefused }));
    }
    rows.sort((a, b) => a.address - b.address);
    functions.sort((a, b) => a.low - b.low);
    return { functions, globals, globalsRefused, rows, refused };
}

// The variables main.cpp declares outside any function, each at its fixed
// address (a constant the compiler folded away has none, and is not one).
function globalsOf(scope, context, prefix = '') {
    const found = [];
    for (const child of scope.children) {
        if (child.tag === TAG.namespace) {
            const name = child.attributes[AT.name];
            found.push(...globalsOf(child, context, name === undefined ? prefix : `${prefix}${name}::`));
            continue;
        }
        if (child.tag !== TAG.variable || !context.ours.has(inherited(child, AT.declFile, context.entries))) continue;
        const place = placeOf(child.attributes[AT.location]);
        const name = inherited(child, AT.name, context.entries);
        if (name === undefined || name.startsWith('__')) continue;
        if (place?.address === undefined || place.address === LEFT_OUT_ADDRESS) {
            // A constant the compiler folded away has no place, and is no
            // variable; one with a place the trace cannot read is said.
            if (child.attributes[AT.location] !== undefined) {
                const line = inherited(child, AT.declLine, context.entries) ?? 0;
                const why = place === null ? PLACE_UNREAD : LEFT_OUT;
                context.globalsRefused.push({ name: `${prefix}${name}`, line, why });
            }
            continue;
        }
        found.push({
            name: `${prefix}${name}`,
            type: context.typeOf(inherited(child, AT.type, context.entries)),
            place,
            line: inherited(child, AT.declLine, context.entries) ?? 0,
            parameter: false,
            scope: null,
        });
    }
    return found;
}

function rowsOf(allRows, ours) {
    return allRows
        .filter((row) => !row.endSequence && ours.has(row.file) && row.line !== 0)
        .map(({ address, line, column, isStmt }) => ({ address, line, column, isStmt }));
}

function* subprograms(entry) {
    for (const child of entry.children) {
        if (child.tag === TAG.subprogram) yield child;
        else if (child.tag === TAG.namespace || child.tag === TAG.structureType || child.tag === TAG.classType) {
            yield* subprograms(child);
        }
    }
}

// An attribute of the entry, or of the declaration it completes.
function inherited(entry, name, entries) {
    for (let at = entry; at !== undefined;) {
        if (at.attributes[name] !== undefined) return at.attributes[name];
        at = entries.get(at.attributes[AT.completes] ?? at.attributes[AT.abstractOrigin]);
    }
    return undefined;
}

function readFunction(entry, context) {
    const { entries, ours, refused } = context;
    const low = entry.attributes[AT.lowPc];
    if (typeof low !== 'number' || entry.attributes[AT.highPc] === undefined) return null;
    if (!ours.has(inherited(entry, AT.declFile, entries))) return null;
    const name = inherited(entry, AT.name, entries) ?? '(unnamed)';
    const frameBase = frameBaseOf(entry.attributes[AT.frameBase]);
    if (frameBase === null) {
        refused.push(`${name}: its frame base is not a WebAssembly local or global`);
        return null;
    }
    const high = entry.attributes[AT.highPc];
    const variables = [];
    const left = [];
    collectVariables(entry, null, { ...context, functionName: name, frameBase, variables, left });
    const line = inherited(entry, AT.declLine, entries) ?? 0;
    return { name, low, high, line, frameBase, variables, refused: left };
}

function frameBaseOf(expression) {
    if (!(expression instanceof Uint8Array) || expression[0] !== OP_WASM_LOCATION) return null;
    const reader = new ByteReader(expression, 1);
    const kind = reader.uleb();
    const place = WASM_PLACES[kind];
    if (place !== 'local' && place !== 'global') return null;
    const index = kind === 3 ? reader.u32() : reader.uleb();
    if (!reader.done() && reader.u8() !== OP_STACK_VALUE) return null;
    return { place, index };
}

function collectVariables(scopeEntry, scope, context) {
    for (const child of scopeEntry.children) {
        if (child.tag === TAG.variable || child.tag === TAG.formalParameter) {
            const variable = readVariable(child, scope, context);
            if (variable !== null) context.variables.push(variable);
        } else if (child.tag === TAG.lexicalBlock) {
            collectVariables(child, rangesOf(child, context), context);
        }
    }
}

// The compiler's own variables (the range-for's __range1 and __begin1,
// a member function's this) are not the learner's.
function isCompilers(entry, name) {
    return entry.attributes[AT.artificial] === true || name.startsWith('__');
}

function readVariable(entry, scope, context) {
    const { entries, typeOf, refused, functionName } = context;
    const name = inherited(entry, AT.name, entries);
    if (name === undefined || isCompilers(entry, name)) return null;
    const type = typeOf(inherited(entry, AT.type, entries));
    const line = inherited(entry, AT.declLine, entries) ?? 0;
    const parameter = entry.tag === TAG.formalParameter;
    if (type?.kind === 'vla') return variableLengthArray({ name, type, line, parameter, scope }, context);
    const place = placeOf(entry.attributes[AT.location]);
    if (place === null || place.address === LEFT_OUT_ADDRESS) {
        const variableLength = type?.kind === 'unknown' && type.why.startsWith('a variable-length');
        const why = place !== null ? LEFT_OUT : variableLength ? type.why : PLACE_UNREAD;
        refused.push(`${functionName}: ${name} is ${why}`);
        context.left.push({ name, line, why });
        return null;
    }
    return { name, type, place, line, parameter, scope };
}

// A variable-length array, read as the bytes below its frame base, with
// its count's variable kept before it (its own entry is the compiler's,
// and not listed else).
function variableLengthArray(variable, context) {
    const count = context.entries.get(variable.type.countEntry);
    const countPlace = placeOf(count?.attributes[AT.location]);
    const countName = count?.attributes[AT.name];
    // Where the frame base is the stack pointer itself, the array does not
    // lie below it.
    const found = countPlace?.frameOffset !== undefined && countName !== undefined;
    if (!found || context.frameBase.place !== 'local') {
        const why = found
            ? 'a variable-length array in a function whose frame base is the stack pointer'
            : 'a variable-length array whose count the trace cannot find';
        context.refused.push(`${context.functionName}: ${variable.name} is ${why}`);
        context.left.push({ name: variable.name, line: variable.line, why });
        return null;
    }
    context.variables.push({
        ...variable,
        name: countName,
        type: context.typeOf(count.attributes[AT.type]),
        place: countPlace,
        parameter: false,
    });
    const type = { ...variable.type, size: VLA_WINDOW, countName };
    return { ...variable, type, place: { frameOffset: -VLA_WINDOW } };
}

// { frameOffset } or { address }, else null. Besides DW_OP_fbreg and
// DW_OP_addr alone: DW_OP_fbreg then DW_OP_plus_uconst, where a
// structured binding names a member of the object it binds (auto [a, b] =
// s: b is 4 bytes into the copy of s); and a thread_local's address, the
// thread's base (a global) plus its DW_OP_addr, where the module has no
// threads: the linker then lays thread_locals out as any other variable,
// leaves the base global's index as 0xffffffff, and the address whole.
function placeOf(expression) {
    if (!(expression instanceof Uint8Array) || expression.length === 0) return null;
    const reader = new ByteReader(expression, 1);
    let place = null;
    if (expression[0] === OP_FBREG) {
        place = { frameOffset: reader.sleb() };
        if (!reader.done())
            place = reader.u8() === OP_PLUS_UCONST ? { frameOffset: place.frameOffset + reader.uleb() } : null;
    } else if (expression[0] === OP_ADDR) {
        place = { address: reader.u32() };
    } else if (expression[0] === OP_WASM_LOCATION) {
        place = threadLocalPlace(reader);
    }
    return place !== null && reader.done() ? place : null;
}

// DW_OP_WASM_location 3 <0xffffffff>, DW_OP_addr <address>, DW_OP_plus.
function threadLocalPlace(reader) {
    if (reader.uleb() !== 3 || reader.u32() !== 0xffffffff || reader.done() || reader.u8() !== OP_ADDR) return null;
    const address = reader.u32();
    return !reader.done() && reader.u8() === OP_PLUS ? { address } : null;
}

// A lexical block's code ranges: low_pc to high_pc, or its DW_AT_ranges
// list in .debug_ranges (pairs of offsets from the unit's base, which is 0
// in a linked module, ended by 0, 0).
function rangesOf(entry, context) {
    const low = entry.attributes[AT.lowPc];
    if (typeof low === 'number' && entry.attributes[AT.highPc] !== undefined) {
        return [[low, entry.attributes[AT.highPc]]];
    }
    const offset = entry.attributes[AT.ranges];
    if (typeof offset !== 'number' || context.ranges === null) {
        throw new FormatError(`a lexical block at ${entry.offset} of .debug_info has no code range`);
    }
    const reader = new ByteReader(context.ranges, offset);
    const ranges = [];
    for (;;) {
        const from = reader.u32();
        const to = reader.u32();
        if (from === 0 && to === 0) return ranges;
        if (from === 0xffffffff) continue; // a new base address: 0 in a linked module
        ranges.push([from, to]);
    }
}
