# SPDX-License-Identifier: MIT
# 32-bit x86 Linux on a 64-bit Debian host with gcc-multilib and g++-multilib.
#
# The flags go with the compiler rather than into CMAKE_<LANG>_FLAGS_INIT: a
# preset that sets CMAKE_<LANG>_FLAGS (the sanitizer runs) would otherwise
# silently drop them and build for 64 bits.  SSE2 arithmetic instead of the
# x87 unit: x87 keeps intermediates in 80 bits, and the results must match
# the 64-bit build to the last bit.
set(CMAKE_C_COMPILER gcc -m32 -msse2 -mfpmath=sse)
set(CMAKE_CXX_COMPILER g++ -m32 -msse2 -mfpmath=sse)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
