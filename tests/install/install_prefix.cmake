# SPDX-License-Identifier: MIT
# Installs the build tree BUILD_DIR into a fresh PREFIX and checks the
# library's file and its two links there.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=<relative libdir>
#         -DREAL_NAME=... -DSONAME=... -DLINKER_NAME=... -P install_prefix.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()

# A program records the SONAME and the linker finds the linker name: both
# must be links, in a chain ending at the real file.
set(libdir "${PREFIX}/${LIBDIR}")
set(links "${LINKER_NAME}" "${SONAME}")
set(targets "${SONAME}" "${REAL_NAME}")
foreach(link target IN ZIP_LISTS links targets)
  set(link_path "${libdir}/${link}")
  if(NOT IS_SYMLINK "${link_path}")
    message(FATAL_ERROR "not a symbolic link: ${link_path}")
  endif()
  file(READ_SYMLINK "${link_path}" points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "${link_path} points to ${points_to}, not ${target}")
  endif()
endforeach()
if(IS_SYMLINK "${libdir}/${REAL_NAME}" OR NOT EXISTS "${libdir}/${REAL_NAME}")
  message(FATAL_ERROR "the library itself is missing: ${libdir}/${REAL_NAME}")
endif()
