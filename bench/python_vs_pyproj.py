#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Throughput of the Python package against pyproj, on one machine, in one run.

    bench/python_vs_pyproj.py [--build DIR] [--points N] [--dask-points N]

Gauss-Krueger strip 3 on DHDN90 to UTM zone 32 on ETRS89 with BeTA2007 over
Germany: tolvex's numpy API on one thread and on every core, and pyproj's
Transformer.transform (Debian's python3-pyproj) with the same pipeline, on
the same points (default 1 million).  Times are medians of interleaved
repetitions, so the ratios hold on a busy machine.  Then the Dask helpers
on a LocalCluster of two worker processes over 10 million points generated
on the workers, against one plain numpy call over as many points.

Run with Debian's /usr/bin/python3; --build names a build tree whose
python/ folder holds the package (default build/release).
"""

import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GRID = "/usr/share/proj/BETA2007.gsb"
PIPELINE = ("+proj=pipeline +step +inv +proj=tmerc +lon_0=9 +k=1 +x_0=3500000 +ellps=bessel "
            f"+step +proj=hgridshift +grids={GRID} +step +proj=utm +zone=32 +ellps=GRS80")


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--points", type=int, default=1_000_000)
    parser.add_argument("--dask-points", type=int, default=10_000_000)
    parser.add_argument("--repetitions", type=int, default=7)
    return parser.parse_args()


def germany_gk3(rng, count):
    return rng.uniform(3420000.0, 3580000.0, count), rng.uniform(5280000.0, 6000000.0, count)


def median_seconds(cases, repetitions):
    """Runs each case once per round, the cases in turn, and gives each
    case's median wall time."""
    times = {name: [] for name in cases}
    for _ in range(repetitions):
        for name, run in cases.items():
            start = time.perf_counter()
            run()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(t) for name, t in times.items()}


def verdict(value, target):
    return "met" if value >= target else "MISSED"


def numpy_against_pyproj(tolvex, np, args):
    import pyproj

    rng = np.random.default_rng(2007)
    x, y = germany_gk3(rng, args.points)
    ours = tolvex.Transformer("EPSG:31467", "EPSG:25832", grid=GRID)
    theirs = pyproj.Transformer.from_pipeline(PIPELINE)

    # The same points must give the same answers to within 0.1 mm (PROJ
    # evaluates the exact transverse Mercator, Tolvex the classical series).
    e1, n1 = ours.transform(x, y, errors="raise")
    e2, n2 = theirs.transform(x, y)
    largest = max(np.abs(e1 - e2).max(), np.abs(n1 - n2).max())
    assert largest < 1e-4, f"tolvex and pyproj differ by {largest} m"

    cores = tolvex._native.default_threads()
    seconds = median_seconds({
        "pyproj": lambda: theirs.transform(x, y),
        "one": lambda: ours.transform(x, y, threads=1),
        "all": lambda: ours.transform(x, y),
    }, args.repetitions)
    rate = {name: args.points / s for name, s in seconds.items()}

    print(f"Gauss-Krueger strip 3 / DHDN90 -> UTM 32 / ETRS89 with BeTA2007, "
          f"{args.points:,} points over Germany, {cores} cores")
    print(f"largest difference from pyproj: {largest * 1000:.4f} mm\n")
    print(f"{'':40} {'M points/s':>12} {'ms':>10} {'vs pyproj':>10}")
    rows = [("pyproj Transformer.transform", "pyproj"),
            ("tolvex, one thread", "one"),
            (f"tolvex, all cores ({cores} threads)", "all")]
    for label, name in rows:
        print(f"{label:40} {rate[name] / 1e6:12.2f} {seconds[name] * 1000:10.1f} "
              f"{rate[name] / rate['pyproj']:10.2f}")
    print()
    against_pyproj = rate["all"] / rate["pyproj"]
    scaling = rate["all"] / rate["one"]
    print(f"against pyproj: {against_pyproj:.2f}x (target at least 12x: "
          f"{verdict(against_pyproj, 12.0)})")
    print(f"all cores against one thread: {scaling:.2f}x (target at least 1.6x on 2 cores: "
          f"{verdict(scaling, 1.6)})")
    return ours


def dask_cluster(tolvex, np, args):
    import dask
    import dask.array as da
    from distributed import Client, LocalCluster, wait

    import tolvex.dask

    count = args.dask_points
    chunk = 1_000_000
    print(f"\nDask LocalCluster, 2 worker processes of 1 thread, {count:,} points "
          f"in chunks of {chunk:,}, generated and kept on the workers")

    # The plain call in this process over the same number of points.  Both
    # sides end in a sum, so that no result travels: on the cluster the
    # transformed chunks stay on the workers, and each run computes afresh
    # (persisted results would be found again under the same keys).
    rng = np.random.default_rng(7)
    x, y = germany_gk3(rng, count)
    ours = tolvex.Transformer("gk3", "utm32", grid=GRID)

    def plain_call():
        e, n = ours.transform(x, y)
        return e.sum(), n.sum()

    plain = median_seconds({"plain": plain_call}, 3)["plain"]
    del x, y

    with LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                      dashboard_address=None) as cluster, Client(cluster):
        state = da.random.RandomState(7)
        dx = state.uniform(3420000.0, 3580000.0, count, chunks=chunk)
        dy = state.uniform(5280000.0, 6000000.0, count, chunks=chunk)
        dx, dy = dask.persist(dx, dy)
        wait([dx, dy])
        timings = {}
        runs = iter(range(1000))

        def transform_and_sum(threads):
            # Keys of their own for every run: results of an earlier run
            # that the scheduler has not yet released would be reused.
            run = next(runs)
            x_run = dx.map_blocks(np.asarray, name=f"bench-x-{run}")
            y_run = dy.map_blocks(np.asarray, name=f"bench-y-{run}")
            ex, ny = tolvex.dask.transform_array(x_run, y_run, "gk3", "utm32", grid=GRID,
                                                 threads=threads)
            return dask.compute(ex.sum(), ny.sum())

        for label, threads in (("1 thread per task", 1), ("all cores per task", None)):
            timings[label] = median_seconds(
                {label: lambda threads=threads: transform_and_sum(threads)}, 3)[label]

    print(f"{'':40} {'M points/s':>12} {'ms':>10} {'vs plain':>10}")
    print(f"{'plain numpy call, all cores':40} {count / plain / 1e6:12.2f} "
          f"{plain * 1000:10.1f} {1.0:10.2f}")
    for label, seconds in timings.items():
        print(f"{'Dask transform_array, ' + label:40} {count / seconds / 1e6:12.2f} "
              f"{seconds * 1000:10.1f} {plain / seconds:10.2f}")
    best = min(timings.values())
    print(f"\nDask overhead against the plain call: {100 * (best / plain - 1):+.0f}% of its time")


def main():
    args = arguments()
    sys.path.insert(0, os.path.join(os.path.abspath(args.build), "python"))
    import numpy as np

    import tolvex

    numpy_against_pyproj(tolvex, np, args)
    if args.dask_points:
        dask_cluster(tolvex, np, args)


if __name__ == "__main__":
    main()
