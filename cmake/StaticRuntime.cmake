# array_demo_link_runtime_statically(<target>)
#
# Links the C++ runtime (libstdc++ or libc++, and libgcc) into <target>, and
# drops the parts of it that the program never calls. A dynamically linked
# C++ runtime costs more to load and relocate at every start than this small
# program costs to run; linked in, a run costs about what the same program in
# C does. Skipped where it does not apply: MSVC, and sanitizer builds, whose
# runtimes expect the shared C++ runtime.
#
# array_demo_link_fully_statically(<target>)
#
# Links the C library in as well, so that <target> needs no shared library
# at all: as a static PIE where the toolchain can make one that runs (the
# program's image is still placed at a random address), else as a plain
# static program. Either is proven by building a probe with the same flags
# and, where this machine can run it, running it.
include(CheckLinkerFlag)
include(CheckCXXSourceCompiles)
include(CheckCXXSourceRuns)

function(array_demo_drop_unused_sections target)
    check_linker_flag(CXX "-Wl,--gc-sections" ARRAY_DEMO_HAS_GC_SECTIONS)
    if(ARRAY_DEMO_HAS_GC_SECTIONS)
        target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
        target_link_options(${target} PRIVATE -Wl,--gc-sections)
    endif()
endfunction()

function(array_demo_link_runtime_statically target)
    if(MSVC OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
        return()
    endif()

    check_linker_flag(CXX "-static-libstdc++" ARRAY_DEMO_HAS_STATIC_LIBSTDCXX)
    check_linker_flag(CXX "-static-libgcc" ARRAY_DEMO_HAS_STATIC_LIBGCC)

    if(ARRAY_DEMO_HAS_STATIC_LIBSTDCXX)
        target_link_options(${target} PRIVATE -static-libstdc++)
    endif()
    if(ARRAY_DEMO_HAS_STATIC_LIBGCC)
        target_link_options(${target} PRIVATE -static-libgcc)
    endif()
    array_demo_drop_unused_sections(${target})
endfunction()

# Builds, and runs where it can, a program that writes to std::cout with
# `flags` on its compile and link lines; the result lands in `result`.
function(array_demo_check_static_link flags result)
    set(CMAKE_REQUIRED_FLAGS "${flags}")
    set(CMAKE_REQUIRED_LINK_OPTIONS ${flags})
    set(CMAKE_REQUIRED_QUIET ON)
    set(probe [[
        #include <iostream>
        int main()
        {
            std::cout << "probe" << std::endl;
            return std::cout ? 0 : 1;
        }
    ]])
    if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
        check_cxx_source_compiles("${probe}" ${result})
    else()
        check_cxx_source_runs("${probe}" ${result})
    endif()
endfunction()

function(array_demo_link_fully_statically target)
    if(MSVC)
        message(FATAL_ERROR "ARRAY_DEMO_FULLY_STATIC: with MSVC, link the C runtime statically with "
                            "-DCMAKE_MSVC_RUNTIME_LIBRARY=MultiThreaded instead")
    endif()
    if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
        message(FATAL_ERROR "ARRAY_DEMO_FULLY_STATIC: sanitizer runtimes need shared libraries; turn one of them off")
    endif()

    # -static-pie takes the whole runtime in by itself. Added to it,
    # -static-libstdc++ links without complaint a program with no
    # interpreter that crashes before main (seen with GCC 12), so the
    # static-runtime flags are not used here at all.
    message(CHECK_START "Linking array_demo fully statically")
    array_demo_check_static_link("-fPIE;-static-pie" ARRAY_DEMO_STATIC_PIE_WORKS)
    if(ARRAY_DEMO_STATIC_PIE_WORKS)
        message(CHECK_PASS "as a static PIE (-static-pie)")
        target_compile_options(${target} PRIVATE -fPIE)
        target_link_options(${target} PRIVATE -static-pie)
    else()
        array_demo_check_static_link("-static" ARRAY_DEMO_STATIC_WORKS)
        if(NOT ARRAY_DEMO_STATIC_WORKS)
            message(CHECK_FAIL "not possible")
            message(FATAL_ERROR "ARRAY_DEMO_FULLY_STATIC: this toolchain builds no working program with either "
                                "-static-pie or -static (a static C library, such as Debian's libc6-dev, may be "
                                "missing; macOS has none). Configure with -DARRAY_DEMO_FULLY_STATIC=OFF.")
        endif()
        message(CHECK_PASS "as a static program (-static); the toolchain makes no working static PIE")
        target_link_options(${target} PRIVATE -static)
    endif()
    array_demo_drop_unused_sections(${target})
endfunction()
