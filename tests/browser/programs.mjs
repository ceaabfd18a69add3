// The programs the browser cases open, and what each must show: one table,
// written out once, for the one-file page, its experiments, the fixtures'
// pages and the site.
//
// A program's picture: `size`, the bytes of one element (the step from one
// address to the next); `elements`, each element's value as the run
// printed it and its bytes as memory holds them, little-endian, two hex
// digits a byte, written out here by hand, never computed from the value;
// `traced`, where it differs from the value printed, each element's value
// as the trace's picture writes it; `printed`, where the first listing
// printed text, not addresses, what it printed for each element; `pastEnd`,
// what the listings show past the array's end, where the run looked there
// (null: nowhere). A program the compiler refuses has `refused` in place of
// a picture.
//
// How it opens: `fragment`, in the one-file page (ARRAY_DEMO_PAGE), with
// `changed`, the lines its edits changed in src/main.cpp, by number and
// text, which both pages mark; or `fixture`, a page of its own in
// ARRAY_DEMO_FIXTURES (tests/browser/fixtures); or `site`, only typed or
// linked in the site (the site's cases, site_*.test.mjs, make its source).

const LESSON_VALUES = ['4', '67', '24', '265', '231'];
const picture = (values, bytes) => values.map((value, k) => ({ value, bytes: bytes[k] }));

// The lesson's five int32 elements.
const INT32 = picture(LESSON_VALUES, ['04 00 00 00', '43 00 00 00', '18 00 00 00', '09 01 00 00', 'e7 00 00 00']);
const HELLO = picture(['H', 'e', 'l', 'l', 'o'], ['48', '65', '6c', '6c', '6f']);
// A char as the trace's picture writes it: its character and its code.
const HELLO_TRACED = ["'H' 72", "'e' 101", "'l' 108", "'l' 108", "'o' 111"];

const CHAR_ARRAY = { line: 14, text: '    char myArray[5] = {72, 101, 108, 108, 111};' };
const CHAR_POINTER = { line: 26, text: '    char* ptr = &myArray[0];' };
const SIX_ROUNDS = '    for (int k = 0; k < 6; k++) {';

export const PROGRAMS = {
    lesson: { fragment: '', size: 4, elements: INT32, pastEnd: null },
    double: {
        fragment: '#try=double',
        changed: [
            { line: 14, text: '    double myArray[5] = {4, 67, 24, 265, 231};' },
            { line: 26, text: '    double* ptr = &myArray[0];' },
        ],
        size: 8,
        elements: picture(LESSON_VALUES, [
            '00 00 00 00 00 00 10 40',
            '00 00 00 00 00 c0 50 40',
            '00 00 00 00 00 00 38 40',
            '00 00 00 00 00 90 70 40',
            '00 00 00 00 00 e0 6c 40',
        ]),
        pastEnd: null,
    },
    char: {
        fragment: '#try=char',
        changed: [CHAR_ARRAY, CHAR_POINTER],
        size: 1,
        elements: HELLO,
        traced: HELLO_TRACED,
        pastEnd: null,
    },
    'char-without-cast': {
        fragment: '#try=char-without-cast',
        changed: [
            CHAR_ARRAY,
            { line: 21, text: '        std::cout << "&myArray[" << k << "] = " << &myArray[k] << std::endl;' },
            CHAR_POINTER,
        ],
        size: 1,
        elements: HELLO,
        traced: HELLO_TRACED,
        printed: ['"Hello"', '"ello"', '"llo"', '"lo"', '"o"'],
        pastEnd: 'where the text stopped',
    },
    'one-past-the-end': {
        fragment: '#try=one-past-the-end',
        changed: [{ line: 32, text: SIX_ROUNDS }],
        size: 4,
        elements: INT32,
        pastEnd: 'one past the end: not an element',
    },
    'read-past-the-end': {
        fragment: '#try=read-past-the-end',
        changed: [{ line: 39, text: SIX_ROUNDS }],
        size: 4,
        elements: INT32,
        pastEnd: 'undefined behaviour',
    },
    'char-265': {
        fragment: '#try=char-265',
        changed: [{ line: 14, text: '    char myArray[5] = {4, 67, 24, 265, 231};' }, CHAR_POINTER],
        // The page's message comes from the build's compiler, the site's
        // from its own Clang: the first line of each.
        refused: {
            page: /^main\.cpp:14:\d+: error: .*265.*char/m,
            site: "main.cpp:14:35: error: constant expression evaluates to 265 which cannot be narrowed to type 'char' [-Wc++11-narrowing]",
        },
    },

    // The lesson with its array static, so that it lies elsewhere, and is
    // drawn among the variables outside any function.
    static_array: { fixture: 'static_array.html', size: 4, elements: INT32, pastEnd: null, static: true },
    // Elements as char whose bytes are no characters alone: 0xc3 and 0xa9
    // are the two halves of the UTF-8 for é, each printed as U+FFFD, while
    // memory holds the byte itself, and the trace's picture writes it so.
    char_bytes: {
        fixture: 'char_bytes.html',
        size: 1,
        elements: picture(['H', 'i', '\ufffd', '\ufffd', '!'], ['48', '69', 'c3', 'a9', '21']),
        traced: ["'H' 72", "'i' 105", "'\\xc3' -61", "'\\xa9' -87", "'!' 33"],
        pastEnd: null,
    },
    // The pointer listing one element on: ptr + k prints &myArray[k + 1].
    // No fault, only a different listing: the run is drawn from memory.
    pointer_one_past: { fixture: 'pointer_one_past.html', size: 4, elements: INT32, pastEnd: null },

    // Typed into the site's editor: the lesson with 266 for 265.
    'lesson-266': {
        site: true,
        size: 4,
        elements: picture(
            ['4', '67', '24', '266', '231'],
            ['04 00 00 00', '43 00 00 00', '18 00 00 00', '0a 01 00 00', 'e7 00 00 00'],
        ),
        pastEnd: null,
    },
    // A teacher's variant, carried by a #code= link: other values, and a
    // comment that is not ASCII; then its first value edited to 11.
    variant: {
        site: true,
        size: 4,
        elements: picture(
            ['10', '20', '30', '40', '50'],
            ['0a 00 00 00', '14 00 00 00', '1e 00 00 00', '28 00 00 00', '32 00 00 00'],
        ),
        pastEnd: null,
    },
    'variant-11': {
        site: true,
        size: 4,
        elements: picture(
            ['11', '20', '30', '40', '50'],
            ['0b 00 00 00', '14 00 00 00', '1e 00 00 00', '28 00 00 00', '32 00 00 00'],
        ),
        pastEnd: null,
    },
};

// The programs the one-file page offers in its choice, the lesson first.
export const PAGE_PROGRAMS = Object.keys(PROGRAMS).filter((name) => PROGRAMS[name].fragment !== undefined);
// Its experiments, and of them those that compile.
export const EXPERIMENTS = PAGE_PROGRAMS.filter((name) => name !== 'lesson');
export const DRAWN_EXPERIMENTS = EXPERIMENTS.filter((name) => !PROGRAMS[name].refused);

// Programs that print the lesson and then fail: each fixture's page, what
// it must say of the run, what it shows under the output of its standard
// error (null: the part is hidden), and how many steps its trace has (each
// fixture calls the lesson as a function of another file, whose lines are
// not its own: its steps are those of its main).
export const FAILED_RUNS = [
    {
        fixture: 'exits_with_failure.html',
        says: /^The program ended with exit status 1, not 0\.$/,
        errors: null,
        steps: 3,
    },
    {
        fixture: 'traps.html',
        says: /^The program stopped abnormally \(a WebAssembly trap: .+\)\.$/,
        errors: null,
        steps: 2,
    },
    {
        fixture: 'writes_to_stderr.html',
        says: /^The program wrote to standard error: a note on standard error$/,
        errors: 'a note on standard error\n',
        steps: 44,
    },
];

// Each element's value as the trace's picture writes it.
export const tracedValues = (name) => PROGRAMS[name].traced ?? PROGRAMS[name].elements.map(({ value }) => value);
