# SPDX-License-Identifier: MIT
# Runs unload_program RUNS times with the given arguments; any run that does
# not end with status 0 within its time limit fails the test.  A fault at
# exit shows in a fraction of runs only, so one run proves little; and a
# sanitizer's report from inside the exit can hang on the loader's lock.
#
#   cmake [-DLAUNCHER=...] -DPROGRAM=... -DGRID=... [-DLIBRARY=...] -DRUNS=n
#         -P unload_tests.cmake
foreach(run RANGE 1 ${RUNS})
  execute_process(COMMAND ${LAUNCHER} ${PROGRAM} exit ${GRID} ${LIBRARY} TIMEOUT 20
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "run ${run} of ${RUNS} ended with ${status}:\n${output}")
  endif()
endforeach()
