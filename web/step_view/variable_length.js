// A step's variable-length arrays (int vla[n]) made arrays of their length
// at that step, at their own addresses. The trace reads each as the bytes
// below its frame's base (web/dwarf/program.js says why), with its count,
// the compiler's own variable, beside it in the frame: the stack pointer
// gave each array the bytes below those the arrays before it in the frame
// took, its size rounded up to the stack's 16 bytes. The counts are the
// compiler's, and not drawn.
//
//   withArraysOfTheirLength(state) -> the state, each such variable an
//       { ...variable, type: { kind: 'array', name: 'int[5]', ... },
//       address, size, bytes, written, variableLength: true }

const STACK_ALIGNMENT = 16;

const isVariableLength = (variable) => variable.type.kind === 'vla';

// A count's value, from its bytes (an unsigned size_t), or null.
function countOf(variable) {
    if (!variable?.set || variable.bytes === null) return null;
    const { bytes } = variable;
    let count = 0;
    for (let i = Math.min(bytes.length, 4) - 1; i >= 0; i--) count = count * 256 + bytes[i];
    return count;
}

// The array at `count` elements, `below` bytes below its frame's base:
// its bytes cut out of those the trace read, where they lie within them.
function arrayOfLength(variable, count, below) {
    const { element } = variable.type;
    const window = variable.type.size;
    const size = count * element.size;
    const type = { kind: 'array', name: `${element.name}[${count}]`, size, count, element };
    const address = (variable.address + window - below) >>> 0;
    const from = window - below;
    const inside = variable.bytes !== null && from >= 0 && from + size <= variable.bytes.length;
    // Past the bytes read, none of its elements were kept.
    const cut = (bytes) => (bytes === null ? null : inside ? bytes.subarray(from, from + size) : bytes.subarray(0, 0));
    return {
        ...variable,
        type,
        address,
        size,
        bytes: cut(variable.bytes),
        written: cut(variable.written ?? null),
        cut: false,
        variableLength: true,
    };
}

function frameWithArrays(frame) {
    if (!frame.variables.some(isVariableLength)) return frame;
    const counts = new Map();
    for (const v of frame.variables) if (isVariableLength(v)) counts.set(v.type.countName, null);
    for (const v of frame.variables) if (counts.has(v.name) && !isVariableLength(v)) counts.set(v.name, v);
    let below = 0;
    const variables = [];
    for (const variable of frame.variables) {
        if (!isVariableLength(variable)) {
            if (!counts.has(variable.name)) variables.push(variable);
            continue;
        }
        const count = countOf(counts.get(variable.type.countName));
        if (!variable.set || count === null) {
            const { element } = variable.type;
            const unset = { kind: 'array', name: `${element.name}[]`, size: 0, count: 0, element };
            variables.push({ ...variable, type: unset, size: 0, set: false, variableLength: true });
            continue;
        }
        below += Math.ceil((count * variable.type.element.size) / STACK_ALIGNMENT) * STACK_ALIGNMENT;
        variables.push(arrayOfLength(variable, count, below));
    }
    return { ...frame, variables };
}

export function withArraysOfTheirLength(state) {
    if (state === null || !state.frames.some((frame) => frame.variables.some(isVariableLength))) return state;
    return { ...state, frames: state.frames.map(frameWithArrays) };
}
