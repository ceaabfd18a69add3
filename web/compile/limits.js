// What one compile of a learner's program may take, as web/run/limits.js
// says what its run may. A learner's edit may keep Clang busy without end
// (deep template recursion, constant expressions evaluated again and again)
// or make it print without end (a warning in a macro expanded a million
// times); the page stops it at these limits and says which one it reached.

// How long a compile may take, in milliseconds, from the moment the compile
// worker is handed the source, before the page ends that worker and starts
// another: 10 s, or, where that is longer, ten times what that worker's own
// warm-up compile took (workers/compile/compile_service.js: a tiny program,
// compiled as it starts). The lesson and its slowest edits compile well
// inside the 10 s; a worker's first compile is slower, WebKitGTK's most
// (docs/measured.md, "The compile's limits"), and a machine that is slow,
// or busy with other work, is slower at all of them: the warm-up says how
// slow, on the machine as it is. Whatever the warm-up took, no compile runs
// past a minute: a warm-up slowed down by a busy machine must not leave a
// compile that never ends running for many minutes.
export const COMPILE_TIME_LIMIT_MS = 10000;
export const COMPILE_TIME_LIMIT_WARM_UPS = 10;
export const COMPILE_TIME_LIMIT_MAX_MS = 60000;

// How much of what the compiler prints the worker keeps, in bytes: past
// this, Clang is stopped where it is, as a run is stopped at its output
// limit. 1 MiB is many thousands of lines of warnings, which the compiler
// takes about a second to print (docs/measured.md).
export const DIAGNOSTICS_KEPT = 1024 * 1024;

// How much of it the page shows: its first 200 lines, and of those no more
// than 64 KiB (one line may be that long: an identifier of 100,000
// characters). The editor marks only the lines named in what is shown.
export const DIAGNOSTICS_SHOWN_LINES = 200;
export const DIAGNOSTICS_SHOWN_BYTES = 64 * 1024;
