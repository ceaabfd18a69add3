// The functions a traced module calls as it runs (rewrite.js splices
// the calls in, recorder.js answers them), declared in C as imports
// of a module of their own. Compiled once, as an object of its own, and
// linked with the learner's: the learner's source, and so its
// diagnostics, stay as they are.
//
// `used` keeps the function that names the hooks, and so the imports, in
// the link although nothing calls it. It is code only: the program's data,
// and so every address it prints, lie where they lie without it.

export const HOOKS_MODULE = 'array_demo_trace';
export const HOOKS = { step: 'step', enter: 'enter', leave: 'leave' };
export const HOOKS_SOURCE_NAME = 'array_demo_trace.c';

export const HOOKS_SOURCE = `\
#define HOOK(name) __attribute__((import_module("${HOOKS_MODULE}"), import_name(#name)))
HOOK(step) void array_demo_trace_step(int step, int frame_base);
HOOK(enter) void array_demo_trace_enter(int function);
HOOK(leave) void array_demo_trace_leave(int function);

__attribute__((used)) void array_demo_trace_hooks(void)
{
    array_demo_trace_enter(0);
    array_demo_trace_step(0, 0);
    array_demo_trace_leave(0);
}
`;
