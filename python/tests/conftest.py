# SPDX-License-Identifier: MIT
"""Shared points and checks for the tolvex tests.

A skipped test hides a missing package or grid; here it fails the run.
"""

import numpy as np
import pytest

SYSTEM_GRID = "/usr/share/proj/BETA2007.gsb"

_skipped = []


def pytest_runtest_logreport(report):
    if report.skipped:
        _skipped.append(report.nodeid)


def pytest_sessionfinish(session, exitstatus):
    if _skipped and session.exitstatus == 0:
        session.exitstatus = 1


def pytest_terminal_summary(terminalreporter):
    if _skipped:
        terminalreporter.write_line("FAILED: tests were skipped: " + ", ".join(_skipped))


def same_bits(a, b):
    """Whether two float64 arrays hold the same bits (NaN included)."""
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


# Gauss-Krueger strip 3: a point in Germany, inside the BeTA2007 grid, and
# one 500 km west of the strip's meridian, in France, outside it.
INSIDE_GK3 = (3500000.0, 5500000.0)
OUTSIDE_GK3 = (3000000.0, 5400000.0)


def gk3_points(count, seed=1, outside_share=0.0):
    """``count`` Gauss-Krueger strip 3 points over Germany, a share of them
    moved far outside the grid."""
    rng = np.random.default_rng(seed)
    x = rng.uniform(3420000.0, 3580000.0, count)
    y = rng.uniform(5280000.0, 6000000.0, count)
    outside = rng.random(count) < outside_share
    x[outside] = rng.uniform(2000000.0, 5000000.0, outside.sum())
    y[outside] = rng.uniform(4000000.0, 7000000.0, outside.sum())
    return x, y


@pytest.fixture(scope="session")
def gk3_to_utm32():
    import tolvex

    return tolvex.Transformer("EPSG:31467", "EPSG:25832")
