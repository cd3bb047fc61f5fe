# SPDX-License-Identifier: MIT
"""The plugin from its zip, enabled and run by qgis_process as a user runs
it, against the tool's GIS path on the same GeoPackage: the same geometries
to the bit, the same attributes, the target's CRS, failed features kept
with an empty geometry and named in the log."""

import os
import subprocess

import pytest
from osgeo import ogr

from conftest import SYSTEM_GRID, read_layer, run_tool, write_layer

QGIS_PROCESS = "qgis_process.bin"  # Debian's qgis_process wrapper cannot run headless

X, Y = 3544876.512, 5712345.12
SOUTH = "3200000 5000000"  # south of BeTA2007


def square(dx=0.0, dy=0.0, size=100.0):
    corners = [(0, 0), (size, 0), (size, size), (0, size), (0, 0)]
    return "(" + ",".join(f"{X + dx + a} {Y + dy + b}" for a, b in corners) + ")"


# Layers of one geometry type each, as QGIS holds them; the second number
# of each entry lists the features (FIDs from 1) that fail.
LAYERS = {
    "punkte": (ogr.wkbPoint25D, [
        f"POINT Z ({X} {Y} 101.25)",
        f"POINT Z ({X + 0.001} {Y - 1234.5678} -3.5)",
        f"POINT Z ({SOUTH} 1)",
        None,
        "POINT Z EMPTY",
        "POINT Z (2500000 5500000 0)",  # strip 2 in a strip-3 layer
    ], {3: 0, 6: 0}),
    "leitungen": (ogr.wkbLineStringM, [
        f"LINESTRING M ({X} {Y} 0,{X + 30} {Y + 40} 50,{X + 60} {Y} 100)",
        f"LINESTRING M ({X} {Y} 0,{SOUTH} 1,{X} {Y + 1} 2)",
        "LINESTRING M EMPTY",
        None,
    ], {2: 1}),
    "flurstuecke": (ogr.wkbMultiPolygon, [
        f"MULTIPOLYGON (({square()},{square(10, 10, 20)}),({square(500)}))",
        f"MULTIPOLYGON (({square()}),(({SOUTH},3200100 5000000,3200100 5000100,{SOUTH})))",
        "MULTIPOLYGON EMPTY",
    ], {2: 5}),
    "boegen": (ogr.wkbMultiSurface, [
        f"MULTISURFACE (({square()}),CURVEPOLYGON (CIRCULARSTRING ({X} {Y},{X + 1} {Y + 1},"
        f"{X + 2} {Y},{X + 1} {Y - 1},{X} {Y})))",
        f"MULTISURFACE (CURVEPOLYGON (COMPOUNDCURVE (CIRCULARSTRING ({X} {Y},{X + 50} {Y + 50},"
        f"{X + 100} {Y}),({X + 100} {Y},{X} {Y}))))",
    ], {}),
}
# (layer, target, UI language): every layer to UTM, one also to degrees,
# longitude first, with the log in German.
RUNS = [(name, "utm32", "C.UTF-8") for name in LAYERS] + [("flurstuecke", "etrs89",
                                                            "de_DE.UTF-8")]
TARGET_CRS = {"utm32": 25832, "etrs89": 4258}


def qgis_process(environment, *arguments, language="C.UTF-8"):
    return subprocess.Popen([QGIS_PROCESS, *arguments], env={**environment, "LC_ALL": language},
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


@pytest.fixture(scope="module")
def qgis(qgis_home, plugin_folder):
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith(("TOLVEX_", "PYTHON"))}
    environment.update(qgis_home)
    enabled = qgis_process(environment, "plugins", "enable", "tolvex")
    out, err = enabled.communicate()
    assert enabled.returncode == 0, err
    assert "* tolvex" in out, out
    return environment


@pytest.fixture(scope="module")
def converted(tmp_path_factory, qgis):
    """Each run's (plugin output, tool output, qgis_process's log)."""
    directory = tmp_path_factory.mktemp("converted")
    for name, (kind, wkts, _) in LAYERS.items():
        write_layer(directory / "in.gpkg", name, 31467, kind, wkts)
    # qgis_process starts slowly: the runs go together.
    started = {}
    for name, target, language in RUNS:
        output = directory / f"plugin_{name}_{target}.gpkg"
        started[name, target] = (output, qgis_process(
            qgis, "run", "tolvex:convertlayer", "--", f"INPUT={directory / 'in.gpkg'}|layername={name}",
            f"TARGET={target}", f"OUTPUT={output}", language=language))
    tools = {}
    for target in TARGET_CRS:
        run = run_tool(directory, "-t", target, "in.gpkg", "-o", f"tool_{target}.gpkg")
        assert run.returncode == 1 and "features not transformed" in run.stderr, run.stderr
        tools[target] = directory / f"tool_{target}.gpkg"
    results = {}
    for (name, target), (output, process) in started.items():
        out, err = process.communicate()
        assert process.returncode == 0, err
        results[name, target] = (output, tools[target], out + err)
    return results


@pytest.mark.parametrize("name, target, language", RUNS)
def test_geometries_and_attributes_are_the_tools(converted, name, target, language):
    plugin_output, tool_output, _ = converted[name, target]
    plugin_crs, plugin_fields, plugin = read_layer(plugin_output)
    tool_crs, tool_fields, tool = read_layer(tool_output, name)
    assert plugin_crs == tool_crs == TARGET_CRS[target]
    assert plugin_fields == tool_fields
    assert plugin.keys() == tool.keys()
    failing = LAYERS[name][2]
    given = read_layer(tool_output.parent / "in.gpkg", name)[2]
    for fid, (tool_wkb, tool_values) in tool.items():
        plugin_wkb, plugin_values = plugin[fid]
        assert plugin_values == tool_values, fid
        if tool_wkb is None:
            # QGIS 3.22's GeoPackage writer stores a feature without
            # geometry as an empty one, its own algorithms' too.
            assert plugin_wkb is None or ogr.CreateGeometryFromWkb(plugin_wkb).IsEmpty(), fid
            continue
        assert plugin_wkb == tool_wkb, f"{name} feature {fid}"
        empty = ogr.CreateGeometryFromWkb(plugin_wkb).IsEmpty()
        assert empty == (fid in failing or ogr.CreateGeometryFromWkb(given[fid][0]).IsEmpty()), fid


@pytest.mark.parametrize("name, target, language", RUNS)
def test_failed_features_are_named_in_the_log(converted, name, target, language):
    log = converted[name, target][2]
    failing = LAYERS[name][2]
    for fid, point in failing.items():
        if language.startswith("de"):
            assert (f"Objekt {fid} kann nicht umgerechnet werden: Punkt {point}: Koordinate "
                    "außerhalb des Bereichs der NTv2 Gitterdatei (Fehler 24)") in log, log
        else:
            assert (f"feature {fid} cannot be transformed: point {point}: coordinate outside "
                    "the NTv2 grid (error 24); written with an empty geometry") in log, log
    total = len(LAYERS[name][1])
    if not failing:
        assert "not transformed" not in log, log
    elif language.startswith("de"):
        assert f"{len(failing)} von {total} Objekten nicht umgerechnet" in log, log
    else:
        assert f"{len(failing)} of {total} features not transformed" in log, log
    assert f"FAILED:\t{len(failing)}" in log, log


def test_the_bundled_package_finds_its_own_grid(converted, plugin_folder):
    log = converted["punkte", "utm32"][2]
    bundled = os.path.join(plugin_folder, "tolvex", "package", "BeTA2007.gsb")
    assert f"grid 1: {bundled}\n" in log, log
    with open(bundled, "rb") as copy, open(SYSTEM_GRID, "rb") as system:
        assert copy.read() == system.read()


def test_names_and_help_follow_the_language_of_qgis(qgis):
    listed = qgis_process(qgis, "list")
    german = qgis_process(qgis, "help", "tolvex:convertlayer", language="de_DE.UTF-8")
    listed_out, listed_err = listed.communicate()
    german_out, german_err = german.communicate()
    assert listed.returncode == 0 and german.returncode == 0, listed_err + german_err
    assert "tolvex:convertlayer\tConvert layer (BeTA2007)" in listed_out, listed_out
    assert "Layer umrechnen (BeTA2007) (tolvex:convertlayer)" in german_out, german_out
    assert "Rechnet die Geometrien eines Vektorlayers" in german_out, german_out
    assert "TARGET: Zielsystem" in german_out, german_out
