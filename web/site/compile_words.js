// What the site says of a compile that gave no module, and of a compiler's
// message that was cut, in words (the run section shows them:
// web/run_section/states.js).

import { DIAGNOSTICS_KEPT } from '../compile/limits.js';
import { counted, lines, roundedSize, seconds } from '../words/numbers.js';

// What was left out of the compiler's message (compile.js's
// diagnosticsCut), in words; '' where nothing was.
export function cutWords(cut) {
    if (!cut) return '';
    const marks = 'the editor marks only the lines named in what is shown.';
    const first = `${lines(cut.shownLines)} (${roundedSize(cut.shownBytes)})`;
    if (cut.stopped) {
        return (
            `The compiler printed more than ${roundedSize(DIAGNOSTICS_KEPT)} of messages, so it was stopped there. ` +
            `Shown are the first ${first} of the ${lines(cut.lines)} it had printed by then; the rest are left ` +
            `out, and ${marks}`
        );
    }
    const more = cut.lines - cut.shownLines;
    if (more === 0) {
        return (
            `The compiler's message is cut here. Shown are its first ${roundedSize(cut.shownBytes)} of ` +
            `${roundedSize(cut.bytes)}: the rest of its last line is left out, and ${marks}`
        );
    }
    return (
        `The compiler's message is cut here. Shown are the first ${first} of ${lines(cut.lines)} ` +
        `(${roundedSize(cut.bytes)}): ${counted(more)} more are left out, and ${marks}`
    );
}

// Why a compile gave no module (compile.js's result, or
// compiler_client.js's for a compile it ended), in words.
export function compileProblem(result) {
    const none = 'so there is no run to show and no picture';
    if (result.stopped === 'time-limit') {
        return (
            `The compile was stopped after ${seconds(result.limitMs)} without ending, ${none}. Something in the ` +
            'program keeps the compiler at work, such as a deep recursion of templates or a constant expression ' +
            'worked out over and over: change it, and run it again.'
        );
    }
    if (result.stopped) return `You stopped the compile, ${none}. Run compiles the source again.`;
    if (result.diagnosticsCut?.stopped) {
        return `The compiler printed so much that it was stopped, ${none}: the first of its messages are below.`;
    }
    if (result.stackOverflow) {
        return (
            `The compiler ran out of its own stack on this program, ${none}. That is a limit of the compiler ` +
            'in this browser, not of your program: nesting this deep (templates within templates, expressions ' +
            'within expressions) needs more stack than the browser gives it. Try a smaller depth.'
        );
    }
    if (result.crashed) return `The compiler itself failed on this program, ${none}: its message is below.`;
    const refused =
        `The compiler refused the program, ${none}: its message is below, and the lines it names are marked ` +
        'in the editor.';
    return NO_EXCEPTIONS.test(result.diagnostics ?? '') ? `${refused} ${EXCEPTIONS_WORDS}` : refused;
}

// Clang's words for throw, try or catch in a build without exceptions, and
// the page's beside them. The compiler's C++ library has no exception
// runtime (no __cxa_throw, no personality, no unwinder), so exceptions
// cannot be turned on here, not even WebAssembly's own (-fwasm-exceptions):
// a program that throws would not link.
const NO_EXCEPTIONS = /error: cannot use '(?:throw|try)' with exceptions disabled/;
const EXCEPTIONS_WORDS =
    'This build has no exceptions: throw, try and catch cannot be used here, as its C++ library has no ' +
    'runtime for them, and a library function that would throw ends the program instead, saying what it threw.';
