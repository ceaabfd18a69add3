# Compile-and-link check for macOS on arm64, with zig (see zig-macos.cmake).
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(array_demo_zig_target aarch64-macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
