# SPDX-License-Identifier: MIT
"""The Dask helpers on a LocalCluster of two worker processes give the
single-process results bit for bit."""

import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest
from distributed import Client, LocalCluster

import tolvex
import tolvex.dask
from conftest import (OUTSIDE_GK3, SYSTEM_GRID, gk3_points, points_in_ntv2_grid, same_bits,
                      write_ntv2_grid)


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def points():
    x, y = gk3_points(200_000, seed=11, outside_share=0.05)
    x[17] = np.nan
    return pd.DataFrame({"rechts": x, "hoch": y, "nr": np.arange(x.size)},
                        index=pd.RangeIndex(1000, 1000 + x.size))


def test_dataframe_on_two_worker_processes_equals_one_process(client, points, gk3_to_utm32):
    ddf = dd.from_pandas(points, npartitions=10)
    result = tolvex.dask.transform_dataframe(ddf, "EPSG:31467", "EPSG:25832",
                                             x="rechts", y="hoch", status="status")
    assert list(result.columns) == ["rechts", "hoch", "nr", "rechts_utm32", "hoch_utm32",
                                    "status"]
    assert result.dtypes["rechts_utm32"] == np.float64
    assert result.dtypes["status"] == np.uint16
    computed = result.compute()

    x2, y2, status = gk3_to_utm32.transform(points["rechts"], points["hoch"],
                                            return_status=True)
    assert computed.index.equals(points.index)
    assert same_bits(computed["rechts_utm32"].to_numpy(), x2)
    assert same_bits(computed["hoch_utm32"].to_numpy(), y2)
    assert np.array_equal(computed["status"].to_numpy(), status)
    assert (status != 0).sum() > 1000
    assert computed.dtypes.equals(result.dtypes)

    # Both workers took part, in processes of their own, each with the grid
    # loaded once.
    workers = client.run(lambda: (__import__("os").getpid(),
                                  len(__import__("tolvex")._grid_cache)))
    assert len({pid for pid, _ in workers.values()}) == 2
    assert all(grids == 1 for _, grids in workers.values())


def test_german_csv_files_read_on_the_workers(client, tmp_path, gk3_to_utm32):
    x, y = gk3_points(20_000, seed=8, outside_share=0.02)
    frame = pd.DataFrame({"Rechts": x, "Hoch": y})
    for part in range(10):
        frame.iloc[part * 2000:(part + 1) * 2000].to_csv(
            tmp_path / f"punkte-{part}.csv", sep=";", decimal=",", index=False)
    pattern = str(tmp_path / "punkte-*.csv")

    ddf = dd.read_csv(pattern, sep=";", decimal=",")
    assert ddf.npartitions == 10
    result = tolvex.dask.transform_dataframe(ddf, "gk3", "utm32", x="Rechts", y="Hoch",
                                             x_out="Ost", y_out="Nord").compute()

    # The same files read and transformed in this process alone.
    local = pd.concat(pd.read_csv(tmp_path / f"punkte-{part}.csv", sep=";", decimal=",")
                      for part in range(10))
    east, north = gk3_to_utm32.transform(local["Rechts"], local["Hoch"])
    assert same_bits(result["Rechts"].to_numpy(), local["Rechts"].to_numpy())
    assert same_bits(result["Ost"].to_numpy(), east)
    assert same_bits(result["Nord"].to_numpy(), north)


def test_dataframe_raise_names_the_row(client):
    x, y = gk3_points(1000, seed=2)
    x[617] = np.nan
    frame = pd.DataFrame({"x": x, "y": y}, index=pd.RangeIndex(5000, 6000))
    ddf = dd.from_pandas(frame, npartitions=4)
    with pytest.raises(tolvex.TransformError) as caught:
        tolvex.dask.transform_dataframe(ddf, "gk3", "utm32", x_out="e", y_out="n",
                                        errors="raise").compute()
    assert (caught.value.index, caught.value.code) == (5617, 6)


def test_arrays_with_unlike_chunks_equal_one_process(client, gk3_to_utm32):
    x, y = gk3_points(60_000, seed=5, outside_share=0.05)
    x, y = x.reshape(300, 200), y.reshape(300, 200)
    dx = da.from_array(x, chunks=(70, 90))
    dy = da.from_array(y, chunks=(100, 200))
    x2, y2, status = tolvex.dask.transform_array(dx, dy, "gk3", "utm32", return_status=True)
    assert x2.chunks == dx.chunks and status.dtype == np.uint16
    x2, y2, status = da.compute(x2, y2, status)
    expected = gk3_to_utm32.transform(x, y, return_status=True)
    assert same_bits(x2, expected[0]) and same_bits(y2, expected[1])
    assert np.array_equal(status, expected[2])

    with pytest.raises(ValueError, match="shape"):
        tolvex.dask.transform_array(dx, dy[:10], "gk3", "utm32")


def test_arrays_raise_mode_reaches_the_client(client):
    dx = da.from_array(np.array([3500000.0, OUTSIDE_GK3[0]]), chunks=1)
    dy = da.from_array(np.array([5500000.0, OUTSIDE_GK3[1]]), chunks=1)
    x2, _ = tolvex.dask.transform_array(dx, dy, "gk3", "utm32", errors="raise")
    with pytest.raises(tolvex.TransformError, match="outside the NTv2 grid"):
        x2.compute()


def test_arrays_of_unknown_chunk_sizes_say_how_to_know_them(client, gk3_to_utm32):
    # A boolean selection leaves the chunk sizes unknown (NaN): the message
    # was "x and y differ in shape: (nan,) and (nan,)".
    x, y = gk3_points(1_000, seed=9)
    dx, dy = da.from_array(x, chunks=300), da.from_array(y, chunks=300)
    keep = dx > 3500000.0
    for label, (a, b) in (("x", (dx[keep], dy[keep])), ("y", (dx, dy[keep]))):
        with pytest.raises(ValueError, match=rf"^{label} has unknown chunk sizes.*"
                                             r"compute_chunk_sizes\(\)"):
            tolvex.dask.transform_array(a, b, "gk3", "utm32")

    # Once known, the same selection goes through.
    x2, y2 = tolvex.dask.transform_array(dx[keep].compute_chunk_sizes(),
                                         dy[keep].compute_chunk_sizes(), "gk3", "utm32")
    expected = gk3_to_utm32.transform(x[x > 3500000.0], y[x > 3500000.0])
    assert same_bits(x2.compute(), expected[0]) and same_bits(y2.compute(), expected[1])


def test_chains_of_grids_on_the_workers_check_each_grid(client, tmp_path):
    state = tmp_path / "state-dask.gsb"
    write_ntv2_grid(state, 60, 80)
    inside = points_in_ntv2_grid(60, 80, 3000)
    frame = pd.DataFrame({"x": np.concatenate([inside[0], np.full(1000, 10.0)]),
                          "y": np.concatenate([inside[1], np.linspace(48.0, 54.0, 1000)])})
    grids = [str(state), SYSTEM_GRID]
    ddf = dd.from_pandas(frame, npartitions=4)
    result = tolvex.dask.transform_dataframe(ddf, "EPSG:4314", "EPSG:4258", grids=grids,
                                             x_out="e", y_out="n", grid_column="grid")
    assert result.dtypes["grid"] == np.int16
    computed = result.compute()
    expected = tolvex.Transformer("EPSG:4314", "EPSG:4258", grids=grids).transform(
        frame["x"], frame["y"], return_grid=True)
    assert same_bits(computed["e"].to_numpy(), expected[0])
    assert np.array_equal(computed["grid"].to_numpy(), expected[2])
    assert (expected[2][:3000] == 0).all() and (expected[2][3000:] == 1).all()

    x, y, grid = tolvex.dask.transform_array(da.from_array(frame["x"].to_numpy(), chunks=900),
                                             da.from_array(frame["y"].to_numpy(), chunks=900),
                                             "EPSG:4314", "EPSG:4258", grids=grids,
                                             return_grid=True)
    assert grid.dtype == np.int16
    assert np.array_equal(grid.compute(), expected[2])

    # A grid that changes on disk after the graph is made: the workers,
    # loading it afresh, refuse it.
    changing = tmp_path / "changing.gsb"
    write_ntv2_grid(changing, 60, 80)
    lazy = tolvex.dask.transform_dataframe(ddf, "EPSG:4314", "EPSG:4258",
                                           grids=[str(changing), SYSTEM_GRID])
    write_ntv2_grid(changing, 60, 80, seed=12)
    with pytest.raises(tolvex.GridMismatchError):
        lazy.compute()
