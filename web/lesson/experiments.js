// The experiments of "Try it yourself": each is the lesson's own source
// with a few textual edits, compiled and run like the lesson. The build
// makes each experiment's source from src/main.cpp with these edits; the
// page applies the same edits to show the source it ran.

// The elements as char, with values that fit one: the codes of "Hello".
const AS_CHAR = [
    { from: 'std::int32_t myArray[5] = {4, 67, 24, 265, 231};', to: 'char myArray[5] = {72, 101, 108, 108, 111};' },
    { from: 'std::int32_t* ptr', to: 'char* ptr' },
];

// `from` must stand exactly once in the lesson's source; `to` takes its
// place. `compiles: false` is an experiment the compiler must refuse.
export const EXPERIMENTS = [
    {
        name: 'double',
        label: 'Elements as double',
        edits: [
            { from: 'std::int32_t myArray[5]', to: 'double myArray[5]' },
            { from: 'std::int32_t* ptr', to: 'double* ptr' },
        ],
        compiles: true,
        notice:
            'Each element now takes 8 bytes, the size of a double, so the addresses step by 8; ' +
            'ptr + 1 still reaches the next element, because pointer arithmetic counts elements of ' +
            "the type ptr points to. The bytes are the double's own encoding, nothing like an integer's.",
    },
    {
        name: 'char',
        label: 'Elements as char',
        edits: AS_CHAR,
        compiles: true,
        notice:
            'A char takes 1 byte, so the addresses step by 1. The stream prints a char as the ' +
            'character it codes: 72 prints as H, and memory holds its code, 48 in hexadecimal.',
    },
    {
        name: 'char-without-cast',
        label: 'char, without the cast',
        edits: [...AS_CHAR, { from: 'static_cast<const void*>(&myArray[k])', to: '&myArray[k]' }],
        compiles: true,
        notice:
            'Without the cast, the stream takes &myArray[k], a char pointer, for the start of a piece ' +
            'of text, and prints the characters from there up to the first zero byte instead of an address. ' +
            'The pointer listing still casts, so it still prints addresses.',
    },
    {
        name: 'one-past-the-end',
        label: 'One past the end',
        edits: [
            {
                from: 'for (int k = 0; k < 5; k++) {\n        std::cout << "ptr + "',
                to: 'for (int k = 0; k < 6; k++) {\n        std::cout << "ptr + "',
            },
        ],
        compiles: true,
        notice:
            'ptr + 5 is the address just past the last element. Computing it is allowed; reading ' +
            'there, *(ptr + 5), is not: that memory is not part of the array.',
    },
    {
        name: 'read-past-the-end',
        label: 'Reading past the end',
        edits: [
            {
                from: 'for (int k = 0; k < 5; k++) {\n        std::cout << "myArray["',
                to: 'for (int k = 0; k < 6; k++) {\n        std::cout << "myArray["',
            },
        ],
        compiles: true,
        notice:
            'myArray[5] reads past the end of the array: undefined behaviour. This run printed ' +
            'whatever lay there; another build may print anything, or stop.',
    },
    {
        name: 'char-265',
        label: "char, with the lesson's values",
        edits: [
            { from: 'std::int32_t myArray[5]', to: 'char myArray[5]' },
            { from: 'std::int32_t* ptr', to: 'char* ptr' },
        ],
        compiles: false,
        notice:
            '265 does not fit in a char, nor does 231 where char is signed, and the braces forbid a ' +
            'narrowing conversion: the compiler refuses the program, so there is no run to draw.',
    },
];

export class EditProblem extends Error {}

function occurrences(text, part) {
    let count = 0;
    for (let at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1)) count++;
    return count;
}

// The experiment's source, made from the lesson's `source`, and the numbers
// (from 1) of the lines its edits changed.
export function applyEdits(source, experiment) {
    let edited = source;
    for (const { from, to } of experiment.edits) {
        const count = occurrences(edited, from);
        if (count !== 1) {
            throw new EditProblem(
                `experiment ${experiment.name}: the text ${JSON.stringify(from)} stands ${count} times ` +
                    'in src/main.cpp, where its edit expects it exactly once',
            );
        }
        edited = edited.replace(from, () => to);
    }
    const before = source.split('\n');
    const changedLines = edited.split('\n').flatMap((line, i) => (line === before[i] ? [] : [i + 1]));
    return { source: edited, changedLines };
}
