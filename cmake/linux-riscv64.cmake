# Cross build for Linux on riscv64 (Debian: g++-riscv64-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(array_demo_triple riscv64-linux-gnu)
set(array_demo_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
