# SPDX-License-Identifier: MIT
# Configures and builds the consumer project SOURCE against the installed
# PREFIX, runs it, and fails unless it prints exactly the contents of EXPECTED.
#   cmake -DSOURCE=... -DBINARY=... -DPREFIX=... -DLIBDIR=... -DSETTINGS=<initial cache>
#         -DGENERATOR=... -DEXPECTED=... [-DLAUNCHER=<emulator>] -P build_consumer.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed:\n${log}")
  endif()
endfunction()

file(REMOVE_RECURSE "${BINARY}")
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
run("${CMAKE_COMMAND}" -G "${GENERATOR}" -C "${SETTINGS}" -S "${SOURCE}" -B "${BINARY}"
    "-DCMAKE_PREFIX_PATH=${PREFIX}")
run("${CMAKE_COMMAND}" --build "${BINARY}")

# An older Tolvex elsewhere on the system must not stand in for the one under test.
file(STRINGS "${BINARY}/CMakeCache.txt" package_dir REGEX "^Tolvex_DIR:")
if(package_dir AND NOT package_dir MATCHES "=${PREFIX}/")
  message(FATAL_ERROR "found a package outside the prefix: ${package_dir}")
endif()

execute_process(COMMAND ${LAUNCHER} "${BINARY}/consumer" RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(READ "${EXPECTED}" expected)
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "consumer exit status ${status}, printed:\n${output}${errors}\n"
    "expected:\n${expected}")
endif()
