// What one run of a compiled program may take. A learner's edit may loop
// for ever, print without end or grow its memory without end; the page
// stops it at these limits and says which one it reached.

// How long the program may run, in milliseconds, before its worker is
// ended. It is timed from the program's own worker's word that the program
// has started, by a worker that does nothing else
// (web/workers/run/supervisor.js), so that a page busy with something else
// cannot make a quick program look as if it never ended.
export const TIME_LIMIT_MS = 5000;

// How long a traced run may take in all, its recorder's time with the
// program's own. Recording a step reads again the variables written since
// the step before, and a deep or wide program's steps may take far longer
// to record than to run: the
// recorder's time is counted apart from the program's TIME_LIMIT_MS
// (web/trace/run.js tells the supervisor how much it has taken), up to
// this, after which the run is stopped, its trace as far as it went kept.
export const TRACE_TIME_LIMIT_MS = 20000;

// How long after its start a traced program ends itself, from its own
// hooks (web/trace/run.js): ending its worker does not stop a program inside
// WebAssembly in every engine (WebKitGTK's keeps running, a core busy,
// until the tab closes), so the program stops itself shortly after its
// worker should have been ended.
export const SELF_STOP_MS = TIME_LIMIT_MS + 500;

// The same for the whole of a traced run, its recorder's time in it.
export const TRACE_SELF_STOP_MS = TRACE_TIME_LIMIT_MS + 500;

// How long the program's worker may take to start the program: to start,
// and to compile and instantiate its module. Far more than it takes (a
// tenth of a second), so that only a worker that never starts reaches it.
export const START_LIMIT_MS = 20000;

// How much it may write, standard output and standard error together.
export const OUTPUT_LIMIT = 1024 * 1024;

// How much it may write to its files (web/run/run_folder.js), every write
// counted, as output is: the files are kept in the page's memory.
export const FILES_LIMIT = 1024 * 1024;

// The most memory a module may declare it can grow to. The compiler's
// worker links every program with this maximum; a module without one, or
// with a larger one, is not run.
export const MEMORY_CAP = 64 * 1024 * 1024;

// How long the output may grow while each write is posted to the page as
// it comes: the lesson prints under a kilobyte, and a program that prints
// a mebibyte in small writes would otherwise post each of them.
export const SHORT_OUTPUT = 64 * 1024;
