# Cross build for Linux on ppc64el (Debian: g++-powerpc64le-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(array_demo_triple powerpc64le-linux-gnu)
set(array_demo_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
