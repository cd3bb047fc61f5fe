# SPDX-License-Identifier: MIT
# Fails unless the Windows program or DLL FILE, read from its PE tables with
# OBJDUMP (the MinGW objdump of its width):
#   - is built for BITS-bit Windows;
#   - imports from system DLLs only, plus the DLLs named in OWN_DLLS (a
#     libstdc++, libgcc or winpthread DLL would have to lie beside it);
#   - when EXPORTS is given, exports exactly those names, undecorated;
#   - when IMPORTS_FROM is given (a DLL name), imports exactly the names in
#     IMPORTS from it: a stdcall caller's decorated references must have
#     become the DLL's plain names.
#   cmake -DFILE=<path> -DOBJDUMP=<objdump> -DBITS=<32|64> [-DOWN_DLLS=a.dll;...]
#         [-DEXPORTS=name;...] [-DIMPORTS_FROM=X.dll -DIMPORTS=name;...] -P check_pe_tables.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${FILE}")
  message(FATAL_ERROR "not found: ${FILE}")
endif()
execute_process(COMMAND "${OBJDUMP}" -p "${FILE}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${FILE}")
endif()

set(format_32 pei-i386)
set(format_64 pei-x86-64)
if(NOT listing MATCHES "file format ${format_${BITS}}\n")
  message(FATAL_ERROR "${FILE} is not ${format_${BITS}}")
endif()

# The DLLs that come with every Windows: the kernel, the C runtime and the
# API sets that forward to them.
set(system_dlls kernel32.dll msvcrt.dll ntdll.dll user32.dll advapi32.dll ucrtbase.dll)
string(TOLOWER "${OWN_DLLS}" own_dlls)

string(REPLACE "\n" ";" lines "${listing}")
set(section "")
set(dll "")
set(exported "")
set(imported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^The Import Tables")
    set(section imports)
  elseif(line MATCHES "^The Export Tables")
    set(section exports)
  elseif(line MATCHES "^(The |PE File Base Relocations)")
    set(section "")
  elseif(section STREQUAL "imports" AND line MATCHES "DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    if(NOT dll IN_LIST system_dlls AND NOT dll IN_LIST own_dlls
       AND NOT dll MATCHES "^api-ms-win-")
      message(FATAL_ERROR "${FILE} imports ${CMAKE_MATCH_1}, which is no system DLL")
    endif()
  elseif(section STREQUAL "imports" AND line MATCHES "^\t[0-9a-f]+[ \t]+[0-9]+ +([^ ]+)$")
    string(TOLOWER "${IMPORTS_FROM}" wanted)
    if(dll STREQUAL wanted)
      list(APPEND imported "${CMAKE_MATCH_1}")
    endif()
  elseif(section STREQUAL "exports" AND line MATCHES "^\t\\[ *[0-9]+\\] ([^ ]+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()

function(expect_names what found expected)
  list(SORT found)
  list(SORT expected)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${what} of ${FILE} differ.\n  expected: ${expected}\n  found:    ${found}")
  endif()
  message(STATUS "${what}: ${found}")
endfunction()

if(DEFINED EXPORTS)
  expect_names(exports "${exported}" "${EXPORTS}")
endif()
if(DEFINED IMPORTS_FROM)
  expect_names("imports from ${IMPORTS_FROM}" "${imported}" "${IMPORTS}")
endif()
