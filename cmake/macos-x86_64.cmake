# Compile-and-link check for macOS on x86_64, with zig (see zig-macos.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(array_demo_zig_target x86_64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
