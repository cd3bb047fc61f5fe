# SPDX-License-Identifier: MIT
"""tolvex:convertlayer in a QGIS of the test's own (the plugin imported from
its unpacked zip, as QGIS imports it): which system a layer is in and every
refusal, features without geometry, progress and cancelling per batch, a
chain of grids against the tool's, the texts in German."""

import os
import struct
import sys

import numpy as np
import pytest

from conftest import SYSTEM_GRID, read_layer, run_tool, write_layer

X, Y = 3544876.512, 5712345.12


@pytest.fixture(scope="module")
def qgis(qgis_home, plugin_folder):
    """(QGIS's core module, the plugin's module, the algorithm) in a QGIS
    started here, whose profile is the test's own."""
    os.environ.update(qgis_home)
    from qgis import core

    application = core.QgsApplication([], False)
    application.initQgis()
    sys.path.insert(0, plugin_folder)
    import tolvex as plugin_module

    assert os.path.dirname(plugin_module.__file__) == os.path.join(plugin_folder, "tolvex")
    plugin = plugin_module.classFactory(None)
    plugin.initProcessing()
    algorithm = core.QgsApplication.processingRegistry().algorithmById("tolvex:convertlayer")
    assert algorithm is not None
    yield core, plugin_module, algorithm
    plugin.unload()
    assert core.QgsApplication.processingRegistry().providerById("tolvex") is None
    application.exitQgis()


def memory_layer(core, kind, crs, wkts):
    """A memory layer of geometry type ``kind`` ("PointZ", "LineStringM"
    ...) in ``crs`` ("" for none), a field nummer, a feature per WKT (None:
    no geometry)."""
    layer = core.QgsVectorLayer(f"{kind}?crs=&field=nummer:integer", "eingabe", "memory")
    assert layer.isValid()
    layer.setCrs(core.QgsCoordinateReferenceSystem(crs))
    assert layer.crs().isValid() == bool(crs), crs
    features = []
    for number, wkt in enumerate(wkts):
        feature = core.QgsFeature(layer.fields())
        feature.setAttribute("nummer", number)
        if wkt is not None:
            feature.setGeometry(core.QgsGeometry.fromWkt(wkt))
        features.append(feature)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def recording_feedback(core, cancel_at_progress=False):
    """A QgsProcessingFeedback that keeps what the algorithm says, and
    cancels at the first progress it reports if asked."""
    class Recording(core.QgsProcessingFeedback):
        def __init__(self):
            super().__init__()
            self.errors, self.warnings, self.infos, self.progress = [], [], [], []
            self.progressChanged.connect(self._progressed)

        def _progressed(self, value):
            self.progress.append(value)
            if cancel_at_progress:
                self.cancel()

        def reportError(self, error, fatalError=False):  # noqa: N802, N803 (QGIS's names)
            self.errors.append(error)

        def pushWarning(self, warning):  # noqa: N802
            self.warnings.append(warning)

        def pushInfo(self, info):  # noqa: N802
            self.infos.append(info)

    return Recording()


def run(qgis, parameters, feedback=None, invalid_geometries=None):
    """(results or None, output layer or None, feedback) of one run;
    ``invalid_geometries``: QGIS's check of invalid geometries to set."""
    core, _, algorithm = qgis
    context = core.QgsProcessingContext()
    if invalid_geometries is not None:
        context.setInvalidGeometryCheck(invalid_geometries)
    feedback = feedback or recording_feedback(core)
    parameters = {"OUTPUT": "memory:", **parameters}
    results, ok = algorithm.run(parameters, context, feedback)
    if not ok:
        return None, None, feedback
    # A memory output comes back as the id of a layer the context holds.
    layer = context.takeResultLayer(results["OUTPUT"]) if parameters["OUTPUT"] == "memory:" \
        else None
    return results, layer, feedback


def wkbs(layer):
    return [bytes(f.geometry().asWkb()) if f.hasGeometry() else None for f in layer.getFeatures()]


@pytest.fixture(scope="module")
def package(qgis):
    """The bundled package, as the plugin imports it."""
    return qgis[1].package


# Each case: the layer's CRS ("" for none), SOURCE, TARGET, GRIDS, and the
# start of the refusal the log gets.
REFUSALS = [
    ("EPSG:31467", "", "utm", [],
     "target 'utm' is each point's own zone, and a layer has one CRS: name the zone, utm32 or "
     "utm33"),
    ("EPSG:31467", "", "GK", [],
     "target 'GK' is each point's own strip, and a layer has one CRS: name the strip, gk2, "
     "gk3, gk4 or gk5"),
    ("EPSG:31467", "", "utm34", [], "unknown coordinate system 'utm34'"),
    ("EPSG:25832", "", "EPSG:25832+7837", [], "'EPSG:25832+7837' has a height part: this "
     "algorithm converts plan coordinates and keeps Z as it is"),
    ("EPSG:4258", "etrs89+h", "utm32", [], "'etrs89+h' has a height part"),
    ("EPSG:31467", "gk3+dhhn2016", "utm32", [], "'gk3+dhhn2016' has a height part"),
    ("EPSG:31467", "", " ", [], "name the target system (utm32, gk3, EPSG:25832 ...)"),
    ("", "", "utm32", [], "the layer has no CRS: name its system as the source system"),
    ("EPSG:3857", "", "utm32", [],
     "the layer is in EPSG:3857 (WGS 84 / Pseudo-Mercator), which is not one of the systems "
     "tolvex converts"),
    ("EPSG:31467", "gk4", "utm32", [],
     "source system 'gk4' contradicts the layer's CRS, EPSG:31467 (DHDN / 3-degree "
     "Gauss-Kruger zone 3)"),
    ("EPSG:3857", "gk3", "utm32", [], "source system 'gk3' contradicts the layer's CRS, "
     "EPSG:3857"),
    ("EPSG:25832", "utm", "gk3", [], "source system 'utm' contradicts the layer's CRS, "
     "EPSG:25832"),
    ("EPSG:31467", "", "utm32", ["nicht_da.gsb"], "grid file 'nicht_da.gsb' not found"),
    # Strip 3 with its meridian half a degree off: no EPSG code.
    ("PROJ4:+proj=tmerc +lon_0=9.5 +k=1 +x_0=3500000 +ellps=bessel +units=m +no_defs", "",
     "utm32", [], "the layer's CRS, '+proj=tmerc +lon_0=9.5 +k=1 +x_0=3500000 +ellps=bessel "
     "+units=m +no_defs', is not one tolvex recognises: name its system as the source system"),
]


@pytest.mark.parametrize("crs, source, target, grids, refusal", REFUSALS)
def test_refusals_say_why(qgis, crs, source, target, grids, refusal):
    layer = memory_layer(qgis[0], "Point", crs, [f"POINT ({X} {Y})"])
    results, _, feedback = run(qgis, {"INPUT": layer, "SOURCE": source, "TARGET": target,
                                      "GRIDS": grids})
    assert results is None
    assert any(error.startswith(refusal) for error in feedback.errors), feedback.errors


def test_the_source_from_the_crs_or_as_named(qgis, package):
    """The layer's CRS names the source, a named one agrees with it or
    stands where there is none: gk reads each point's strip from its
    easting under any Gauss-Krueger CRS, where the layer's own strip fails
    the points of the others; WGS84 and ETRS89 degrees are one."""
    core = qgis[0]
    to_gk = package.Transformer("dhdn", "gk")
    strips = [to_gk.transform(longitude, 51.0) for longitude in (6.4, 9.2, 12.1, 14.6)]
    strips = [f"POINT ({x!r} {y!r})" for x, y in strips]
    degrees = ["POINT (9.5 51.2)", "POINT (13.4 52.5)"]
    cases = [  # the layer's CRS, SOURCE, points, failed, converted as
        ("EPSG:31467", "", strips, 3, "gk3"),
        ("EPSG:31467", "gk", strips, 0, "gk"),
        ("EPSG:31468", "gk", strips, 0, "gk"),
        ("", "gk", strips, 0, "gk"),
        ("EPSG:4258", "wgs84", degrees, 0, "wgs84"),
        ("OGC:CRS84", "", degrees, 0, "wgs84"),
    ]
    for crs, source, wkts, failed, converted_as in cases:
        layer = memory_layer(core, "Point", crs, wkts)
        results, output, feedback = run(qgis, {"INPUT": layer, "SOURCE": source,
                                               "TARGET": "utm32"})
        assert results is not None, (crs, source, feedback.errors)
        assert results["FAILED"] == failed, (crs, source, feedback.errors)
        assert output.crs().authid() == "EPSG:25832"
        expected = package.Transformer(converted_as, "utm32").transform_wkb(
            [bytes(core.QgsGeometry.fromWkt(wkt).asWkb()) for wkt in wkts], errors="empty")
        assert wkbs(output) == list(expected), (crs, source)


def test_features_without_geometry_failed_and_empty_ones(qgis, package):
    core = qgis[0]
    wkts = [f"LINESTRING M ({X} {Y} 1,{X + 10} {Y + 10} 2)",
            f"LINESTRING M ({X} {Y} 1,3200000 5000000 2)",
            "LineStringM EMPTY",  # QGIS's spelling: it reads LINESTRING M EMPTY as none
            None]
    layer = memory_layer(core, "LineStringM", "EPSG:31467", wkts)
    results, output, feedback = run(qgis, {"INPUT": layer, "TARGET": "utm32"})
    assert results["FAILED"] == 1
    converted = list(output.getFeatures())
    assert [f["nummer"] for f in converted] == [0, 1, 2, 3]
    expected = package.Transformer("gk3", "utm32").transform_wkb(
        [bytes(core.QgsGeometry.fromWkt(wkts[0]).asWkb())])[0]
    assert bytes(converted[0].geometry().asWkb()) == expected
    assert converted[1].geometry().asWkt() == "LineStringM EMPTY"
    assert converted[2].geometry().asWkt() == "LineStringM EMPTY"
    assert not converted[3].hasGeometry()
    fid = converted[1].id()
    assert feedback.errors == [f"feature {fid} cannot be transformed: point 1: coordinate "
                               "outside the NTv2 grid (error 24); written with an empty geometry"]
    assert feedback.warnings == ["1 of 4 features not transformed (written with an empty "
                                 "geometry)"]
    assert feedback.infos[0] == "gk3 to utm32 (EPSG:25832 (ETRS89 / UTM zone 32N))"


def test_invalid_geometries_are_converted_as_they_are(qgis, package):
    core = qgis[0]
    bowtie = f"POLYGON (({X} {Y},{X + 10} {Y + 10},{X + 10} {Y},{X} {Y + 10},{X} {Y}))"
    layer = memory_layer(core, "Polygon", "EPSG:31467", [bowtie])
    assert not core.QgsGeometry.fromWkt(bowtie).isGeosValid()
    # What a user of the toolbox sets to stop other algorithms at such a one.
    results, output, feedback = run(qgis, {"INPUT": layer, "TARGET": "utm32"},
                                    invalid_geometries=core.QgsFeatureRequest.GeometryAbortOnInvalid)
    assert results is not None, feedback.errors
    assert wkbs(output) == list(package.Transformer("gk3", "utm32").transform_wkb(
        [bytes(core.QgsGeometry.fromWkt(bowtie).asWkb())]))


@pytest.fixture
def small_batches(qgis, monkeypatch):
    monkeypatch.setattr(qgis[1].convert_layer, "BATCH_FEATURES", 4)


def test_progress_per_batch_and_cancel_between_batches(qgis, small_batches):
    core = qgis[0]
    points = [f"POINT ({X + i} {Y})" for i in range(10)]
    results, output, feedback = run(qgis, {"INPUT": memory_layer(core, "Point", "EPSG:31467",
                                                                 points), "TARGET": "utm32"})
    assert output.featureCount() == 10
    assert feedback.progress == [40.0, 80.0, 100.0]
    cancelling = recording_feedback(core, cancel_at_progress=True)
    results, output, feedback = run(qgis, {"INPUT": memory_layer(core, "Point", "EPSG:31467",
                                                                 points), "TARGET": "utm32"},
                                    cancelling)
    # What the first batch wrote stays, as QGIS's own algorithms leave it.
    assert feedback.progress == [40.0]
    assert output.featureCount() == 4


def shifted_copy(path):
    """BeTA2007 with every latitude shift half an arc-second larger: a
    state's grid over the same area, whose points land elsewhere."""
    with open(SYSTEM_GRID, "rb") as file:
        grid = bytearray(file.read())
    record = 16
    header = 11 * record  # the overview, then the one sub-grid's header
    count_at = header + 10 * record
    assert grid[count_at:count_at + 8] == b"GS_COUNT"
    count = struct.unpack_from("<i", grid, count_at + 8)[0]
    nodes = np.frombuffer(grid, "<f4", count * 4, 2 * header).reshape(count, 4).copy()
    nodes[:, 0] += 0.5
    grid[2 * header:2 * header + count * record] = nodes.tobytes()
    with open(path, "wb") as file:
        file.write(grid)


def test_a_chain_of_grids_in_its_order_as_the_tool(qgis, tmp_path):
    shifted_copy(tmp_path / "land.gsb")
    write_layer(tmp_path / "in.gpkg", "punkte", 31467, 1,
                [f"POINT ({X} {Y})", f"POINT ({X - 12345.6} {Y + 65432.1})"])
    chains = {"land_first": ["land.gsb", SYSTEM_GRID], "beta_first": [SYSTEM_GRID, "land.gsb"]}
    outputs = {}
    for label, chain in chains.items():
        tool = run_tool(tmp_path, *[a for g in chain for a in ("--grid", g)], "-t", "utm32",
                        "in.gpkg", "-o", f"tool_{label}.gpkg")
        assert tool.returncode == 0, tool.stderr
        grids = [str(tmp_path / g) if not os.path.isabs(g) else g for g in chain]
        results, _, feedback = run(qgis, {"INPUT": f"{tmp_path / 'in.gpkg'}|layername=punkte",
                                          "TARGET": "utm32", "GRIDS": grids,
                                          "OUTPUT": str(tmp_path / f"plugin_{label}.gpkg")})
        assert results is not None, feedback.errors
        assert feedback.infos[1:] == [f"grid {n}: {g}" for n, g in enumerate(grids, 1)]
        plugin = read_layer(tmp_path / f"plugin_{label}.gpkg")[2]
        assert plugin == read_layer(tmp_path / f"tool_{label}.gpkg")[2]
        outputs[label] = plugin
    assert outputs["land_first"] != outputs["beta_first"]


def test_texts_in_german_where_qgis_speaks_german(qgis):
    core, _, algorithm = qgis
    settings = core.QgsSettings()
    settings.setValue("locale/overrideFlag", True)
    settings.setValue("locale/userLocale", "de_DE")
    try:
        assert algorithm.displayName() == "Layer umrechnen (BeTA2007)"
        assert algorithm.shortHelpString().startswith("Rechnet die Geometrien")
        layer = memory_layer(core, "Point", "EPSG:31467", [f"POINT ({X} {Y})", "POINT (1 2)"])
        results, _, feedback = run(qgis, {"INPUT": layer, "TARGET": "utm32"})
        assert feedback.errors == [
            "Objekt 2 kann nicht umgerechnet werden: Punkt 0: Koordinate außerhalb des "
            "Bereichs der NTv2 Gitterdatei (Fehler 24); mit leerer Geometrie geschrieben"]
        assert feedback.warnings == ["1 von 2 Objekten nicht umgerechnet (mit leerer Geometrie "
                                     "geschrieben)"]
        _, _, feedback = run(qgis, {"INPUT": layer, "TARGET": "utm"})
        assert feedback.errors[-1].startswith("Ziel 'utm' ist die eigene Zone jedes Punktes")
    finally:
        settings.setValue("locale/overrideFlag", False)
    assert algorithm.displayName() == "Convert layer (BeTA2007)"
