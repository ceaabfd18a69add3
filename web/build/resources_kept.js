// What of the compiler's llvm-resources.tar the site serves: only what a
// compile and link for wasm32-wasip1 reads, with the site's flags
// (web/compile/compile.js). The tar is the compiler's /usr: Clang's own
// headers and the C library's share include/, libc++'s headers are in
// include/c++/v1, and the libraries in lib/.
//
// A file is kept where a pattern of KEPT matches its path and none of
// LEFT_OUT does; a directory, where a file it holds is kept. Everything
// else is left out, so that a header a new version of the package adds
// stays out until it is named here. In a pattern, * stands for any part of
// one name and ** for any part of a path.
//
// Left out by not being named: Clang's intrinsic headers for other targets
// (x86, ARM, AArch64, PowerPC, RISC-V, LoongArch, MIPS, SystemZ, Hexagon,
// VE, GPUs), its OpenCL, CUDA, HIP, OpenMP and HLSL headers and wrappers,
// the sanitizers', the fuzzer's and the profiler's interfaces, share/ (the
// sources of libc++'s `import std` and the C library's own lists of its
// symbols) and the other libraries of lib/: the profile runtime, the
// emulations of POSIX that need -lwasi-emulated-*, and the empty
// libm.a, libpthread.a and the like, which the site's link names none of.

export const KEPT = [
    {
        why: "libc++'s headers, which C++ compiles see first",
        paths: ['include/c++/v1/**'],
    },
    {
        why: 'the C library (wasi-libc) headers, which libc++ includes next',
        paths: ['include/wasm32-wasip1/**'],
    },
    {
        why: "Clang's own headers of the C language, for every target: libc++ and the C library include them next",
        paths: [
            'include/__stdarg_*.h',
            'include/__stddef_*.h',
            'include/float.h',
            'include/inttypes.h',
            'include/iso646.h',
            'include/limits.h',
            'include/stdalign.h',
            'include/stdarg.h',
            'include/stdatomic.h',
            'include/stdbool.h',
            'include/stdckdint.h',
            'include/stdcountof.h',
            'include/stddef.h',
            'include/stdint.h',
            'include/stdnoreturn.h',
            'include/tgmath.h',
            'include/varargs.h',
        ],
    },
    {
        why: "Clang's headers for any target that a program may include by name: an empty builtins.h and the unwinder's interface",
        paths: ['include/builtins.h', 'include/unwind.h'],
    },
    {
        why: "wasm32's own intrinsics, Clang's one header for this target's instructions",
        paths: ['include/wasm_simd128.h'],
    },
    {
        why: 'what wasm-ld links a program from: the start of a command and the C++, C and compiler runtime libraries',
        paths: [
            'lib/wasm32-wasip1/crt1-command.o',
            'lib/wasm32-wasip1/libc++.a',
            'lib/wasm32-wasip1/libc++abi.a',
            'lib/wasm32-wasip1/libc.a',
            'lib/wasm32-unknown-wasip1/libclang_rt.builtins.a',
        ],
    },
];

export const LEFT_OUT = [
    {
        why: "libc++'s frozen C++03 headers, which its headers include only under -std=c++03 with _LIBCPP_USE_FROZEN_CXX03_HEADERS, and the site compiles C++17",
        paths: ['include/c++/v1/__cxx03/**'],
    },
    {
        why: "libc++'s module map and include-what-you-use mapping, read only with -fmodules and by that tool",
        paths: ['include/c++/v1/module.modulemap', 'include/c++/v1/libcxx.imp'],
    },
];
