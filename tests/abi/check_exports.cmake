# SPDX-License-Identifier: MIT
# Fails unless the shared library LIBRARY defines exactly the seven exports
# in its dynamic symbol table: hidden visibility alone still leaks template
# instantiations of the C++ runtime.
#   cmake -DLIBRARY=<path> -DNM=<nm> -P check_exports.cmake
set(expected coordtransbeta getauthor getdllversion geterrorcode setmultithreading
    setntvbinaryfile setstaticuse)

if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "library not found: ${LIBRARY}")
endif()
execute_process(COMMAND "${NM}" -D --defined-only --format=posix "${LIBRARY}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) ([A-Za-z]) ")
    set(name "${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_2 STREQUAL "A")  # the version node, not a symbol
      continue()
    endif()
    string(REGEX REPLACE "@.*$" "" name "${name}")
    list(APPEND exported "${name}")
  endif()
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports differ.\n  expected: ${expected}\n  found:    ${exported}")
endif()
message(STATUS "exactly the seven exports: ${exported}")
