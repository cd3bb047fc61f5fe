# SPDX-License-Identifier: MIT
"""tolvex.fit: agreement with an independent least-squares solve on
centred points (numpy.linalg.lstsq), weights, exclusions, the robust
search, the residual distribution's defining properties, the fit file both
ways (and with the tool: a fit saved here is applied by `tolvex --fit` to
the same numbers), and every refusal."""

import math
import os
import subprocess

import numpy as np
import pytest

import tolvex
from conftest import same_bits

# Gauss-Krueger coordinates of millions of metres: the centring must keep
# every digit.
X0, Y0 = 3544000.0, 5712000.0


def sample(count=12, scale=1 + 25e-6, rotation_gon=0.04, noise=0.01, seed=3, affine=None):
    """Local coordinates over 2 km and their targets through a known
    similarity (or the affine `affine` = (a, b, c, d)), with noise."""
    rng = np.random.default_rng(seed)
    source = rng.uniform(0.0, 2000.0, size=(count, 2)) + (1000.0, 3000.0)
    if affine is None:
        t = rotation_gon * math.pi / 200.0
        a, b = scale * math.cos(t), scale * math.sin(t)
        matrix = np.array([[a, -b], [b, a]])
    else:
        matrix = np.array(affine).reshape(2, 2)
    target = source @ matrix.T + (X0, Y0) + rng.normal(0.0, noise, size=(count, 2))
    return source, target, matrix


def lstsq_fit(source, target, model, weights=None, keep=None):
    """Parameters (a b tx ty, or a b c d tx ty), their standard deviations
    and s0 by numpy on the centred points, uncentred by propagation."""
    n = len(source)
    keep = np.ones((n, 2), bool) if keep is None else keep
    w = np.ones((n, 2)) if weights is None else weights
    used = keep.any(axis=1)
    xc = source[used].mean(axis=0)
    Xc = target[used].mean(axis=0)
    dx, dX = source - xc, target - Xc
    rows, obs, pw = [], [], []
    for i in range(n):
        x, y = dx[i]
        if model == "similarity":
            ax, ay = [x, -y, 1, 0], [y, x, 0, 1]
        else:
            ax, ay = [x, y, 0, 0, 1, 0], [0, 0, x, y, 0, 1]
        for axis, row in enumerate((ax, ay)):
            if keep[i, axis]:
                rows.append(row)
                obs.append(dX[i, axis])
                pw.append(w[i, axis])
    A, L, P = np.array(rows, float), np.array(obs), np.array(pw)
    root = np.sqrt(P)
    p, *_ = np.linalg.lstsq(A * root[:, None], L * root, rcond=None)
    v = A @ p - L
    r = len(L) - len(p)
    s0 = math.sqrt((P * v * v).sum() / r)
    Q = np.linalg.inv(A.T @ (A * P[:, None]))
    # Uncentred: tx = Xc + t'x - (m11 xc + m12 yc), and so on.
    k = len(p)
    T = np.eye(k)
    if model == "similarity":
        a, b, tx, ty = p
        T[2, :] = [-xc[0], xc[1], 1, 0]
        T[3, :] = [-xc[1], -xc[0], 0, 1]
        values = [a, b, Xc[0] + tx - (a * xc[0] - b * xc[1]), Xc[1] + ty - (b * xc[0] + a * xc[1])]
    else:
        a, b, c, d, tx, ty = p
        T[4, :] = [-xc[0], -xc[1], 0, 0, 1, 0]
        T[5, :] = [0, 0, -xc[0], -xc[1], 0, 1]
        values = [a, b, c, d, Xc[0] + tx - (a * xc[0] + b * xc[1]),
                  Xc[1] + ty - (c * xc[0] + d * xc[1])]
    sigmas = s0 * np.sqrt(np.diag(T @ Q @ T.T))
    return np.array(values), sigmas, s0


@pytest.mark.parametrize("model,affine", [
    ("similarity", None),
    ("affine", (1.00003, -0.00041, 0.00027, 0.99994)),
])
def test_agrees_with_an_independent_solve(model, affine):
    source, target, _ = sample(affine=affine)
    f = tolvex.fit(source, target, model)
    values, sigmas, s0 = lstsq_fit(source, target, model)
    names = ["a", "b", "tx", "ty"] if model == "similarity" else ["a", "b", "c", "d", "tx", "ty"]
    assert list(f.parameters) == names
    got = np.array([f.parameters[n] for n in names])
    got_sd = np.array([f.standard_deviations[n] for n in names])
    linear = slice(0, len(names) - 2)
    np.testing.assert_allclose(got[linear], values[linear], rtol=0, atol=1e-12)
    np.testing.assert_allclose(got[-2:], values[-2:], rtol=0, atol=1e-6)
    # Within rounding: targets of millions of metres leave residuals good to
    # a nanometre or so, 1e-7 of a centimetre's s0.
    np.testing.assert_allclose(got_sd, sigmas, rtol=1e-7)
    assert f.s0 == pytest.approx(s0, rel=1e-7)
    if model == "affine":
        matrix = got[linear].reshape(2, 2)
    else:
        matrix = np.array([[got[0], -got[1]], [got[1], got[0]]])
    # The residuals, computed minus target, from the parameters about the
    # origin (which lose digits to these millions of metres).
    np.testing.assert_allclose(f.residuals, source @ matrix.T + got[-2:] - target, rtol=0,
                               atol=1e-6)
    assert f.rmse == pytest.approx(tuple(np.sqrt((f.residuals ** 2).mean(axis=0))), rel=1e-12)
    assert f.redundancy == 2 * len(source) - len(names)
    # The redundancy parts add up to the redundancy.
    assert f.redundancy_parts.sum() == pytest.approx(f.redundancy, rel=1e-12)


def test_scale_rotation_and_their_conventions():
    # 30 ppm and 0.05 gon from x towards y, exact: the fit finds them.
    source, target, _ = sample(scale=1 + 30e-6, rotation_gon=0.05, noise=0.0)
    f = tolvex.fit(source, target)
    assert f.scale_ppm == pytest.approx(30.0, abs=1e-6)
    assert f.rotation_gon == pytest.approx(0.05, abs=1e-10)
    assert f.rotation_degrees == pytest.approx(0.045, abs=1e-10)
    assert f.non_orthogonality_gon == 0.0
    # The affine's two scales and the turn of its second axis: x stretched
    # by 100 ppm, the y axis turned by 0.01 gon more than the x axis.
    t = 0.01 * math.pi / 200.0
    affine = (1.0001, -math.sin(t), 0.0, math.cos(t))
    source, target, _ = sample(affine=affine, noise=0.0)
    g = tolvex.fit(source, target, "affine")
    assert g.scale_ppm[0] == pytest.approx(100.0, abs=1e-6)
    assert g.scale_ppm[1] == pytest.approx(0.0, abs=1e-6)
    assert g.rotation_gon == pytest.approx(0.0, abs=1e-10)
    assert g.non_orthogonality_gon == pytest.approx(0.01, abs=1e-10)
    assert set(g.standard_deviations) >= {"scale", "rotation_gon", "non_orthogonality_gon"}


def test_weights_per_point_and_per_axis():
    source, target, _ = sample()
    w = np.linspace(0.5, 3.0, len(source))
    per_point = tolvex.fit(source, target, weights=w)
    per_axis = tolvex.fit(source, target, weights=np.c_[w, w])
    assert per_point.parameters == per_axis.parameters
    values, sigmas, s0 = lstsq_fit(source, target, "similarity", weights=np.c_[w, w])
    np.testing.assert_allclose(list(per_point.parameters.values())[:2], values[:2], atol=1e-12)
    assert per_point.s0 == pytest.approx(s0, rel=1e-7)
    # A weight of 2 counts as the point twice.
    twice = tolvex.fit(np.r_[source, source[:1]], np.r_[target, target[:1]])
    w2 = np.ones(len(source))
    w2[0] = 2.0
    weighted = tolvex.fit(source, target, weights=w2)
    for name in ("a", "b"):
        assert weighted.parameters[name] == pytest.approx(twice.parameters[name], abs=1e-13)


def test_excluded_points_and_axes_keep_their_residuals():
    source, target, _ = sample()
    target[4, 0] += 0.5
    keep = np.ones((len(source), 2), bool)
    keep[4, 0] = False
    keep[7] = False
    f = tolvex.fit(source, target, exclude=~keep)
    values, _, _ = lstsq_fit(source, target, "similarity", keep=keep)
    np.testing.assert_allclose(list(f.parameters.values())[:2], values[:2], atol=1e-12)
    np.testing.assert_array_equal(f.taking_part, keep)
    # Point 4's gross error shows in its residual though it took no part.
    assert f.residuals[4, 0] == pytest.approx(-0.5, abs=0.05)
    assert abs(f.normalised_residuals[4, 0]) > 3 and f.flagged[4]
    assert f.redundancy_parts[4, 0] == 0.0 and f.redundancy_parts[7].tolist() == [0.0, 0.0]
    # Indices exclude whole points.
    by_index = tolvex.fit(source, target, exclude=[7])
    by_mask = tolvex.fit(source, target, exclude=np.arange(len(source)) == 7)
    assert by_index.parameters == by_mask.parameters
    assert by_index.taking_part[7].tolist() == [False, False]


def test_robust_search_rejects_the_gross_errors_only():
    source, target, _ = sample(count=15, noise=0.005)
    target[3, 1] -= 0.25
    target[9, 0] += 0.40
    plain = tolvex.fit(source, target)
    robust = tolvex.fit(source, target, robust=True)
    assert np.flatnonzero(robust.rejected).tolist() == [3, 9]
    assert robust.robust_iterations > 0 and not plain.rejected.any()
    clean = tolvex.fit(source, target, exclude=[3, 9])
    assert robust.parameters == clean.parameters
    assert robust.s0 < plain.s0 / 5
    # Computed minus target: the target 0.40 too large.
    assert robust.residuals[9, 0] == pytest.approx(-0.40, abs=0.02)
    assert robust.residuals[3, 1] == pytest.approx(0.25, abs=0.02)


def test_distribution_by_inverse_distance():
    source, target, _ = sample()
    f = tolvex.fit(source, target, exclude=[5])
    taking = np.arange(len(source)) != 5
    # Identical points that took part land exactly on their targets.
    X, Y = f.transform(source[taking, 0], source[taking, 1], distribute="idw")
    np.testing.assert_array_equal(np.c_[X, Y], target[taking])
    # The excluded one does not: it gets its neighbours' corrections.
    X5, Y5 = f.transform(source[5, 0], source[5, 1], distribute="idw")
    assert (X5, Y5) != tuple(target[5])
    # Between the points: the weighted mean of the corrections -v by d^-p.
    px, py = np.array([1500.0, 1234.5]), np.array([3700.0, 4100.0])
    plainX, plainY = f.transform(px, py)
    corrections = -f.residuals[taking]
    for p in (1.0, 1.5, 2.0):
        X, Y = f.transform(px, py, distribute="idw", exponent=p)
        d = np.hypot(px[:, None] - source[taking, 0], py[:, None] - source[taking, 1])
        w = d ** -p
        expected = (w @ corrections) / w.sum(axis=1)[:, None]
        np.testing.assert_allclose(np.c_[X - plainX, Y - plainY], expected, rtol=0, atol=1e-8)
        # A weighted mean lies within the range of the corrections.
        for axis, shift in enumerate((X - plainX, Y - plainY)):
            assert corrections[:, axis].min() <= shift.min()
            assert shift.max() <= corrections[:, axis].max()
    # Far away (near the fitted area's edge, ten times the points' reach)
    # the correction tends to the plain mean of the corrections, zero for a
    # fit of equal weights: almost the plain fit.
    X, Y = f.transform(9000.0, 11000.0, distribute="idw")
    Xp, Yp = f.transform(9000.0, 11000.0)
    assert abs(X - Xp) < 1e-3 and abs(Y - Yp) < 1e-3
    assert abs(corrections.mean(axis=0)).max() < 1e-9


def test_points_the_fit_cannot_take():
    source, target, _ = sample()
    f = tolvex.fit(source, target)
    X, Y, status = f.transform([np.nan, 1e9, 1500.0], [3500.0, 1e9, 3500.0], return_status=True)
    assert status.tolist() == [1, 2, 0]
    assert np.isnan(X[:2]).all() and np.isnan(Y[:2]).all() and np.isfinite(X[2])
    # Shapes are kept.
    X, Y = f.transform(np.full((2, 3), 1500.0), np.full((2, 3), 3500.0))
    assert X.shape == (2, 3)
    with pytest.raises(ValueError, match="distribute"):
        f.transform(1500.0, 3500.0, distribute="kriging")
    with pytest.raises(ValueError, match="exponent"):
        f.transform(1500.0, 3500.0, distribute="idw", exponent=0.0)


def test_fit_file_round_trip_and_damage(tmp_path):
    source, target, _ = sample()
    f = tolvex.fit(source, target, "affine", robust=True, ids=[f"P{i}" for i in range(12)])
    path = tmp_path / "fit.json"
    f.save(path)
    g = tolvex.load_fit(path)
    assert g.parameters == f.parameters and g.ids == f.ids and g.model == "affine"
    assert same_bits(g.residuals, f.residuals)
    px, py = np.array([1500.0, 2100.0]), np.array([3500.0, 4000.0])
    assert same_bits(np.c_[g.transform(px, py, "idw")], np.c_[f.transform(px, py, "idw")])
    assert f.to_proj().startswith("+proj=affine +xoff=")
    text = path.read_text()
    for damaged, match in [
        (text.replace('"model": "affine"', '"model": "similarity"'), "parameters"),
        (text.replace('"version": 1', '"version": 2'), "version"),
        (text[:200], "not JSON"),
        ("[]", ""),
    ]:
        with pytest.raises(tolvex.FitError, match=match):
            tolvex.Fit.from_json(damaged)
    with pytest.raises(FileNotFoundError):
        tolvex.load_fit(tmp_path / "missing.json")


def test_the_tool_applies_a_fit_saved_here(tmp_path):
    program = os.environ["TOLVEX_PROGRAM"]
    source, target, _ = sample()
    f = tolvex.fit(source, target, exclude=[2])
    f.save(tmp_path / "fit.json")
    points = np.array([[1500.25, 3500.5], [2400.0, 4900.0], source[0], source[2]])
    (tmp_path / "new.txt").write_text(
        "".join(f"N{i} {x:.3f} {y:.3f}\n" for i, (x, y) in enumerate(points)))
    run = subprocess.run([program, "--fit", "fit.json", "--distribute", "idw:1.5", "-p", "6",
                          "new.txt"], cwd=tmp_path, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    X, Y = f.transform(points[:, 0].round(3), points[:, 1].round(3), "idw", 1.5)
    expected = "".join(f"N{i} {x:.6f} {y:.6f}\n" for i, (x, y) in enumerate(zip(X, Y)))
    assert run.stdout == expected


@pytest.mark.parametrize("arguments,error,match", [
    ((np.zeros((2, 2)), np.ones((2, 2))), tolvex.FitError, "too few identical points"),
    ((np.zeros((3, 2)), np.ones((3, 2)), "affine"), tolvex.FitError, "too few identical points"),
    ((np.c_[np.arange(5.0), np.arange(5.0)], np.c_[np.arange(5.0), np.arange(5.0)], "affine"),
     tolvex.FitError, "one line"),
    ((np.zeros((4, 2)), np.ones((4, 2))), tolvex.FitError, ""),
    ((np.array([[0, 0], [1, 0], [np.nan, 1]]), np.ones((3, 2))), tolvex.FitError, "finite"),
    ((np.zeros((3, 3)), np.ones((3, 3))), ValueError, r"shape \(n, 2\)"),
    ((np.zeros((3, 2)), np.ones((4, 2))), ValueError, "3 points and target 4"),
    ((np.eye(3)[:, :2], np.eye(3)[:, :2], "projective"), ValueError, "model"),
])
def test_refusals(arguments, error, match):
    with pytest.raises(error, match=match):
        tolvex.fit(*arguments)


@pytest.mark.parametrize("keywords,error,match", [
    ({"weights": [1.0, 0.0, 1.0, 1.0]}, tolvex.FitError, "weight"),
    ({"weights": [1.0, 1.0]}, ValueError, "weights must have the shape"),
    ({"ids": ["a", "b", "a", "c"]}, tolvex.FitError, "twice"),
    ({"ids": ["a", "b"]}, ValueError, "ids"),
    ({"exclude": [9]}, IndexError, "no point 9"),
    ({"exclude": [0.5]}, TypeError, "exclude"),
    ({"exclude": [0, 1]}, tolvex.FitError, "too few"),
    ({"flag_threshold": 0.0}, tolvex.FitError, "threshold"),
])
def test_refused_options(keywords, error, match):
    source = np.array([[0.0, 0.0], [10.0, 0.0], [0.0, 10.0], [10.0, 10.0]])
    with pytest.raises(error, match=match):
        tolvex.fit(source, source + 5.0, **keywords)
