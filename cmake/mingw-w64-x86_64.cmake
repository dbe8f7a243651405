# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64).
# The posix thread model is used: the win32 one has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RGB_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RGB_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RGB_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RGB_MINGW_TRIPLET}-windres)

# Libraries and headers from the mingw-w64 tree only; programs (and header-only packages'
# CMake files under /usr/share/cmake) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${RGB_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# How the programs take their runtime (libstdc++, libgcc, winpthread) is set in the top
# CMakeLists.txt: statically, but the panel's beside Qt's DLLs.

# Tests built here run under Wine.
find_program(RGB_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RGB_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RGB_WINE})
endif()
