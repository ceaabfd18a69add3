// One run of the program, judged: whether it went as a run should. A run
// that did not is shown all the same, its steps up to where it stopped,
// under these words.

import { mebibytes } from '../words/numbers.js';
import { abortWords, lastErrorLine } from './abort_words.js';

const seconds = (ms) => String(Math.round(ms / 100) / 10);

// A run stopped at its time, and which limit stopped it: the program's
// own time (the time its trace took to record counted apart, and said
// where it was long), or the whole of a traced run's.
function stoppedWords({ stoppedAfter, recording }) {
    if (recording?.capped) {
        return (
            `The program was stopped after ${seconds(recording.allMs)} s, the most a run may take with its trace: ` +
            `recording the trace took ${seconds(recording.ms)} s of them, beside the program's own time. ` +
            'A step of a program with many frames, or large variables, takes long to record.'
        );
    }
    const more =
        recording !== null && recording.ms >= 500
            ? ` Recording its trace took ${seconds(recording.ms)} s more, which is not counted.`
            : '';
    return `The program was stopped after ${seconds(stoppedAfter)} s without ending: it may never end.${more}`;
}

// What went wrong with a run (run_result.js), in words, or '' when it went
// as it should.
export function runFailure(run) {
    if (run.stoppedAfter) return stoppedWords(run);
    if (run.fault && run.heapFault) {
        return (
            `The program was stopped before its heap was corrupted: ${run.fault}. ` +
            'Run on, the library would have gone on with its memory broken, saying nothing.'
        );
    }
    if (run.fault) return `The program was stopped: ${run.fault}. Its output and its steps up to there are below.`;
    if (run.outputCut) {
        return (
            `The program wrote more than ${mebibytes(run.outputCut)}, so it was stopped there, ` +
            'and its output is cut at that point.'
        );
    }
    if (run.filesCut) {
        return `The program wrote more than ${mebibytes(run.filesCut)} to its files, so it was stopped there.`;
    }
    if (run.stackOverflow) {
        return (
            "The program's calls went deeper than the browser's stack allows, so it was stopped " +
            `(${run.stackOverflow.replace(/\.$/, '')}): a function that calls itself without end, or too deeply, does this.`
        );
    }
    if (run.stackRanOut) {
        return (
            `The program's stack overflowed, so it was stopped: its calls and their local variables needed more ` +
            `than the ${mebibytes(run.stackRanOut)} of stack a program has here. A function that calls itself ` +
            'without end, or too deeply, or a large local array (make it static, or a std::vector), does this.'
        );
    }
    if (run.trap !== null) return trapWords(run);
    if (run.exitCode !== 0) return `The program ended with exit status ${run.exitCode}, not 0.`;
    if (run.stderr !== '') return `The program wrote to standard error: ${run.stderr.trim()}`;
    return '';
}

// A trap: where the program wrote why to standard error just before (an
// assert, a library failure), that reason, else the engine's words.
function trapWords({ trap, stderr }) {
    const trapped = `The program stopped abnormally (a WebAssembly trap: ${trap})`;
    if (stderr.trim() === '') return `${trapped}.`;
    return abortWords(stderr) ?? `${trapped}, just after it wrote to standard error: ${lastErrorLine(stderr)}`;
}
