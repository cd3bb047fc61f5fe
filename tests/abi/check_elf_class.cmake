# SPDX-License-Identifier: MIT
# Fails unless LIBRARY is an ELF file for BITS-bit processes: a toolchain
# that lost -m32 still builds, only for the wrong width.
#   cmake -DLIBRARY=<path> -DBITS=<32|64> -P check_elf_class.cmake
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "library not found: ${LIBRARY}")
endif()
file(READ "${LIBRARY}" ident LIMIT 5 HEX)
set(class_32 01)
set(class_64 02)
if(NOT ident STREQUAL "7f454c46${class_${BITS}}")
  message(FATAL_ERROR "${LIBRARY} is not ELF ${BITS}-bit (identification bytes ${ident})")
endif()
