// The functions a traced module calls as it runs (rewrite.js splices
// the calls in, recorder.js answers them), declared in C as imports
// of a module of their own. Compiled once, as an object of its own, and
// linked with the learner's: the learner's source, and so its
// diagnostics, stay as they are.
//
// `heap_enter(kind, a, b, c)` and `heap_leave(result, kind)` are called from
// the allocator's own functions (allocators.js), at their start with their
// arguments and on their way out with their result, which `heap_leave`
// hands back, so that the result stays on the stack as it was.
//
// `write(address, offset, size, site)` and `read(...)` are called before
// an instruction writes or reads memory at `address + offset`
// (memory_rewrite.js): every function's writes, the learner's reads.
//
// `used` keeps the function that names the hooks, and so the imports, in
// the link although nothing calls it. It is code only: the program's data,
// and so every address it prints, lie where they lie without it.

export const HOOKS_MODULE = 'array_demo_trace';
export const HOOKS = {
    step: 'step',
    enter: 'enter',
    leave: 'leave',
    heapEnter: 'heap_enter',
    heapLeave: 'heap_leave',
    write: 'write',
    read: 'read',
};
export const HOOKS_SOURCE_NAME = 'array_demo_trace.c';

// The exports of the rewritten module's recording flag and its place now
// (recording_flag.js): the flag cleared once the trace is full, after
// which the write and read hooks are called only for a null pointer's
// access, and the step hook only now and then, a step keeping its place
// in the other.
export const RECORDING_FLAG = 'array_demo_trace_recording';
export const PLACE_NOW = 'array_demo_trace_place';

// Past the trace's caps, one step in this many calls the step hook.
export const STEPS_UNRECORDED = 1024;

export const HOOKS_SOURCE = `\
#define HOOK(name) __attribute__((import_module("${HOOKS_MODULE}"), import_name(#name)))
HOOK(step) void array_demo_trace_step(int step, int frame_base);
HOOK(enter) void array_demo_trace_enter(int function);
HOOK(leave) void array_demo_trace_leave(int function);
HOOK(heap_enter) void array_demo_trace_heap_enter(int kind, int a, int b, int c);
HOOK(heap_leave) int array_demo_trace_heap_leave(int result, int kind);
HOOK(write) void array_demo_trace_write(int address, int offset, int size, int site);
HOOK(read) void array_demo_trace_read(int address, int offset, int size, int site);

__attribute__((used)) void array_demo_trace_hooks(void)
{
    array_demo_trace_enter(0);
    array_demo_trace_step(0, 0);
    array_demo_trace_leave(0);
    array_demo_trace_heap_enter(0, 0, 0, 0);
    array_demo_trace_heap_leave(0, 0);
    array_demo_trace_write(0, 0, 0, 0);
    array_demo_trace_read(0, 0, 0, 0);
}
`;
