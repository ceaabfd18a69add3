// One run of the program, judged: whether it went as a run should, and
// whether its output and memory read as the lesson. A run that does not is
// refused in words, never drawn wrong.

import { LessonProblem, readLesson } from '../common/lesson.js';
import { bytesAt, textAt } from '../common/array_bytes.js';

const mebibytes = (bytes) => `${bytes / 1048576} MiB`;

// What went wrong with a run (run_result.js), in words, or '' when it went
// as it should.
export function runFailure(run) {
    if (run.stoppedAfter) {
        return `The program was stopped after ${run.stoppedAfter / 1000} s without ending: it may never end.`;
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

// Where the first listing printed text, not addresses, the stream read each
// element's address as the start of a piece of text, up to a zero byte:
// what it printed must be what memory holds from there. Returns the bytes
// past the array up to that zero, or null where addresses were printed.
function checkPrintedText(lesson, memory) {
    if (lesson.addressesPrinted) return null;
    const decoder = new TextDecoder();
    for (const element of lesson.elements) {
        const { raw, ended } = textAt(memory, element.address);
        const held = decoder.decode(ended ? raw.subarray(0, -1) : raw);
        if (ended ? held !== element.printed : !element.printed.startsWith(held)) {
            throw new LessonProblem(
                `&myArray[${element.index}] printed "${element.printed}", ` + `but memory holds "${held}" there`,
            );
        }
    }
    return textAt(memory, lesson.elements.at(-1).address + lesson.step).bytes;
}

// What the run showed past the array's end, or null where it stayed
// inside: the address one past the end, the value read from there, the
// bytes that lie there; or, where the first listing printed text, the bytes
// up to the zero byte at which that text stopped.
function pastEndOf(lesson, memory, textBeyond) {
    if (!lesson.pastEnd && !lesson.readPast && textBeyond === null) return null;
    const end = lesson.elements.at(-1).address + lesson.step;
    return {
        addressText: lesson.pastEnd?.addressText ?? null,
        value: lesson.readPast?.value ?? null,
        bytes: textBeyond ?? bytesAt(memory, end, lesson.step) ?? [],
        stoppedText: textBeyond !== null,
    };
}

// The run read as the lesson, with its memory and what lies past the
// array's end; or, in `problem`, what is wrong with it.
export function readRun(run, memory) {
    const failure = runFailure(run);
    if (failure !== '') return { problem: failure };
    try {
        const lesson = readLesson(run.stdout);
        if (memory === null) return { problem: "The array's bytes could not be read from the module's memory." };
        const past = pastEndOf(lesson, memory, checkPrintedText(lesson, memory));
        return { lesson, past, problem: '' };
    } catch (error) {
        if (!(error instanceof LessonProblem)) throw error;
        return { problem: `The output does not read as the lesson: ${error.message}.` };
    }
}
