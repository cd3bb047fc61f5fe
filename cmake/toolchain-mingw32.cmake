# SPDX-License-Identifier: MIT
# 32-bit Windows (TOLVEX32.dll) cross-built with Debian's MinGW-w64 compilers.
#
# Nothing built here runs: wine's 32-bit loader is an i386 Linux program,
# which kernels without 32-bit emulation refuse.  The build is checked from
# the outside (exports, imports, a stdcall caller linked against the import
# library).  SSE2 arithmetic instead of the x87 unit, whose 80-bit
# intermediates would change the last bits of the results.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(tolvex_mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
string(APPEND CMAKE_C_FLAGS_INIT " -msse2 -mfpmath=sse")
string(APPEND CMAKE_CXX_FLAGS_INIT " -msse2 -mfpmath=sse")
