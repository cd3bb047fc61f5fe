# SPDX-License-Identifier: MIT
# The Debian package, made by `cpack -G DEB` from a build configured for
# /usr without a copy of the grid (preset deb): tolvex_<version>_amd64.deb
# with everything the install holds.  The grid comes from proj-data; the
# Python package is built for the interpreter of that build, Debian's own.
set(CPACK_PACKAGE_NAME tolvex)
set(CPACK_PACKAGE_VENDOR "The Tolvex authors")
set(CPACK_PACKAGE_CONTACT "The Tolvex authors <tolvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "German survey coordinates: Gauss-Krueger/DHDN90, UTM/ETRS89, BeTA2007")
set(CPACK_PACKAGE_DESCRIPTION "\
Transforms survey coordinates used in Germany between Gauss-Krueger on
DHDN90, UTM on ETRS89 and geographic coordinates on either datum, with the
BeTA2007 datum shift.  Holds the shared library libtolvex64 with its header,
CMake and pkg-config files, the command-line tool tolvex for files of
coordinates, the demonstration program tolvexdemo and the Python package
tolvex for numpy, pandas and Dask.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries and programs' own dependencies, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(tolvex_depends proj-data)
if(TARGET tolvex_native)
  # The extension is built for one minor version of the interpreter.
  string(REPLACE "." ";" python_version ${TOLVEX_PYTHON_VERSION})
  list(GET python_version 0 python_major)
  list(GET python_version 1 python_minor)
  math(EXPR python_next_minor "${python_minor} + 1")
  list(APPEND tolvex_depends "python3 (>= ${TOLVEX_PYTHON_VERSION})"
    "python3 (<< ${python_major}.${python_next_minor})" python3-numpy)
  # Byte code that the interpreter wrote beside the package (imports as
  # root) goes with it.
  file(CONFIGURE OUTPUT debian/prerm @ONLY CONTENT [[
#!/bin/sh
set -e
rm -rf "@CMAKE_INSTALL_PREFIX@/@TOLVEX_PYTHON_INSTALL_DIR@/tolvex/__pycache__"
]])
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/prerm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
list(JOIN tolvex_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
