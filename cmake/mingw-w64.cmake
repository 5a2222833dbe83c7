# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix-thread g++, which has
# std::thread and std::mutex). Libraries are looked for in QUELLORA_WINDOWS_PREFIXES (the
# dependency builds of script/build-windows) and in the cross compiler's own tree, never in the
# build machine's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(toolchain_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${toolchain_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${toolchain_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${toolchain_prefix}-windres)
set(CMAKE_AR ${toolchain_prefix}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${toolchain_prefix}-gcc-ranlib-posix CACHE FILEPATH "")

set(QUELLORA_WINDOWS_PREFIXES "" CACHE STRING "Install prefixes of the Windows dependency builds")
set(CMAKE_FIND_ROOT_PATH /usr/${toolchain_prefix} ${QUELLORA_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One file that runs on a clean Windows: the C and C++ runtimes and winpthreads go into it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
