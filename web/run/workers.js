// The two workers of one run on the site, both of the one script
// web/workers/run/run_worker.js, told apart by their names: the program's
// own, which runs it, and its supervisor, which keeps its time and passes
// on all it says to the page (web/site/runner.js starts both).

export const PROGRAM_WORKER = 'array-demo-program';
export const SUPERVISOR_WORKER = 'array-demo-supervisor';
