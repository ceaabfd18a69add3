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
// pointers to a function and to a member, and a variable-length array,
// which the reader leaves out, saying so under its frame.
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
    for (int i = 0; i < n; i++) vla[i] = i;
    S s = {1, 2};
    auto [first, second] = s;
    perThread = first + second;
    std::printf("%d %d %d\\n", fn(2), s.*member, vla[1]);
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
