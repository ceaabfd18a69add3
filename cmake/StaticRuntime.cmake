# array_demo_link_runtime_statically(<target>)
#
# Links the C++ runtime (libstdc++ or libc++, and libgcc) into <target>, and
# drops the parts of it that the program never calls. A dynamically linked
# C++ runtime costs more to load and relocate at every start than this small
# program costs to run; linked in, a run costs about what the same program in
# C does. Skipped where it does not apply: MSVC, and sanitizer builds, whose
# runtimes expect the shared C++ runtime.
include(CheckLinkerFlag)

function(array_demo_link_runtime_statically target)
    if(MSVC OR CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
        return()
    endif()

    check_linker_flag(CXX "-static-libstdc++" ARRAY_DEMO_HAS_STATIC_LIBSTDCXX)
    check_linker_flag(CXX "-static-libgcc" ARRAY_DEMO_HAS_STATIC_LIBGCC)
    check_linker_flag(CXX "-Wl,--gc-sections" ARRAY_DEMO_HAS_GC_SECTIONS)

    if(ARRAY_DEMO_HAS_STATIC_LIBSTDCXX)
        target_link_options(${target} PRIVATE -static-libstdc++)
    endif()
    if(ARRAY_DEMO_HAS_STATIC_LIBGCC)
        target_link_options(${target} PRIVATE -static-libgcc)
    endif()
    if(ARRAY_DEMO_HAS_GC_SECTIONS)
        target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
        target_link_options(${target} PRIVATE -Wl,--gc-sections)
    endif()
endfunction()
