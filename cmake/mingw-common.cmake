# SPDX-License-Identifier: MIT
# Shared by the two MinGW-w64 toolchain files; tolvex_mingw_triplet names the
# target.  See toolchain-mingw64.cmake.
set(CMAKE_C_COMPILER ${tolvex_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tolvex_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${tolvex_mingw_triplet}-windres)
set(CMAKE_DLLTOOL ${tolvex_mingw_triplet}-dlltool)
set(CMAKE_OBJDUMP ${tolvex_mingw_triplet}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${tolvex_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# C programs get MinGW's own C99 printf, as C++ already does: the system's
# older one lacks %zu and rounds "%.4f" its own way.
string(APPEND CMAKE_C_FLAGS_INIT " -D__USE_MINGW_ANSI_STDIO=1")
