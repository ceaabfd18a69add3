// One run of a program, as run_module.js makes it, the site's runner
// completes it when it has to stop the run from outside, and run_failure.js
// judges it:
//
//   stdout, stderr   what the program wrote to each
//   exitCode         its exit status, or null where it did not exit
//   trap             the message of the WebAssembly trap that ended it, or null
//   stackOverflow    the engine's message, where the program's calls went deeper than the
//                    engine's own stack allows (endless recursion); else null
//   stackRanOut      the size in bytes of the program's own stack, where a trap found its
//                    stack pointer past the stack's bounds (program_stack.js); else null
//   outputCut        the output limit in bytes, where its output was cut there; else null
//   filesCut         the limit on what it may write to files, where a write would have
//                    passed it; else null
//   stoppedAfter     the time limit in ms, where it was stopped for taking longer; else null
//   recording        where a traced run was stopped so: { ms, allMs, capped }, the time its
//                    recorder took, counted apart from the program's own, the run's whole
//                    time, and whether the cap on that whole (TRACE_TIME_LIMIT_MS) stopped
//                    it; else null
//   files            the files it left in its folder (run_folder.js), each { name, bytes },
//                    in the order made
//   refused          the paths it tried to open outside its folder, or that held no file,
//                    each { path, why }, in order
//   fault            why the trace stopped it, where it did what would have gone on
//                    unseen: a write through a null pointer (`*p = 5 at line 5 writes
//                    through a null pointer`), or a release that would corrupt its heap
//                    (delete[] at line 14: block 1 was already freed at line 12); else null
//   heapFault        whether `fault` is the heap's

export function newRun() {
    return {
        stdout: '',
        stderr: '',
        exitCode: null,
        trap: null,
        stackOverflow: null,
        stackRanOut: null,
        outputCut: null,
        filesCut: null,
        stoppedAfter: null,
        recording: null,
        files: [],
        refused: [],
        fault: null,
        heapFault: false,
    };
}

// A run ended from outside after `ms`, with what it had printed by then,
// to standard output and to standard error, and `recording` as above.
export function stoppedRun(stdout, ms, stderr = '', recording = null) {
    return { ...newRun(), stdout, stderr, stoppedAfter: ms, recording };
}
