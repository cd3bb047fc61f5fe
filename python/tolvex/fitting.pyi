# SPDX-License-Identifier: MIT
# Type hints of tolvex.fit and tolvex.load_fit.
import os
from typing import Literal, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

from . import _native

_Path = Union[str, os.PathLike[str], bytes, os.PathLike[bytes]]
_Model = Literal["similarity", "affine"]
_Scale = Union[float, tuple[float, float]]

class FitError(ValueError): ...

class Fit:
    model: _Model
    robust: bool
    flag_threshold: float
    parameters: dict[str, float]
    standard_deviations: dict[str, _Scale]
    scale: _Scale
    scale_ppm: _Scale
    rotation_gon: float
    rotation_degrees: float
    non_orthogonality_gon: float
    non_orthogonality_degrees: float
    ids: list[str]
    source: npt.NDArray[np.float64]
    target: npt.NDArray[np.float64]
    weights: npt.NDArray[np.float64]
    excluded: npt.NDArray[np.bool_]
    residuals: npt.NDArray[np.float64]
    normalised_residuals: npt.NDArray[np.float64]
    redundancy_parts: npt.NDArray[np.float64]
    taking_part: npt.NDArray[np.bool_]
    rejected: npt.NDArray[np.bool_]
    flagged: npt.NDArray[np.bool_]
    s0: float
    redundancy: int
    rmse: tuple[float, float]
    robust_iterations: int
    def __init__(self, handle: _native.Fit) -> None: ...
    @overload
    def transform(
        self, x: npt.ArrayLike, y: npt.ArrayLike, distribute: Optional[Literal["idw"]] = None,
        exponent: float = 2.0, return_status: Literal[False] = False,
    ) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
    @overload
    def transform(
        self, x: npt.ArrayLike, y: npt.ArrayLike, distribute: Optional[Literal["idw"]] = None,
        exponent: float = 2.0, *, return_status: Literal[True],
    ) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.uint16]]: ...
    def to_proj(self) -> str: ...
    def to_json(self) -> str: ...
    @classmethod
    def from_json(cls, text: Union[str, bytes], name: str = ...) -> "Fit": ...
    def save(self, path: _Path) -> None: ...

def fit(
    source: npt.ArrayLike, target: npt.ArrayLike, model: _Model = "similarity",
    weights: Optional[npt.ArrayLike] = None, *, robust: bool = False,
    exclude: Optional[npt.ArrayLike] = None, flag_threshold: float = 3.0,
    ids: Optional[Sequence[str]] = None,
) -> Fit: ...
def load_fit(path: _Path) -> Fit: ...
