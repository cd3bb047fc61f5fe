# SPDX-License-Identifier: MIT
# Runs a program and fails unless it exits with 0 and prints exactly the
# contents of EXPECTED on standard output.  With -DTEXT_MODE_LINE_ENDS=ON
# (a Windows program writing text) each CR LF counts as one LF.
#   cmake -DEXPECTED=<file> [-DTEXT_MODE_LINE_ENDS=ON] -P expect_output.cmake -- <program> [args...]
set(command "")
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()
execute_process(COMMAND ${command} RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(TEXT_MODE_LINE_ENDS)
  string(REPLACE "\r\n" "\n" output "${output}")
endif()
file(READ "${EXPECTED}" expected)
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "${command}\nexit status: ${status}\n"
    "printed:\n${output}${errors}\nexpected:\n${expected}")
endif()
