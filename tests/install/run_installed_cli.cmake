# SPDX-License-Identifier: MIT
# Runs the installed tolvex from an unrelated working directory with the
# grid installed beside it named as the only one it may take; with GIS=1,
# on a GeoJSON file too, through its GIS module installed in the prefix.
#   cmake -DTOOL=<installed program> -DWORK_DIR=<scratch directory>
#         [-DLAUNCHER=<emulator>] [-DGIS=1] -P run_installed_cli.cmake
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

if(GIS)
  file(WRITE "${WORK_DIR}/points.geojson" [=[{"type": "FeatureCollection",
"crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::31467"}},
"features": [{"type": "Feature", "properties": {"name": "P1"},
"geometry": {"type": "Point", "coordinates": [3544876.512, 5712345.12]}}]}]=])
  execute_process(COMMAND ${LAUNCHER} "${TOOL}" --to utm32 points.geojson -o points_utm.geojson
    WORKING_DIRECTORY "${WORK_DIR}" TIMEOUT 60
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  file(READ "${WORK_DIR}/points_utm.geojson" converted)
  if(NOT status EQUAL 0 OR NOT converted MATCHES "544784\\.9751[0-9]*, 5710499\\.6458")
    message(FATAL_ERROR "${TOOL} on GeoJSON: exit status ${status}, printed:\n${output}${errors}"
      "wrote:\n${converted}")
  endif()
endif()
