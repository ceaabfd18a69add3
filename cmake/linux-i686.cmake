# Cross build for Linux on i686 (Debian: g++-i686-linux-gnu).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(array_demo_triple i686-linux-gnu)
# Its programs run natively on x86_64 (Debian's libc6-i386 has the loader).
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
