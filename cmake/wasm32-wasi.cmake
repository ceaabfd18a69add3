# WebAssembly with WASI (wasm32-wasi): Clang with Debian's WASI sysroot
# (packages clang, lld, wasi-libc, libc++-dev-wasm32, libc++abi-dev-wasm32,
# libclang-rt-dev-wasm32), which clang --target=wasm32-wasi finds by itself.
# CMake 3.25 has no WASI platform; Generic stands in for it.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(CMAKE_C_COMPILER NAMES clang clang-14 REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# Built for a page, smallest is best. (Generic gives executables no suffix;
# the project names the module array_demo.wasm itself.)
# (CMake appends Clang's own -O3 to the _INIT flags: these replace them.)
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "Flags for Release builds")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-Wl,--gc-sections -Wl,--strip-all")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
