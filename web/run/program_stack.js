// The program's own stack, as the site's link exports it (web/compile/compile.js's
// LINK_FLAGS): its pointer, and the bounds the stack lies within. The
// stack lies below the program's data, from its low bound to its high
// bound, and grows down: a stack that overflows takes its pointer past the
// low bound, below zero, where the next access traps as "out of bounds".
// That trap is then the stack's, not a stray pointer's.

const global = (instance, name) => {
    const value = instance.exports[name];
    return value instanceof WebAssembly.Global ? value : null;
};

// The stack of `instance`, or null where its module exports no bounds
// (the one-file page's modules, linked by the build's own Clang).
export function programStack(instance) {
    const pointer = global(instance, '__stack_pointer');
    const low = global(instance, '__stack_low');
    const high = global(instance, '__stack_high');
    if (pointer === null || low === null || high === null) return null;
    const bounds = { low: low.value >>> 0, high: high.value >>> 0 };
    return {
        bytes: bounds.high - bounds.low,
        // Whether the pointer now lies outside the stack: it has overflowed.
        overflowed() {
            const at = pointer.value >>> 0;
            return at < bounds.low || at > bounds.high;
        },
    };
}
