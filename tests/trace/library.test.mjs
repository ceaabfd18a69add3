// The library's types drawn by what they hold, on real traces recorded in
// Node with the site's compiler: each program of the table is built for
// the trace, run, and read step by step with the site's views
// (web/step_view/library_views.js) into the step's words, and the lines it
// must show at the steps named are written out as the view says them.
// A step that follows a line shows what the line did.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { LIBRARY_VIEWS } from '../../web/step_view/library_views.js';
import { stepModel } from '../../web/step_view/model.js';
import { stepLines } from '../../web/step_view/words.js';
import { readTrace } from '../../web/trace/step_state.js';
import { buildAndRunBoth, skipUnlessBuilt } from './trace_setup.mjs';

const program = (lines) => `${lines.join('\n')}\n`;

// A vector filled by push_back, an iterator and a pointer into it, and the
// push_back that outgrows its block.
const VECTOR = program([
    '#include <vector>',
    '',
    'int main()',
    '{',
    '    std::vector<int> v;',
    '    for (int i = 1; i <= 5; i++) {',
    '        v.push_back(i * i);',
    '    }',
    '    std::vector<int>::iterator it = v.begin() + 3;',
    '    int* first = &v[0];',
    '    v.push_back(36);',
    '    v.push_back(49);',
    '    v.push_back(64);',
    '    v.push_back(81);',
    '    return 0;',
    '}',
]);

// A string short, then long, an iterator taken while it was short, one
// with escapes, and two views: of the string, and of a literal.
const STRING = program([
    '#include <string>',
    '#include <string_view>',
    '',
    'int main()',
    '{',
    '    std::string s = "Hello";',
    '    std::string::iterator c = s.begin();',
    '    s += ", Ada!";',
    '    std::string quoted = "say \\"hi\\"\\n";',
    '    std::string_view view = s;',
    '    std::string_view literal = "lit";',
    '    return 0;',
    '}',
]);

const ARRAY = program([
    '#include <array>',
    '',
    'int main()',
    '{',
    '    std::array<int, 5> scores = {90, 85, 77, 68, 95};',
    '    int* third = &scores[2];',
    '    std::array<int, 5>::iterator it = scores.begin();',
    '    return 0;',
    '}',
]);

const NESTED = program([
    '#include <string>',
    '#include <vector>',
    '',
    'struct Point {',
    '    int x;',
    '    int y;',
    '};',
    '',
    'int main()',
    '{',
    '    std::vector<std::string> names;',
    '    names.push_back("Ada");',
    '    names.push_back("a name too long to be short");',
    '    std::vector<Point> points{{1, 2}, {3, 4}};',
    '    return 0;',
    '}',
]);

const OWNERS = program([
    '#include <memory>',
    '#include <tuple>',
    '#include <utility>',
    '',
    'int main()',
    '{',
    '    std::unique_ptr<int> u = std::make_unique<int>(3);',
    '    std::shared_ptr<int> shared = std::make_shared<int>(4);',
    '    std::shared_ptr<int> again = shared;',
    "    std::pair<int, char> pair{1, 'a'};",
    "    std::tuple<int, char, double> tuple{1, 'a', 2.5};",
    '    return 0;',
    '}',
]);

// The library's types within a struct, within each other, outside any
// function, wide, and std::vector<bool>, which packs its elements as bits.
const WITHIN = program([
    '#include <string>',
    '#include <vector>',
    '',
    'struct Team {',
    '    std::string name;',
    '    std::vector<int> scores;',
    '};',
    '',
    'std::vector<int> global{7, 8};',
    '',
    'int sum(const std::vector<int>& values)',
    '{',
    '    int total = 0;',
    '    for (int x : values) {',
    '        total += x;',
    '    }',
    '    return total;',
    '}',
    '',
    'int main()',
    '{',
    '    std::vector<std::vector<int>> grid{{1, 2}, {3}};',
    '    Team team{"Ada\'s team", {5, 6, 7}};',
    '    std::wstring wide = L"wide";',
    '    std::vector<bool> flags{true, false};',
    '    int total = sum(team.scores);',
    '    std::vector<int>::iterator end = team.scores.end();',
    '    return total;',
    '}',
]);

// A type of the program's own under the library's name, laid out as no
// libc++ vector is.
const NOT_THE_LIBRARYS = program([
    'namespace std {',
    'template <class T>',
    'struct vector {',
    '    T* first;',
    '    int count;',
    '};',
    '}',
    '',
    'int main()',
    '{',
    '    int n = 7;',
    '    std::vector<int> v{&n, 1};',
    '    return 0;',
    '}',
]);

// Each program, and the lines that must be among the words of the steps
// named (from 1, as the view counts them).
const CASES = [
    {
        name: 'a vector filled with 1 to 25 shows its elements, size and capacity, and an iterator points at v[3]',
        source: VECTOR,
        steps: {
            3: ['v (std::vector<int>) = {}, size 0, capacity 0'],
            14: ['v (std::vector<int>) = {1, 4, 9, 16, 25}, size 5, capacity 8'],
            16: [
                'it (std::vector<int>::iterator) = \u2192 v[3]',
                'first (int*) = 0x100d00 \u2192 v[0]',
                'v is held as: __begin_ (offset 0) = 0x100d00 \u2192 v[0], __end_ (offset 4) = 0x100d14 \u2192 one past the end of v (where block 4[5] lies), __cap_ (offset 8) = 0x100d20 \u2192 one past the end of block 4; its bytes 00 0d 10 00 14 0d 10 00 20 0d 10 00',
                // The slots past its size were never written: the step says so.
                'block 4 (int[8], 32 bytes, new at line 7) = {1, 4, 9, 16, 25, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00}',
            ],
        },
    },
    {
        name: 'a push_back that outgrows the block moves the elements to a new one, and what pointed into the old dangles',
        source: VECTOR,
        steps: {
            13: [
                'v (std::vector<int>) = {1, 4, 9, 16, 25}, size 5, capacity 8; its elements moved from block 3 to block 4, and block 3 was freed',
            ],
            19: ['v (std::vector<int>) = {1, 4, 9, 16, 25, 36, 49, 64}, size 8, capacity 8'],
            20: [
                'v (std::vector<int>) = {1, 4, 9, 16, 25, 36, 49, 64, 81}, size 9, capacity 16; its elements moved from block 4 to block 5, and block 4 was freed',
                'it (std::vector<int>::iterator) = \u2192 block 4[3], freed at line 14: dangling',
                'first (int*) = 0x100d00 \u2192 block 4[0], freed at line 14: dangling',
                'block 4 (int[8], 32 bytes, new at line 7) = freed at line 14',
                'block 5 (int[16], 64 bytes, new at line 14) = {1, 4, 9, 16, 25, 36, 49, 64, 81, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00, indeterminate: never written, its bytes 00 00 00 00}',
            ],
        },
    },
    {
        name: 'a string shows its text, its length and where its characters are, and says when they move to a block',
        source: STRING,
        steps: {
            3: [
                's (std::string) = "Hello", length 5, its characters inside the object',
                's is held as: __rep_.__s.__data_ (offset 0) = "Hello", __rep_.__s.__size_ (byte 11, bits 0 to 6) = 5, __rep_.__s.__is_long_ (byte 11, bit 7) = 0; its bytes 48 65 6c 6c 6f 00 00 00 00 00 00 05',
            ],
            4: ['c (std::string::iterator) = \u2192 s[0]'],
            5: [
                's (std::string) = "Hello, Ada!", length 11, its characters in block 1; at this step its characters moved from inside the object to block 1: it is in its long form now',
                's is held as: __rep_.__l.__data_ (offset 0) = 0x100ce0 \u2192 s[0], __rep_.__l.__size_ (offset 4) = 11, __rep_.__l.__cap_ (byte 8, bits 0 to 30) = 24, __rep_.__l.__is_long_ (byte 11, bit 7) = 1; its bytes e0 0c 10 00 0b 00 00 00 18 00 00 80',
                'c (std::string::iterator) = \u2192 the bytes of s, where its characters lay in its short form: dangling, for they lie in a block now',
            ],
            6: ['s (std::string) = "Hello, Ada!", length 11, its characters in block 1'],
            9: [
                'quoted (std::string) = "say \\"hi\\"\\n", length 9, its characters inside the object',
                'view (std::string_view) = "Hello, Ada!", length 11, its characters in s',
                "literal (std::string_view) = length 3, its characters at 0x10001d, in memory the trace does not keep (a string literal's)",
            ],
        },
    },
    {
        name: 'a std::array is a row named scores[0] on, and a pointer or an iterator into it names the element',
        source: ARRAY,
        steps: {
            5: [
                'scores (std::array<int, 5>) = {90, 85, 77, 68, 95}',
                'third (int*) = 0xffff0 \u2192 scores[2]',
                'it (std::array<int, 5>::iterator) = \u2192 scores[0]',
            ],
        },
    },
    {
        name: 'a vector of strings and a vector of structs nest: each element by what it holds',
        source: NESTED,
        steps: {
            4: [
                'names (std::vector<std::string>) = {"Ada" (length 3, its characters inside the object)}, size 1, capacity 1',
            ],
            6: [
                'names (std::vector<std::string>) = {"Ada" (length 3, its characters inside the object), "a name too long to be short" (length 27, its characters in block 2)}, size 2, capacity 2',
                'names[1] is held as: __rep_.__l.__data_ (offset 0) = 0x100d00 \u2192 block 2, __rep_.__l.__size_ (offset 4) = 27, __rep_.__l.__cap_ (byte 8, bits 0 to 30) = 32, __rep_.__l.__is_long_ (byte 11, bit 7) = 1; its bytes 00 0d 10 00 1b 00 00 00 20 00 00 80',
                'points (std::vector<Point>) = {{x = 1, y = 2}, {x = 3, y = 4}}, size 2, capacity 2',
            ],
        },
    },
    {
        name: 'smart pointers point at their block, a shared_ptr with its use count; a pair and a tuple by their members',
        source: OWNERS,
        steps: {
            8: [
                'u (std::unique_ptr<int>) = \u2192 block 1',
                'block 1 (int, 4 bytes, new at line 7) = 3',
                'shared (std::shared_ptr<int>) = 12 bytes into block 2, after the counts make_shared keeps there, use count 2',
                'again (std::shared_ptr<int>) = 12 bytes into block 2, after the counts make_shared keeps there, use count 2',
                "pair (std::pair<int, char>) = {first = 1, second = 'a' (97)}",
                "tuple (std::tuple<int, char, double>) = {get<0> = 1, get<1> = 'a' (97), get<2> = 2.5}",
            ],
            4: [
                'shared (std::shared_ptr<int>) = 12 bytes into block 2, after the counts make_shared keeps there, use count 1',
            ],
        },
    },
    {
        name: "the library's types nest in a struct and in each other, and a pointer into a member's names it",
        source: WITHIN,
        steps: {
            19: [
                'grid (std::vector<std::vector<int>>) = {{1, 2} (size 2, capacity 2), {3} (size 1, capacity 1)}, size 2, capacity 2',
                'team (Team) = {name = "Ada\'s team" (length 10, its characters inside the object), scores = {5, 6, 7} (size 3, capacity 3)}',
                'team.scores is held as: __begin_ (offset 0) = 0x100e20 \u2192 team.scores[0], __end_ (offset 4) = 0x100e2c \u2192 one past the end of team.scores, __cap_ (offset 8) = 0x100e2c \u2192 one past the end of team.scores; its bytes 20 0e 10 00 2c 0e 10 00 2c 0e 10 00',
                'wide (std::wstring) = "wide", length 4, its characters in block 8',
                'flags (std::vector<bool>) = {__begin_ = 0x100e30 \u2192 block 9, __size_ = 2, __cap_ = 1, __alloc_ = {}}; std::vector<bool> is drawn by its members: it packs its elements as bits',
                'end (std::vector<int>::iterator) = \u2192 one past the end of team.scores',
                'global (std::vector<int>) = {7, 8}, size 2, capacity 2',
            ],
            20: ['wide (std::wstring) = length 4, its characters in block 8, freed at line 29'],
        },
    },
    {
        name: 'a type under the library name laid out otherwise is drawn by its members, and says so',
        source: NOT_THE_LIBRARYS,
        steps: {
            4: [
                "v (std::vector<int>) = {first = 0xffff8 \u2192 n, count = 1}; std::vector<int> is drawn by its members: its members are not the __begin_, __end_ and __cap_ of the site's libc++",
            ],
        },
    },
];

// Each program is built and run once, however many claims read it.
const runs = new Map();
function builtAndRun(source) {
    if (!runs.has(source)) runs.set(source, buildAndRunBoth(source));
    return runs.get(source);
}

const stepsOf = (trace, views) => {
    const reader = readTrace(trace);
    return Array.from({ length: reader.count }, (_, i) => stepLines(stepModel(reader, i, { views })));
};

describe("the library's types, program by program", { skip: skipUnlessBuilt }, () => {
    for (const { name, source, steps: expected } of CASES) {
        test(name, async () => {
            const { plain, traced, trace } = await builtAndRun(source);
            assert.equal(traced.exitCode, plain.exitCode);
            const steps = stepsOf(trace, LIBRARY_VIEWS);
            for (const [step, lines] of Object.entries(expected)) {
                const said = steps[Number(step) - 1];
                for (const line of lines) assert.ok(said.includes(line), `step ${step} says\n${said.join('\n')}`);
            }
        });
    }

    test("a vector's slots past its size are drawn apart from its elements, as reserved", async () => {
        const reader = readTrace((await builtAndRun(VECTOR)).trace);
        const model = stepModel(reader, 13, { views: LIBRARY_VIEWS });
        const v = model.frames[0].variables.find((variable) => variable.name === 'v');
        assert.equal(v.value.kind, 'library');
        assert.deepEqual(
            v.value.shown.elements.map((element) => [element.name, element.value.text]),
            [
                ['v[0]', '1'],
                ['v[1]', '4'],
                ['v[2]', '9'],
                ['v[3]', '16'],
                ['v[4]', '25'],
            ],
        );
        assert.deepEqual(v.value.shown.reserved, { count: 3, addresses: [0x100d14, 0x100d18, 0x100d1c] });
        assert.equal(v.value.where, 'its elements in block 4');
    });

    test('without the views (the one-file page), a vector is drawn by its members as before', async () => {
        const steps = stepsOf((await builtAndRun(ARRAY)).trace, null);
        assert.ok(
            steps[4].includes('scores (std::array<int, 5>) = {__elems_ = {90, 85, 77, 68, 95}}'),
            steps[4].join('\n'),
        );
    });
});
