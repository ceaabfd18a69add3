// How a run ended, in one word, for the note a capped trace shows on what
// the program did past its cap (web/step_view/view.js): it ran to its end
// ('ended', whatever its exit status), was stopped at its time limit
// ('time') or by the learner ('learner'), ran out of stack ('stack'), or
// was ended by anything else that stops a run ('failed': a trap, output
// past its limit).

// `run`: run_result.js's; `byLearner`: whether the learner's Stop ended it.
export function runEnding(run, byLearner = false) {
    if (byLearner) return 'learner';
    if (run === null) return 'ended';
    if (run.stoppedAfter) return 'time';
    if (run.stackOverflow) return 'stack';
    if (run.exitCode !== null && run.outputCut === null) return 'ended';
    return 'failed';
}
