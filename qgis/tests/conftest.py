# SPDX-License-Identifier: MIT
"""The plugin as a user gets it: tolvex_qgis.zip unpacked by QGIS's own
"Install from ZIP" code into a fresh plugin folder of a QGIS profile that
belongs to the test run, GeoPackages written with GDAL, and the built tool
for the GIS path's results.  Nothing here skips: a missing piece (QGIS,
qgis_process.bin, GDAL's Python, the zip, the tool) fails the tests.
"""

import os
import subprocess
import types
import zipfile

import pytest
from osgeo import ogr, osr

ogr.UseExceptions()
osr.UseExceptions()

# QGIS's own Python modules: the plugin installer's unzip() is there.
QGIS_PYTHON = "/usr/share/qgis/python"
SYSTEM_GRID = "/usr/share/proj/BETA2007.gsb"


def _required(variable):
    value = os.environ.get(variable)
    assert value and os.path.isfile(value), f"{variable} must name a file (ctest sets it)"
    return value


@pytest.fixture(scope="session")
def qgis_home(tmp_path_factory):
    """A home of the run's own, with an empty QGIS profile and plugin folder:
    the user's own QGIS settings are never touched."""
    home = tmp_path_factory.mktemp("home")
    runtime = home / "runtime"
    runtime.mkdir(mode=0o700)
    plugins = home / "plugins"
    plugins.mkdir()
    return {
        "HOME": str(home),
        "XDG_DATA_HOME": str(home / "data"),
        "XDG_CONFIG_HOME": str(home / "config"),
        "XDG_CACHE_HOME": str(home / "cache"),
        "XDG_RUNTIME_DIR": str(runtime),
        "QGIS_PLUGINPATH": str(plugins),
        "QT_QPA_PLATFORM": "offscreen",
        "LC_ALL": "C.UTF-8",
    }


@pytest.fixture(scope="session")
def plugin_folder(qgis_home):
    """The folder QGIS_PLUGINPATH names, with tolvex_qgis.zip unpacked in
    it by the function QGIS's "Install from ZIP" calls."""
    source = os.path.join(QGIS_PYTHON, "pyplugin_installer", "unzip.py")
    unzip = types.ModuleType("qgis_plugin_unzip")
    with open(source, encoding="utf-8") as text:
        exec(compile(text.read(), source, "exec"), unzip.__dict__)
    archive = _required("TOLVEX_QGIS_ZIP")
    with zipfile.ZipFile(archive) as opened:
        assert min(n for n in opened.namelist() if n.endswith("metadata.txt")) == \
            "tolvex/metadata.txt", "QGIS names the plugin after the folder of metadata.txt"
    unzip.unzip(archive, qgis_home["QGIS_PLUGINPATH"])
    return qgis_home["QGIS_PLUGINPATH"]


def run_tool(directory, *arguments):
    return subprocess.run([_required("TOLVEX_PROGRAM"), *arguments], cwd=directory,
                          capture_output=True, text=True, check=False)


def write_layer(path, name, epsg, geometry_type, wkts):
    """A layer of GeoPackage ``path`` (made or added to) with the fields
    nummer, name (with umlauts) and wert, and one feature per WKT (None:
    no geometry); FIDs from 1 in order."""
    dataset = (ogr.Open(str(path), 1) if os.path.exists(path)
               else ogr.GetDriverByName("GPKG").CreateDataSource(str(path)))
    crs = None
    if epsg:
        crs = osr.SpatialReference()
        crs.ImportFromEPSG(epsg)
    layer = dataset.CreateLayer(name, crs, geometry_type)
    layer.CreateField(ogr.FieldDefn("nummer", ogr.OFTInteger))
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    layer.CreateField(ogr.FieldDefn("wert", ogr.OFTReal))
    for number, wkt in enumerate(wkts):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("nummer", number)
        feature.SetField("name", f"Flurstück {number} Größe")
        feature.SetField("wert", number / 3)
        if wkt is not None:
            feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(feature)
    dataset = None


def read_layer(path, name=None):
    """(EPSG code of the layer's CRS or None, field names, {fid: (ISO WKB
    little-endian or None, field values)}) of a GeoPackage's layer ``name``
    (default: its only one)."""
    dataset = ogr.Open(str(path))
    layer = dataset.GetLayerByName(name) if name else dataset.GetLayer(0)
    assert layer is not None, f"{path} has no layer {name}"
    crs = layer.GetSpatialRef()
    definition = layer.GetLayerDefn()
    fields = [definition.GetFieldDefn(i).GetName() for i in range(definition.GetFieldCount())]
    features = {}
    for feature in layer:
        geometry = feature.GetGeometryRef()
        wkb = None if geometry is None else bytes(geometry.ExportToIsoWkb(ogr.wkbNDR))
        features[feature.GetFID()] = (wkb, [feature.GetField(i) for i in range(len(fields))])
    code = crs.GetAuthorityCode(None) if crs is not None else None
    return (int(code) if code else None), fields, features
