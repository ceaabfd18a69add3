// One run of a program, as run_module.js makes it, the site's runner
// completes it when it has to stop the run from outside, and run_failure.js
// judges it:
//
//   stdout, stderr   what the program wrote to each
//   exitCode         its exit status, or null where it did not exit
//   trap             the message of the WebAssembly trap that ended it, or null
//   stackOverflow    the engine's message, where the program's calls went deeper than the
//                    engine's own stack allows (endless recursion); else null
//   outputCut        the output limit in bytes, where its output was cut there; else null
//   stoppedAfter     the time limit in ms, where it was stopped for taking longer; else null
//   fault            where the trace stopped it before a release that would corrupt its
//                    heap, the sentence that says so (delete[] at line 14: block 1 was
//                    already freed at line 12); else null

export function newRun() {
    return {
        stdout: '',
        stderr: '',
        exitCode: null,
        trap: null,
        stackOverflow: null,
        outputCut: null,
        stoppedAfter: null,
        fault: null,
    };
}

// A run ended from outside after `ms`, with what it had printed by then.
export function stoppedRun(stdout, ms) {
    return { ...newRun(), stdout, stoppedAfter: ms };
}
