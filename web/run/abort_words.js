// Why a program stopped itself, read from what it wrote to standard error
// just before: a failed assert, or a library function that would have
// thrown. The C library's assert prints "Assertion failed: EXPRESSION
// (FILE: FUNCTION: LINE)" and aborts; the C++ library, built without
// exceptions, prints "NAME was thrown in -fno-exceptions mode ..." where it
// would throw, and aborts. Either abort is a WebAssembly trap
// ("unreachable"), which says nothing of why.

import { mebibytes } from '../words/numbers.js';
import { MEMORY_CAP } from './limits.js';

const ASSERTION = /^Assertion failed: (.*) \((.*): (.*): (\d+)\)$/m;
const LIBRARY_THROW =
    /^(?:libc\+\+abi: )?(\w+) was thrown in -fno-exceptions mode(?: with error (\d+) and| with)?(?: message "(.*)")?/m;

// What a library failure most often means, by the exception's name, or
// by its message.
const MEANINGS = [
    [
        /^bad_alloc$|^bad_array_new_length$/,
        () => `more memory was asked for than the ${mebibytes(MEMORY_CAP)} a run may have`,
    ],
    [/^out_of_range$/, () => 'an index or a position past the end, given to at() or the like'],
    [/^length_error$/, () => 'a size larger than the container can hold'],
    [/^bad_optional_access$/, () => 'an empty std::optional read with value()'],
    [/^bad_variant_access$/, () => 'a std::variant read as a type it does not hold'],
    [/^bad_function_call$/, () => 'an empty std::function called'],
];
const THREAD_MESSAGE = /thread constructor failed/;

function libraryMeaning(name, message) {
    if (THREAD_MESSAGE.test(message)) return 'a run here has one thread only, so std::thread cannot start another';
    const found = MEANINGS.find(([pattern]) => pattern.test(name));
    return found === undefined ? null : found[1]();
}

// The words for a program that aborted after writing `stderr`, or null
// where it says nothing this knows.
export function abortWords(stderr) {
    const assertion = stderr.match(ASSERTION);
    if (assertion !== null) {
        const [, expression, file, fn, line] = assertion;
        return `The assertion ${expression} failed at line ${line} of ${file} (in ${fn}), so the program stopped there.`;
    }
    const thrown = stderr.match(LIBRARY_THROW);
    if (thrown !== null) {
        const [, name, , message = ''] = thrown;
        const meaning = libraryMeaning(name, message);
        return (
            `The program stopped: the C++ library threw std::${name}${message === '' ? '' : ` ("${message}")`}` +
            `${meaning === null ? '' : `, which means ${meaning}`}. This build has no exceptions, so nothing ` +
            'can catch it, and the program ends there.'
        );
    }
    return null;
}

// The last line the program wrote to standard error, for words that quote
// it: at most `length` characters of it.
export function lastErrorLine(stderr, length = 200) {
    const lines = stderr.split('\n').filter((line) => line.trim() !== '');
    const last = lines.at(-1)?.trim() ?? '';
    return last.length > length ? `${last.slice(0, length)}…` : last;
}
