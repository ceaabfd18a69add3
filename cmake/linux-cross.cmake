# Shared part of the Linux cross toolchain files: Debian's cross compilers
# (g++-<triple>), their libraries under /usr/<triple>, and qemu-user to run
# what they build. The including file sets array_demo_triple, and
# array_demo_qemu where the build does not run natively here.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${array_demo_triple}-gcc)
set(CMAKE_CXX_COMPILER ${array_demo_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${array_demo_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(array_demo_qemu)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${array_demo_qemu} -L /usr/${array_demo_triple})
endif()
