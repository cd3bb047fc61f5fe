# SPDX-License-Identifier: MIT
# Native core of the tolvex package (C++, pybind11).  Systems travel as
# (coordinate system, reference system, strip, no strip number) tuples.
from typing import Optional

import numpy as np
import numpy.typing as npt

_System = tuple[int, int, int, bool]

class Grid:
    @property
    def path(self) -> bytes: ...
    @property
    def nodes_on_file(self) -> bool: ...

class GridChain: ...

def load_grid(path: bytes) -> tuple[Optional[Grid], int, str]: ...
def make_chain(grids: list[Grid]) -> GridChain: ...
def find_misfit(
    grids: GridChain, source: _System, target: _System
) -> Optional[tuple[int, str, str]]: ...
def find_system(name: str) -> Optional[tuple[str, int, int, int, bool]]: ...
# (height part: 0 none, 1 +h, 2 +dhhn2016; why the name is refused, or "")
def find_height(name: str) -> tuple[int, str]: ...
# 0 heights copied, 1 zeta subtracted, 2 added, 3 refused
def height_step(source: _System, source_height: int, target: _System, target_height: int) -> int: ...
class Quasigeoid: ...
def load_quasigeoid(path: bytes) -> tuple[Optional[Quasigeoid], int, str]: ...
def named_systems() -> list[tuple[str, str, str, bool]]: ...
def error_text(code: int, lang: str) -> str: ...
def default_threads() -> int: ...
def srid_of(system: _System) -> int: ...
def srid_fits_source(srid: int, source: _System) -> bool: ...

class GeosFunctions: ...

# GEOS function name -> its address in the libgeos_c shapely 1.x loaded.
def geos_functions(addresses: dict[str, int]) -> GeosFunctions: ...

# (geometries, status per geometry, failed point per geometry or -1,
# None or (position, reason) of the first refused geometry)
_GeometryResults = tuple[
    npt.NDArray[np.object_], npt.NDArray[np.uint16], npt.NDArray[np.int64],
    Optional[tuple[int, str]],
]
class Transformation:
    def __init__(
        self, source: _System, target: _System, grids: Optional[GridChain],
        quasigeoid: Optional[Quasigeoid] = None, source_height: int = 0, target_height: int = 0,
    ) -> None: ...
    # (failed points, x, y, status, grid or None), each array of x's shape;
    # with z, (failed points, x, y, z, status, grid or None).
    def transform(
        self,
        x: npt.NDArray[np.float64],
        y: npt.NDArray[np.float64],
        fail_nan: bool,
        threads: int,
        with_grid: bool,
        z: Optional[npt.NDArray[np.float64]] = None,
    ) -> tuple[object, ...]: ...
    # (x, y, z, status, grid)
    def transform_point_3d(
        self, x: float, y: float, z: float, fail_nan: bool
    ) -> tuple[float, float, float, int, int]: ...
    # (x, y, status, grid)
    def transform_point(self, x: float, y: float, fail_nan: bool) -> tuple[float, float, int, int]: ...
    # codes, byte_order: 0 as the input, then ISO / EWKB, little / big.
    def transform_wkb(
        self, geometries: list[object], codes: int, byte_order: int, failed_as_empty: bool,
        threads: int,
    ) -> _GeometryResults: ...
    # classes: shapely's geometry classes by GEOS type id.
    def transform_shapely(
        self, geos: GeosFunctions, geometries: list[object], classes: tuple[type, ...],
        failed_as_empty: bool, threads: int,
    ) -> _GeometryResults: ...

# Local fits on identical points (tolvex/fitting.py).
_Estimate = tuple[float, float]

class Fit:
    model: str
    robust: bool
    flag_threshold: float
    parameter_names: list[str]
    parameters: list[_Estimate]
    scale_x: _Estimate
    scale_y: _Estimate
    rotation: _Estimate
    non_orthogonality: _Estimate
    s0: float
    redundancy: int
    rmse: tuple[float, float]
    robust_iterations: int
    ids: list[str]
    source: npt.NDArray[np.float64]
    target: npt.NDArray[np.float64]
    weights: npt.NDArray[np.float64]
    excluded: npt.NDArray[np.bool_]
    residuals: npt.NDArray[np.float64]
    normalised_residuals: npt.NDArray[np.float64]
    redundancy_parts: npt.NDArray[np.float64]
    taking_part: npt.NDArray[np.bool_]
    rejected: list[bool]
    flagged: list[bool]
    def proj_string(self) -> str: ...
    def file_text(self) -> bytes: ...
    def transform(
        self, x: npt.NDArray[np.float64], y: npt.NDArray[np.float64], distribute: bool,
        exponent: float
    ) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64], npt.NDArray[np.uint16]]: ...

def fit_points(
    ids: list[str], source: npt.NDArray[np.float64], target: npt.NDArray[np.float64],
    weights: npt.NDArray[np.float64], excluded: npt.NDArray[np.bool_], model: str, robust: bool,
    flag_threshold: float,
) -> tuple[Optional[Fit], str]: ...
def read_fit(text: bytes) -> tuple[Optional[Fit], str]: ...
def fit_status_text(status: int, lang: str) -> str: ...
