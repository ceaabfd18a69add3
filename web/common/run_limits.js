// What one run of a compiled program may take. A learner's edit may loop
// for ever, print without end or grow its memory without end; the page
// stops it at these limits and says which one it reached.

// How long the program may run, in milliseconds, before the page ends its
// worker.
export const TIME_LIMIT_MS = 5000;

// How much it may write, standard output and standard error together.
export const OUTPUT_LIMIT = 1024 * 1024;

// The most memory a module may declare it can grow to. The compiler's
// worker links every program with this maximum; a module without one, or
// with a larger one, is not run.
export const MEMORY_CAP = 64 * 1024 * 1024;

// How far into the output the array's listing is looked for. The lesson
// lists its addresses within its first kilobyte; reading the whole output
// again at every write of a program that prints a mebibyte would take
// longer than the program itself.
export const LISTING_WINDOW = 64 * 1024;
