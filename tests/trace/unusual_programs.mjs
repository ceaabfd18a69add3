// Programs that would make a step's picture unbounded, or its arrows and
// boxes ambiguous, were nothing to bound it, and variables of the kinds
// the DWARF reader once drew wrongly or dropped: shared by the Node cases that
// say what each step's model holds (step_bounds.test.mjs), the browser case
// that draws them (trace_bounds.test.mjs) and the bench that times their
// drawing (bench/trace_view.mjs).

const lines = (count, line) => Array.from({ length: count }, (_, i) => line(i)).join('\n');

// Sixteen global arrays of 256 pointers, every one into the same array:
// 4,096 pointers, and as many arrows, at the last step.
export const POINTER_ARRAYS = `int target[256];
${lines(16, (i) => `int* p${i}[256];`)}

int main()
{
    for (int i = 0; i < 256; i++) {
        target[i] = i;
        ${lines(16, (i) => `p${i}[i]`).replace(/\n/g, ' = ')} = &target[i];
    }
    return 0;
}
`;

// 41 frames of a recursion, each with 64 pointers into one array.
export const DEEP_POINTERS = `int values[64];

int dive(int n)
{
    int* here[64];
    for (int i = 0; i < 64; i++) {
        here[i] = &values[i];
    }
    if (n == 0) {
        return 0;
    }
    return dive(n - 1) + 1;
}

int main()
{
    return dive(40) - 40;
}
`;

// 400 global arrays of 256 chars, each written once, and a count: 102,401
// values.
export const CHAR_ARRAYS = `${lines(400, (i) => `char c${i}[256];`)}
int count = 0;

int main()
{
${lines(400, (i) => `    c${i}[0] = 'a';`)}
    count = 400;
    return 0;
}
`;

// One struct of 4,096 char members.
export const WIDE_STRUCT = `struct Wide {
${lines(4096, (i) => `    char m${i};`)}
};

Wide wide;

int main()
{
    wide.m0 = 'a';
    wide.m4095 = 'z';
    return 0;
}
`;

// An inner x in a block shadows the outer one: each has its own box, its
// own pointer and its own change.
export const SHADOWED = `int main()
{
    int x = 1;
    int* outer = &x;
    {
        int x = 2;
        int* inner = &x;
        x = 3;
        *inner = 4;
    }
    x = 5;
    return *outer;
}
`;

// Bit-fields, an anonymous union, a structured binding, a thread_local,
// pointers to a function and to a member, a variable-length array, and
// one of two dimensions, which the reader leaves out, saying so under its
// frame.
export const DWARF_KINDS = `#include <cstdio>
struct S { int a; int b; };
struct Bits { unsigned low : 3; unsigned mid : 5; int sign : 4; int whole; };
struct WithUnion { int tag; union { int i; float f; }; };
int twice(int v) { return 2 * v; }
thread_local int perThread = 7;
int main(int argc, char**) {
    int (*fn)(int) = twice;
    int S::*member = &S::b;
    Bits bits = {5, 17, -3, 42};
    WithUnion w = {1, {9}};
    int n = argc + 3;
    int vla[n];
    int grid[n][2];
    for (int i = 0; i < n; i++) vla[i] = grid[i][0] = i;
    S s = {1, 2};
    auto [first, second] = s;
    perThread = first + second;
    std::printf("%d %d %d\\n", fn(2), s.*member, vla[1] + grid[1][0]);
    return 0;
}
`;

// Two variable-length arrays, one after the other below main's frame, a
// pointer into the first, and a call that reads it through a pointer: the
// program prints where each lies, for the trace's addresses to be held to.
export const VARIABLE_LENGTH = `#include <cstdio>

int sum(int* values, int count)
{
    int total = 0;
    for (int i = 0; i < count; i++) {
        total += values[i];
    }
    return total;
}

int main()
{
    int n = 5;
    int squares[n];
    for (int i = 0; i < n; i++) {
        squares[i] = i * i;
    }
    int* third = &squares[2];
    double halves[n - 2];
    for (int i = 0; i < n - 2; i++) {
        halves[i] = i / 2.0;
    }
    std::printf("%p %p %d\\n", (void*)squares, (void*)halves, sum(squares, n));
    return *third - 4;
}
`;

// A union read as each of its members, a pointer to one of them,
// enumerations scoped and not, one holding a value no enumerator names,
// and pointers to functions: one null, one made of a number no function's
// index is.
export const NAMED_VALUES = `#include <cstdio>

union Number {
    int whole;
    float real;
    unsigned char bytes[4];
};

enum class Color { red, green, blue };
enum Size { small = 1, large = 10 };

int twice(int v) { return 2 * v; }
int square(int v) { return v * v; }

int main()
{
    Number number;
    number.real = 1.5f;
    float* real = &number.real;
    Color color = Color::green;
    Size size = large;
    Size odd = Size(3);
    int (*op)(int) = twice;
    int (*none)(int) = nullptr;
    int (*made)(int) = reinterpret_cast<int (*)(int)>(99);
    int result = op(3);
    op = square;
    result += op(4);
    std::printf("%d %d %d %d %f\\n", result, static_cast<int>(color), size, odd, *real);
    return none == nullptr && made != nullptr ? 0 : 1;
}
`;

// Linked nodes named before their struct's definition, by a typedef and
// through a const pointer, and globals the program never uses, which the
// linker leaves out.
export const LINKED_NODES = `#include <iostream>

typedef struct Node NodeT;
struct Node {
    int value;
    NodeT* next;
};

struct Item {
    int value;
    const Item* link;
};

int unusedCount = 42;
double unusedRatio = 0.5;
int used = 1;

int main()
{
    NodeT second = {2, nullptr};
    NodeT first = {1, &second};
    Item last = {4, nullptr};
    const Item head = {3, &last};
    std::cout << first.next->value << head.link->value << used << "\\n";
    return 0;
}
`;

// A variable-length array larger than the bytes the trace reads below its
// frame, a pointer to its last element, and a small one below it, made
// anew each time round a loop.
export const LONG_VARIABLE_LENGTH = `#include <cstdio>

int main()
{
    int n = 300;
    int big[n];
    int* p = &big[299];
    *p = 2;
    for (int round = 1; round <= 2; round++) {
        char word[round + 1];
        word[0] = 'a';
        std::printf("%p %p\\n", (void*)big, (void*)word);
    }
    return 0;
}
`;

// Enumerations as a bit-field, as an array's elements, and one of no name
// of its own.
export const ENUMERATIONS = `enum Mode { off, on };
enum { low, high } level = high;
struct Flags { Mode mode : 2; unsigned rest : 6; };
int main()
{
    Flags flags = {on, 5};
    Mode modes[2] = {off, on};
    level = low;
    return flags.mode + modes[1] + level;
}
`;

// Programs that run in a moment untraced but whose every step once read
// every frame's variables again, inside the program's own time: each was
// told it may never end (tests/trace/step_changes.test.mjs, and their
// recording's cost in bench/trace.mjs).

// 200 recursive frames of 4 KiB, then a loop of 3,000 rounds at the
// bottom, under all of them.
export const FRAMES_THEN_LOOP = `#include <iostream>

int dive(int n)
{
    char room[4096];
    room[0] = static_cast<char>(n % 100);
    if (n == 0) {
        int sum = 0;
        for (int k = 0; k < 3000; k++) {
            sum += k;
        }
        return sum;
    }
    return dive(n - 1) + room[0];
}

int main()
{
    std::cout << dive(200) << "\\n";
    return 0;
}
`;

// 4,000 locals in main, each declared from the one before.
export const MANY_LOCALS = `int main()
{
    int v0 = 0;
${lines(3999, (i) => `    int v${i + 1} = v${i} + 1;`)}
    return v3999 - 3999;
}
`;

// A loop of 300 million rounds: past the cap on steps within its first
// moment, it runs on unrecorded.
export const LONG_LOOP = `#include <iostream>

int main()
{
    long long sum = 0;
    for (int k = 0; k < 300000000; k++) {
        sum += k;
    }
    std::cout << sum << "\\n";
    return 0;
}
`;

// A recursion of 1 KiB frames, 1,000 deep.
export const DEEP_KIB_FRAMES = `#include <iostream>

int dive(int n)
{
    char room[1024];
    room[0] = static_cast<char>(n % 100);
    if (n == 0) {
        return 0;
    }
    return dive(n - 1) + room[0];
}

int main()
{
    std::cout << dive(1000) << "\\n";
    return 0;
}
`;

// Globals the program never uses, each initialised, beside one it uses:
// the linker drops a variable nothing uses unless told to keep it.
export const UNUSED_GLOBALS = `int unused = 42;
static double ratio = 1.5;
const char* name = "x";
int table[4] = {1, 2, 3, 4};
namespace shapes { int sides = 3; }
int used = 5;

int main()
{
    static int calls = 7;
    used = used + 1;
    return 0;
}
`;
