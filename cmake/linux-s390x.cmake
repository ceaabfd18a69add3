# Cross build for Linux on s390x (Debian: g++-s390x-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(array_demo_triple s390x-linux-gnu)
set(array_demo_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
