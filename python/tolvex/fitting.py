# SPDX-License-Identifier: MIT
"""Local transformations fitted on identical points: :func:`fit` and
:func:`load_fit` (exported as ``tolvex.fit`` and ``tolvex.load_fit``).

The estimation, its statistics, the residual distribution and the fit
file are the library's own (lib/fitting), the same that ``tolvex fit`` and
``tolvex --fit`` run: a fit saved here is applied by the tool to the same
bits, and the other way round.
"""

import math
import os

import numpy as np

from . import _native

__all__ = ["Fit", "FitError", "fit", "load_fit"]

_GON_PER_RADIAN = 200.0 / math.pi
_DEGREES_PER_RADIAN = 180.0 / math.pi
_MODELS = ("similarity", "affine")


class FitError(ValueError):
    """The identical points give no fit (too few, on one line for the
    affine model, ...), or a fit file holds no usable fit."""


def _pairs(values, name):
    array = np.array(values, dtype=np.float64)
    if array.ndim != 2 or array.shape[1] != 2:
        raise ValueError(f"{name} must have the shape (n, 2), not {array.shape}")
    return array


def _per_axis(values, count, name, dtype):
    """A per-point or per-axis argument as an (n, 2) array."""
    array = np.asarray(values)
    if dtype is bool and array.dtype != np.bool_:
        raise TypeError(f"{name} must be booleans, not {array.dtype}")
    array = np.asarray(array, dtype=dtype)
    if array.shape == (count,):
        return np.repeat(array[:, None], 2, axis=1)
    if array.shape == (count, 2):
        return np.ascontiguousarray(array)
    raise ValueError(f"{name} must have the shape ({count},) or ({count}, 2), not {array.shape}")


def _exclusions(exclude, count):
    if exclude is None:
        return np.zeros((count, 2), dtype=bool)
    array = np.asarray(exclude)
    if array.dtype == np.bool_:
        return _per_axis(array, count, "exclude", bool)
    # Indices of whole points.
    if array.size and array.dtype.kind not in "iu":
        raise TypeError("exclude must be a boolean mask of shape (n,) or (n, 2), or point indices")
    mask = np.zeros((count, 2), dtype=bool)
    for index in array.ravel().tolist():
        if not -count <= index < count:
            raise IndexError(f"exclude: no point {index} among {count}")
        mask[index] = True
    return mask


def fit(source, target, model="similarity", weights=None, *, robust=False, exclude=None,
        flag_threshold=3.0, ids=None):
    """Fits a similarity (Helmert) or affine transformation on identical points.

    ``source``, ``target``: arrays of shape (n, 2), the same points in the
    same order; x y of the source and X Y of the target, in the order of
    their columns (easting and northing, or Gauss-Krueger x and y: the fit
    knows no axis names).

    ``model``: ``"similarity"`` (X = a x - b y + tx, Y = b x + a y + ty; 3
    points at least) or ``"affine"`` (X = a x + b y + tx, Y = c x + d y +
    ty; 4 points at least, not on one line).

    ``weights``: None (all 1), one positive weight per point (shape (n,))
    or per coordinate (shape (n, 2)).

    ``robust``: search for gross errors first (the Danish method, see
    docs/fitting.md) and fit without the points it rejects (:attr:`Fit.rejected`).

    ``exclude``: points left out of the fit, their residuals still
    computed: point indices, or a boolean mask of shape (n,), or of shape
    (n, 2) for single axes.

    ``flag_threshold``: a point is flagged where the absolute value of a
    normalised residual exceeds it.

    ``ids``: the points' IDs (unique texts) for the fit file; by default
    their indices.

    Raises :class:`FitError` where the points give no fit, ValueError or
    TypeError for arguments of the wrong shape or kind.
    """
    source = _pairs(source, "source")
    target = _pairs(target, "target")
    count = source.shape[0]
    if target.shape[0] != count:
        raise ValueError(f"source holds {count} points and target {target.shape[0]}")
    if model not in _MODELS:
        raise ValueError(f"model must be one of {_MODELS}, not {model!r}")
    weights = (np.ones((count, 2)) if weights is None
               else _per_axis(weights, count, "weights", np.float64))
    excluded = _exclusions(exclude, count)
    if ids is None:
        ids = [str(i) for i in range(count)]
    else:
        ids = list(ids)
        if len(ids) != count or not all(isinstance(i, str) for i in ids):
            raise ValueError(f"ids must be {count} texts, one per point")
    threshold = float(flag_threshold)
    handle, problem = _native.fit_points(ids, source, target, weights, excluded, model,
                                         bool(robust), threshold)
    if handle is None:
        raise FitError(problem)
    return Fit(handle)


def load_fit(path):
    """The fit a fit file holds (:meth:`Fit.save`, ``tolvex fit --save``).

    Every field is checked and the fit made anew from its points: a file
    damaged or edited by hand raises :class:`FitError`."""
    with open(path, "rb") as file:
        text = file.read((64 << 20) + 1)
    if len(text) > 64 << 20:
        raise FitError(f"{os.fsdecode(path)} is larger than 64 MiB; it is no fit file")
    return Fit.from_json(text, name=os.fsdecode(path))


class Fit:
    """A fitted local transformation, made by :func:`fit` or :func:`load_fit`.

    Angles turn from the first axis towards the second (counter-clockwise
    for easting, northing; clockwise from north for Gauss-Krueger x, y),
    400 gon to the turn.  Residuals are computed minus target.
    """

    def __init__(self, handle):
        if not isinstance(handle, _native.Fit):
            raise TypeError("use tolvex.fit() or tolvex.load_fit()")
        self._fit = handle
        names = handle.parameter_names
        estimates = handle.parameters
        self.model = handle.model
        self.robust = handle.robust
        self.flag_threshold = handle.flag_threshold
        self.parameters = {n: e[0] for n, e in zip(names, estimates)}
        self.ids = handle.ids
        self.source = handle.source
        self.target = handle.target
        self.weights = handle.weights
        self.excluded = handle.excluded
        self.residuals = handle.residuals
        self.normalised_residuals = handle.normalised_residuals
        self.redundancy_parts = handle.redundancy_parts
        self.taking_part = handle.taking_part
        self.rejected = np.array(handle.rejected, dtype=bool)
        self.flagged = np.array(handle.flagged, dtype=bool)
        self.s0 = handle.s0
        self.redundancy = handle.redundancy
        self.rmse = tuple(handle.rmse)
        self.robust_iterations = handle.robust_iterations

        (mx, smx), (my, smy) = handle.scale_x, handle.scale_y
        rotation, s_rotation = handle.rotation
        skew, s_skew = handle.non_orthogonality
        sd = {n: e[1] for n, e in zip(names, estimates)}
        if self.model == "similarity":
            self.scale, self.scale_ppm = mx, (mx - 1.0) * 1e6
            sd["scale"], sd["scale_ppm"] = smx, smx * 1e6
        else:
            self.scale = (mx, my)
            self.scale_ppm = ((mx - 1.0) * 1e6, (my - 1.0) * 1e6)
            sd["scale"], sd["scale_ppm"] = (smx, smy), (smx * 1e6, smy * 1e6)
        self.rotation_gon = rotation * _GON_PER_RADIAN
        self.rotation_degrees = rotation * _DEGREES_PER_RADIAN
        sd["rotation_gon"] = s_rotation * _GON_PER_RADIAN
        sd["rotation_degrees"] = s_rotation * _DEGREES_PER_RADIAN
        self.non_orthogonality_gon = skew * _GON_PER_RADIAN
        self.non_orthogonality_degrees = skew * _DEGREES_PER_RADIAN
        if self.model == "affine":
            sd["non_orthogonality_gon"] = s_skew * _GON_PER_RADIAN
            sd["non_orthogonality_degrees"] = s_skew * _DEGREES_PER_RADIAN
        #: Standard deviations of the parameters and of the scale, rotation
        #: (and for the affine the non-orthogonality), s0 times the root of
        #: their cofactors.
        self.standard_deviations = sd

    def __repr__(self):
        taking = int(self.taking_part.any(axis=1).sum())
        return (f"<tolvex.Fit {self.model} on {taking} of {len(self.ids)} points, "
                f"s0 {self.s0:.4g}>")

    def transform(self, x, y, distribute=None, exponent=2.0, return_status=False):
        """Applies the fit to the points ``(x, y)`` (numbers or arrays of one
        shape, in the source's units and column order).

        ``distribute="idw"`` adds to every point the mean of the identical
        points' corrections (minus their residuals), weighted by the inverse
        distance to the power ``exponent`` in the source: an identical
        point that took part lands on its target.

        A point that is not finite, or outside the fitted area (farther
        from the identical points' centroid than ten times the farthest of
        them), gives NaN; ``return_status`` also returns each point's
        status, a uint16 array: 0, 1 not finite, 2 outside the area.
        """
        if distribute not in (None, "idw"):
            raise ValueError(f"distribute must be None or 'idw', not {distribute!r}")
        exponent = float(exponent)
        if distribute and not (exponent > 0.0 and math.isfinite(exponent)):
            raise ValueError("exponent must be a positive number")
        xs = np.asarray(x, dtype=np.float64)
        ys = np.asarray(y, dtype=np.float64)
        if xs.shape != ys.shape:
            raise ValueError(f"x and y must have one shape, not {xs.shape} and {ys.shape}")
        X, Y, status = self._fit.transform(xs.ravel(), ys.ravel(), distribute == "idw",
                                           exponent)
        X, Y, status = X.reshape(xs.shape), Y.reshape(xs.shape), status.reshape(xs.shape)
        if not xs.ndim:
            X, Y, status = X[()], Y[()], status[()]
        return (X, Y, status) if return_status else (X, Y)

    def to_proj(self):
        """The plain fit as a PROJ operation (``+proj=helmert`` or
        ``+proj=affine``) with the parameters about the origin; PROJ has no
        operation for the residual distribution."""
        return self._fit.proj_string()

    def to_json(self):
        """The fit file's text (JSON, version 1; see docs/fitting.md)."""
        return self._fit.file_text().decode("utf-8")

    @classmethod
    def from_json(cls, text, name="the text"):
        """The fit a fit file's text (str or bytes) holds."""
        if isinstance(text, str):
            text = text.encode("utf-8")
        handle, problem = _native.read_fit(bytes(text))
        if handle is None:
            raise FitError(f"{name} holds no usable fit: {problem}")
        return cls(handle)

    def save(self, path):
        """Writes the fit file, for :func:`load_fit` and ``tolvex --fit``."""
        with open(path, "wb") as file:
            file.write(self._fit.file_text())
