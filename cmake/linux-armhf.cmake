# Cross build for Linux on armhf (Debian: g++-arm-linux-gnueabihf).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(array_demo_triple arm-linux-gnueabihf)
set(array_demo_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
