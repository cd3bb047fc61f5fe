# SPDX-License-Identifier: MIT
# Runs the installed tolvex from an unrelated working directory with the
# grid installed beside it named as the only one it may take.
#   cmake -DTOOL=<installed program> -DWORK_DIR=<scratch directory>
#         [-DLAUNCHER=<emulator>] -P run_installed_cli.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/points.txt" "P1 3544876.512 5712345.120 101.25\n")
get_filename_component(bin "${TOOL}" DIRECTORY)
if(NOT EXISTS "${bin}/BeTA2007.gsb")
  message(FATAL_ERROR "no grid installed beside ${TOOL}")
endif()
execute_process(COMMAND ${LAUNCHER} "${TOOL}" --from gk3 --to utm32 points.txt
  WORKING_DIRECTORY "${WORK_DIR}" TIMEOUT 60
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output STREQUAL "P1 544784.9752 5710499.6458 101.25\n")
  message(FATAL_ERROR "${TOOL}: exit status ${status}, printed:\n${output}${errors}")
endif()
