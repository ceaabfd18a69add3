// One run of the program, judged: whether it went as a run should. A run
// that did not is shown all the same, its steps up to where it stopped,
// under these words.

import { mebibytes } from '../words/numbers.js';

// What went wrong with a run (run_result.js), in words, or '' when it went
// as it should.
export function runFailure(run) {
    if (run.stoppedAfter) {
        return `The program was stopped after ${run.stoppedAfter / 1000} s without ending: it may never end.`;
    }
    if (run.fault) {
        return (
            `The program was stopped before its heap was corrupted: ${run.fault}. ` +
            'Run on, the library would have gone on with its memory broken, saying nothing.'
        );
    }
    if (run.outputCut) {
        return (
            `The program wrote more than ${mebibytes(run.outputCut)}, so it was stopped there, ` +
            'and its output is cut at that point.'
        );
    }
    if (run.stackOverflow) {
        return (
            "The program's calls went deeper than the browser's stack allows, so it was stopped " +
            `(${run.stackOverflow.replace(/\.$/, '')}): a function that calls itself without end, or too deeply, does this.`
        );
    }
    if (run.trap !== null) return `The program stopped abnormally (a WebAssembly trap: ${run.trap}).`;
    if (run.exitCode !== 0) return `The program ended with exit status ${run.exitCode}, not 0.`;
    if (run.stderr !== '') return `The program wrote to standard error: ${run.stderr.trim()}`;
    return '';
}
