# SPDX-License-Identifier: MIT
"""Heights: Transformer(..., geoid=PATH) and transform(x, y, z), against
pyproj's vgridshift on the same synthetic quasigeoid; the compatibility of
the third positional argument; the quasigeoid's lookup; Dask."""

import math
import os
import pickle
import struct

import numpy as np
import pyproj
import pytest

import tolvex
from conftest import same_bits

WEST, SOUTH, LON_STEP, LAT_STEP, COLUMNS, ROWS = 5.5, 47.0, 0.25, 1.0 / 6.0, 41, 52


def anomaly(lon, lat):
    return 43.0 + 1.2 * (lon - 10.0) - 0.8 * (lat - 51.0) + 0.9 * math.sin(0.7 * lon) * math.cos(0.5 * lat)


def write_gtx(path):
    """A quasigeoid over Germany as GTX: big-endian header, rows from the south."""
    values = [anomaly(WEST + c * LON_STEP, SOUTH + r * LAT_STEP)
              for r in range(ROWS) for c in range(COLUMNS)]
    with open(path, "wb") as out:
        out.write(struct.pack(">4d2i", SOUTH, WEST, LAT_STEP, LON_STEP, ROWS, COLUMNS))
        out.write(struct.pack(f">{len(values)}f", *values))


@pytest.fixture
def geoid(tmp_path, monkeypatch):
    monkeypatch.delenv("TOLVEX_GEOID", raising=False)
    monkeypatch.setenv("TOLVEX_GRID_PATH", str(tmp_path / "nothing"))
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.delenv("XDG_DATA_HOME", raising=False)
    monkeypatch.chdir(tmp_path)
    path = str(tmp_path / "quasigeoid.gtx")
    write_gtx(path)
    return path


def points(count=2000, seed=3):
    draw = np.random.default_rng(seed)
    return draw.uniform(5.6, 15.4, count), draw.uniform(47.1, 55.4, count), draw.uniform(-20, 2500, count)


def test_three_arrays_agree_with_vgridshift_and_keep_the_plan_bits(geoid):
    lon, lat, h = points()
    heights = tolvex.Transformer("etrs89+h", "utm32+dhhn2016", geoid=geoid)
    e, n, big_h = heights.transform(lon, lat, h)
    e2, n2 = tolvex.Transformer("etrs89", "utm32").transform(lon, lat)
    assert same_bits(e, e2) and same_bits(n, n2)
    vgridshift = pyproj.Transformer.from_pipeline(
        f"+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad "
        f"+step +inv +proj=vgridshift +grids={geoid} +multiplier=1")
    _, _, expected = vgridshift.transform(lon, lat, h)
    assert np.max(np.abs(big_h - expected)) < 1e-4
    # And back, with the same plan bits as the 2D inverse.
    lon_back, lat_back, h_back = tolvex.Transformer(
        "EPSG:25832+7837", "EPSG:4937", geoid=geoid).transform(e, n, big_h)
    lon2, lat2 = tolvex.Transformer("utm32", "etrs89").transform(e, n)
    assert same_bits(lon_back, lon2) and same_bits(lat_back, lat2)
    assert np.max(np.abs(h_back - h)) < 1e-6


def test_points_outside_fail_whole_and_scalars_take_the_point_path(geoid):
    t = tolvex.Transformer("etrs89+h", "etrs89+dhhn2016", geoid=geoid)
    x, y, z, status = t.transform([9.0, 20.0], [50.0, 50.0], [100.0, 100.0], return_status=True)
    assert np.isnan([x[1], y[1], z[1]]).all() and list(status) == [0, 24]
    with pytest.raises(tolvex.TransformError) as raised:
        t.transform([9.0, 20.0], [50.0, 50.0], [100.0, 100.0], errors="raise")
    assert raised.value.index == 1
    one = t.transform(9.0, 50.0, 100.0)
    assert len(one) == 3 and isinstance(one[2], np.float64)
    assert one[2] == pytest.approx(100.0 - anomaly(9.0, 50.0), abs=0.01)
    assert same_bits(np.array(one), np.array(t.transform(np.array([9.0]), np.array([50.0]),
                                                         np.array([100.0])))[:, 0])


def test_a_string_in_third_place_is_still_errors(geoid):
    t = tolvex.Transformer("etrs89", "utm32")
    with pytest.raises(tolvex.TransformError):
        t.transform([9.0, 95.0], [50.0, 95.0], "raise")
    x, y, status = t.transform([9.0], [50.0], "nan", True)
    assert list(status) == [0]
    with pytest.raises(TypeError):
        t.transform([9.0], [50.0], [1.0], True)
    # Without height parts the heights come back as they went in.
    _, _, z = t.transform([9.0], [50.0], [123.25])
    assert list(z) == [123.25]


def test_the_quasigeoid_is_looked_up_and_its_absence_says_where_to_get_it(geoid, monkeypatch, tmp_path):
    with pytest.raises(tolvex.QuasigeoidNotFoundError) as missing:
        tolvex.Transformer("etrs89+h", "utm32+dhhn2016")
    for words in ("BKG", "CC BY 4.0", "de_bkg_gcg2016.tif"):
        assert words in str(missing.value)
    monkeypatch.setenv("TOLVEX_GEOID", geoid)
    assert tolvex.Transformer("etrs89+h", "utm32+dhhn2016").geoid == geoid
    monkeypatch.delenv("TOLVEX_GEOID")
    folder = tmp_path / "grids"
    folder.mkdir()
    write_gtx(str(folder / "GCG2016.gtx"))
    monkeypatch.setenv("TOLVEX_GRID_PATH", str(folder))
    found = tolvex.Transformer("etrs89+h", "utm32+dhhn2016")
    assert found.geoid == str(folder / "GCG2016.gtx")
    copy = pickle.loads(pickle.dumps(tolvex.Transformer("etrs89+h", "utm32+dhhn2016", geoid=geoid)))
    assert copy.geoid == geoid
    (tmp_path / "bad.gtx").write_bytes(b"\x01" * 30)
    with pytest.raises(tolvex.GridError, match="GTX"):
        tolvex.Transformer("etrs89+h", "utm32+dhhn2016", geoid="bad.gtx")


def test_geometries_convert_z_as_the_arrays_do_and_2d_ones_fail(geoid):
    lon, lat, h = points(40, seed=5)
    line = struct.pack("<BII", 1, 1002, len(lon)) + b"".join(
        struct.pack("<3d", *p) for p in zip(lon, lat, h))
    flat = struct.pack("<BI2d", 1, 1, 9.0, 50.0)
    heights = tolvex.Transformer("etrs89+h", "utm32+dhhn2016", geoid=geoid)
    out = heights.transform_wkb([line])
    got = np.array(struct.unpack(f"<{3 * len(lon)}d", out[0][9:])).reshape(-1, 3)
    e, n, big_h = heights.transform(lon, lat, h)
    assert same_bits(got[:, 0], e) and same_bits(got[:, 1], n) and same_bits(got[:, 2], big_h)
    # A geometry without Z has no height to convert: never plan only.
    with pytest.raises(tolvex.GeometryError, match="no Z"):
        heights.transform_wkb([line, flat])
    # Outside the quasigeoid: the geometry fails naming its point.
    outside = struct.pack("<BI3d", 1, 1001, 20.0, 51.0, 100.0)
    _, status, point = heights.transform_wkb([outside], errors="empty", return_status=True)
    assert status[0] == 24 and point[0] == 0
    # Heights copied as before where no height part asks otherwise.
    point_z = struct.pack("<BI3d", 1, 1001, 9.0, 50.0, 100.0)
    out = tolvex.Transformer("etrs89", "utm32").transform_wkb([point_z])
    assert struct.unpack("<BI3d", out[0])[4] == 100.0


def test_geopandas_to_crs_converts_z_into_the_compound_crs(geoid):
    import geopandas
    import tolvex.geopandas  # noqa: F401

    def coordinates(series):
        return np.array([(g.x, g.y, g.z) for g in series])

    lon, lat, h = points(30, seed=8)
    frame = geopandas.GeoDataFrame(
        {"name": [f"P{i}" for i in range(len(lon))]},
        geometry=geopandas.points_from_xy(lon, lat, h), crs="EPSG:4937")
    out = frame.tolvex.to_crs("EPSG:25832+7837", geoid=geoid)
    assert out.crs == pyproj.CRS("EPSG:25832+7837")
    e, n, big_h = tolvex.Transformer("etrs89+h", "utm32+dhhn2016", geoid=geoid).transform(lon, lat, h)
    coords = coordinates(out.geometry)
    assert same_bits(coords[:, 0], e) and same_bits(coords[:, 1], n)
    assert same_bits(coords[:, 2], big_h)
    # And back, the source named where the CRS is a compound one.
    back = out.tolvex.to_crs(pyproj.CRS("EPSG:4937"), geoid=geoid)
    assert back.crs == pyproj.CRS("EPSG:4937")
    assert np.allclose(coordinates(back.geometry)[:, 2], h,
                       atol=1e-9)
    flat = geopandas.GeoSeries(geopandas.points_from_xy(lon, lat), crs="EPSG:4258")
    with pytest.raises(tolvex.GeometryError, match="no Z"):
        flat.tolvex.to_crs("EPSG:25832+7837", source="etrs89+h", geoid=geoid)


@pytest.mark.parametrize("source, target, words", [
    ("gk3+h", "utm32+dhhn2016", "DHHN92"),
    ("EPSG:31467+7837", "utm32", "DHHN92"),
    ("etrs89+h", "utm32", "both systems need a height part"),
    ("etrs89", "utm32+dhhn2016", "both systems need a height part"),
])
def test_heights_no_model_converts_are_refused(geoid, source, target, words):
    with pytest.raises(ValueError, match=words):
        tolvex.Transformer(source, target, geoid=geoid)


def test_dask_converts_heights_block_by_block(geoid):
    import dask.array as da
    import dask.dataframe as dd
    import pandas as pd

    import tolvex.dask

    lon, lat, h = points(3000)
    expected = tolvex.Transformer("etrs89+h", "utm32+dhhn2016", geoid=geoid).transform(lon, lat, h)
    arrays = tolvex.dask.transform_array(da.from_array(lon, chunks=700), da.from_array(lat, chunks=700),
                                         "etrs89+h", "utm32+dhhn2016", z=da.from_array(h, chunks=700),
                                         geoid=geoid)
    assert len(arrays) == 3
    for got, want in zip(da.compute(*arrays, scheduler="synchronous"), expected):
        assert same_bits(got, want)
    frame = dd.from_pandas(pd.DataFrame({"x": lon, "y": lat, "h": h}), npartitions=4)
    out = tolvex.dask.transform_dataframe(frame, "etrs89+h", "utm32+dhhn2016", z="h",
                                          geoid=geoid).compute(scheduler="synchronous")
    assert same_bits(out["h_utm32_dhhn2016"].to_numpy(), expected[2])
