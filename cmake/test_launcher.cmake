# SPDX-License-Identifier: MIT
# Where the test programs of this build run.  A 32-bit build on a 64-bit
# host whose kernel has its 32-bit emulation switched off ("Exec format
# error") runs them under qemu-i386's user mode instead: CMake prefixes it
# to every test and test discovery of a built program, and the tests that
# start a program of ours themselves take it from TOLVEX_TEST_LAUNCHER.
#
#   TOLVEX_I386_EMULATION  AUTO (default): only where the host cannot run
#                          i386 programs; ON: always (to exercise this path
#                          on a host that could); OFF: never.
set(TOLVEX_I386_EMULATION AUTO CACHE STRING
  "Run the 32-bit test programs under qemu-i386: AUTO, ON or OFF")
set_property(CACHE TOLVEX_I386_EMULATION PROPERTY STRINGS AUTO ON OFF)

set(TOLVEX_TEST_LAUNCHER "")
# Linux only: a 32-bit Windows build has no i386 Linux programs to run.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT WIN32
   AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(emulate ${TOLVEX_I386_EMULATION})
  if(emulate STREQUAL "AUTO")
    set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/i386-probe)
    file(WRITE ${probe_dir}/probe.c "int main(void) { return 0; }\n")
    try_run(probe_ran probe_built ${probe_dir} ${probe_dir}/probe.c)
    if(probe_built AND "${probe_ran}" STREQUAL "0")
      set(emulate OFF)
    else()
      set(emulate ON)
    endif()
  endif()
  if(emulate)
    find_program(TOLVEX_QEMU_I386 qemu-i386)
    if(NOT TOLVEX_QEMU_I386)
      message(FATAL_ERROR "This host cannot run i386 programs and qemu-i386 is missing "
                          "(Debian package qemu-user; scripts/install-deps installs it).")
    endif()
    set(TOLVEX_TEST_LAUNCHER ${TOLVEX_QEMU_I386})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLVEX_QEMU_I386})
    message(STATUS "32-bit test programs run under ${TOLVEX_QEMU_I386}")
  endif()
endif()
# Read back by .ci/run, which cannot run the 32-bit sanitizer build emulated.
set(TOLVEX_TEST_LAUNCHER "${TOLVEX_TEST_LAUNCHER}" CACHE INTERNAL "prefix for running test programs")
