// The allocator's functions whose calls the trace records, as the module's
// name section names them: the C library's malloc and its kin, and C++'s
// operator new and delete in each of their forms (sized, aligned,
// nothrow). A call's kind, as rewrite's hooks pass it, is its index here.
//
// Each is { names, form, role }: `form` is how the learner wrote it (new[]
// for every operator new[]), and `role` what its arguments and result
// mean:
//   allocate   the result is the block, of the first argument's bytes
//   calloc     the result is the block, of the first times the second
//   aligned    the result is the block, of the second argument's bytes
//   memalign   the block's address is written at the first argument, of
//              the third argument's bytes, where the result is 0
//   realloc    the first argument's block is released, the result is the
//              block, of the second argument's bytes
//   release    the first argument's block is released
// Names are as the name section writes them, demangled, and mangled as a
// module without demangled names writes them (size_t is unsigned long on
// wasm32; unsigned int in case a library says so).

const SIZES = [
    ['unsigned long', 'm'],
    ['unsigned int', 'j'],
];
const NOTHROW = ['std::nothrow_t const&', 'RKSt9nothrow_t'];
const ALIGN = ['std::align_val_t', 'St11align_val_t'];

// Each operator new of a form: plain, nothrow, aligned, aligned nothrow.
function news(operator, code) {
    return SIZES.flatMap(([size, s]) =>
        [[], [NOTHROW], [ALIGN], [ALIGN, NOTHROW]].flatMap((extra) => [
            `operator ${operator}(${[size, ...extra.map(([name]) => name)].join(', ')})`,
            `_Z${code}${s}${extra.map(([, mangled]) => mangled).join('')}`,
        ]),
    );
}

// Each operator delete of a form: plain, sized, nothrow, aligned, sized
// aligned, aligned nothrow.
function deletes(operator, code) {
    const shapes = SIZES.flatMap((size) => [[], [size], [NOTHROW], [ALIGN], [size, ALIGN], [ALIGN, NOTHROW]]);
    return [
        ...new Set(
            shapes.flatMap((extra) => [
                `operator ${operator}(${['void*', ...extra.map(([name]) => name)].join(', ')})`,
                `_Z${code}Pv${extra.map(([, mangled]) => mangled).join('')}`,
            ]),
        ),
    ];
}

export const ALLOCATORS = [
    { names: ['malloc'], form: 'malloc', role: 'allocate' },
    { names: ['calloc'], form: 'calloc', role: 'calloc' },
    { names: ['realloc'], form: 'realloc', role: 'realloc' },
    { names: ['aligned_alloc'], form: 'aligned_alloc', role: 'aligned' },
    { names: ['posix_memalign'], form: 'posix_memalign', role: 'memalign' },
    { names: ['free'], form: 'free', role: 'release' },
    { names: news('new', 'nw'), form: 'new', role: 'allocate' },
    { names: news('new[]', 'na'), form: 'new[]', role: 'allocate' },
    { names: deletes('delete', 'dl'), form: 'delete', role: 'release' },
    { names: deletes('delete[]', 'da'), form: 'delete[]', role: 'release' },
];

// The most arguments of any of them that the hook is handed.
export const ALLOCATOR_ARGUMENTS = 3;
