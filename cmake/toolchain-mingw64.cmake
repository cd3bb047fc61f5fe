# SPDX-License-Identifier: MIT
# 64-bit Windows (TOLVEX64.dll) cross-built with Debian's MinGW-w64 compilers.
#
# The -posix compilers: the -win32 thread model has no std::thread or
# std::mutex.  -static links libstdc++, libgcc and winpthread into every
# program and DLL, so nothing but system DLLs has to lie beside them.
# Built programs (tests, test discovery) run under wine64 through
# cmake/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(tolvex_mingw_triplet x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wineprefix)
