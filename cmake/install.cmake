# SPDX-License-Identifier: MIT
# What `cmake --install` puts into a prefix: the library with its SONAME
# links, the public header, a CMake package (find_package(Tolvex) gives
# Tolvex::tolvex), a pkg-config file, the demonstration program with the
# grid beside it, and the command-line tool with its manual page.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(tolvex_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Tolvex)
install(TARGETS tolvex EXPORT TolvexTargets
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tolvex.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # Beside the MinGW import library: the same under its MSVC name, and the
  # export list, from which MSVC's "lib /def:" makes one as well.
  math(EXPR tolvex_install_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  install(FILES $<TARGET_LINKER_FILE_DIR:tolvex>/TOLVEX${tolvex_install_bits}.lib
    ${PROJECT_SOURCE_DIR}/lib/tolvex${tolvex_install_bits}.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(EXPORT TolvexTargets NAMESPACE Tolvex:: DESTINATION ${tolvex_package_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TolvexConfig.cmake.in
  TolvexConfig.cmake INSTALL_DESTINATION ${tolvex_package_dir})
# The version file also refuses a package of the other width.
write_basic_package_version_file(TolvexConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TolvexConfig.cmake
  ${PROJECT_BINARY_DIR}/TolvexConfigVersion.cmake
  DESTINATION ${tolvex_package_dir})

# The .pc file finds the prefix from its own place, so that an install with
# `cmake --install --prefix` elsewhere than the configured prefix still works.
get_target_property(tolvex_library_name tolvex OUTPUT_NAME)
file(RELATIVE_PATH tolvex_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" tolvex_pc_to_prefix "${tolvex_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvex.pc.in tolvex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tolvex.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The demonstration program looks for its grid only beside itself: with a
# copy of the grid it lives in bin/; without one (a system package, which
# takes the grid from proj-data) in a folder of its own under libexec/,
# beside a link to the system's grid, and bin/ holds a link to it.  Its
# RPATH is final when linked and works in both trees (../lib from demo/ in
# the build tree): neither a relink, which `cmake --install` cannot do, nor
# an RPATH rewritten in place, whose padding would add an empty entry that
# searches the working directory.
if(TARGET tolvexdemo)
  if(TOLVEX_INSTALL_GRID OR WIN32)
    set(tolvex_demo_dir ${CMAKE_INSTALL_BINDIR})
  else()
    set(tolvex_demo_dir ${CMAKE_INSTALL_LIBEXECDIR}/tolvex)
  endif()
  file(RELATIVE_PATH tolvex_demo_to_lib /${tolvex_demo_dir} /${CMAKE_INSTALL_LIBDIR})
  set(tolvex_demo_rpath "$ORIGIN" "$ORIGIN/${tolvex_demo_to_lib}" "$ORIGIN/../lib")
  list(REMOVE_DUPLICATES tolvex_demo_rpath)
  set_target_properties(tolvexdemo PROPERTIES
    INSTALL_RPATH "${tolvex_demo_rpath}"
    BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS tolvexdemo DESTINATION ${tolvex_demo_dir})
  if(TOLVEX_INSTALL_GRID OR WIN32)
    install(FILES ${TOLVEX_DEMO_GRID} DESTINATION ${tolvex_demo_dir} RENAME BeTA2007.gsb)
  else()
    # The links are made here and installed as links.
    set(tolvex_links ${PROJECT_BINARY_DIR}/install-links)
    file(MAKE_DIRECTORY ${tolvex_links})
    file(CREATE_LINK ${TOLVEX_DEMO_GRID} ${tolvex_links}/BeTA2007.gsb SYMBOLIC)
    file(RELATIVE_PATH tolvex_demo_from_bin /${CMAKE_INSTALL_BINDIR}
      /${tolvex_demo_dir}/tolvexdemo)
    file(CREATE_LINK ${tolvex_demo_from_bin} ${tolvex_links}/tolvexdemo SYMBOLIC)
    install(FILES ${tolvex_links}/BeTA2007.gsb DESTINATION ${tolvex_demo_dir})
    install(FILES ${tolvex_links}/tolvexdemo DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endif()

# The command-line tool carries the engine inside (static objects), so it
# needs no RPATH; it finds the grid installed beside it above, or the
# system's.
if(TARGET tolvex_program)
  install(TARGETS tolvex_program)
  if(NOT WIN32)
    configure_file(${PROJECT_SOURCE_DIR}/cli/tolvex.1.in tolvex.1 @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/tolvex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvex)
  # The README links into these pages: they travel with it.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvex)
endif()
# Its GIS path, which it loads from here when it meets a GIS file.
if(TARGET tolvex_gis_module)
  install(TARGETS tolvex_gis_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tolvex)
endif()
