# SPDX-License-Identifier: MIT
# Runs the installed demonstration program from an unrelated working
# directory up to its grid-file page, then presses Esc.  It must bind the
# installed library (the version line) and find the grid beside itself.
#   cmake -DDEMO=<installed program> -DVERSION_TEXT=<getdllversion text>
#         -DWORK_DIR=<scratch directory> [-DLAUNCHER=<emulator>] -P run_installed_demo.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
# Language "e", two page turns, then Esc as the last byte: an Esc followed
# at once by more input could read as the start of a key sequence.
string(ASCII 27 escape)
file(WRITE "${WORK_DIR}/keys" "e  ${escape}")
execute_process(COMMAND ${LAUNCHER} "${DEMO}" INPUT_FILE "${WORK_DIR}/keys"
  WORKING_DIRECTORY "${WORK_DIR}" TIMEOUT 60
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
foreach(line "Tolvex Version ${VERSION_TEXT}" "File BeTA2007.gsb initialized successfully!")
  string(FIND "${output}" "${line}" at)
  if(at EQUAL -1)
    set(missing "${missing}\n  ${line}")
  endif()
endforeach()
if(NOT status EQUAL 0 OR missing)
  message(FATAL_ERROR "${DEMO}: exit status ${status}, missing lines:${missing}\n"
    "printed:\n${output}${errors}")
endif()
