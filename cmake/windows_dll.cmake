# SPDX-License-Identifier: MIT
# TOLVEX64.dll or TOLVEX32.dll from the target `tolvex` (included from
# lib/CMakeLists.txt, where tolvex_bits is set).
#
# GNU ld ignores a version script for PE: the export list is the .def file.
# In 32 bits __stdcall decorates every name (coordtransbeta@56); --kill-at
# exports them plain, and the import library is made again from the .def
# file with "dlltool -k", because the linker's own would offer only the plain
# names, which a C caller's decorated references do not find.  The same
# import library serves MinGW (libTOLVEXnn.dll.a) and MSVC (TOLVEXnn.lib).
set(tolvex_def ${PROJECT_SOURCE_DIR}/lib/tolvex${tolvex_bits}.def)
target_sources(tolvex PRIVATE ${tolvex_def})
set_target_properties(tolvex PROPERTIES
  PREFIX ""
  OUTPUT_NAME TOLVEX${tolvex_bits}
  LINK_DEPENDS ${tolvex_def})
target_link_options(tolvex PRIVATE -Wl,--no-undefined)
if(tolvex_bits EQUAL 32)
  target_link_options(tolvex PRIVATE -Wl,--kill-at)
  # Run where the library lies: dlltool names the library's inner symbols
  # after the path it is given.
  add_custom_command(TARGET tolvex POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -k -d ${tolvex_def} -D TOLVEX32.dll
            -l $<TARGET_LINKER_FILE_NAME:tolvex>
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:tolvex>
    VERBATIM)
endif()
add_custom_command(TARGET tolvex POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_LINKER_FILE:tolvex>
          $<TARGET_LINKER_FILE_DIR:tolvex>/TOLVEX${tolvex_bits}.lib
  VERBATIM)
