# SPDX-License-Identifier: MIT
# Type hints of the tolvex package.  Coordinates: metres (easting,
# northing) or decimal degrees (longitude, latitude; longitude first).
import os
from typing import Literal, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt

_Coordinates = Union[float, Sequence[float], npt.ArrayLike]
_Errors = Literal["nan", "raise"]
# Bytes are decoded as os.fsdecode() does; the package holds paths as str.
_Path = Union[str, os.PathLike[str], bytes, os.PathLike[bytes]]

from .fitting import Fit as Fit, FitError as FitError, fit as fit, load_fit as load_fit

GRID_SEARCH_PATH: tuple[str, ...]

class TransformError(ValueError):
    index: Union[int, tuple[int, ...], object]
    code: int
    reason: str
    failed: int
    def __init__(self, index: object, code: int, failed: int) -> None: ...

class GeometryTransformError(TransformError):
    point: int
    noun: str
    def __init__(
        self, index: object, code: int, point: int, failed: int, noun: str = "geometry"
    ) -> None: ...

class GeometryError(ValueError):
    index: object
    reason: str
    noun: str
    def __init__(self, index: object, reason: str, noun: str = "geometry") -> None: ...

class GridError(OSError):
    path: Optional[str]
    code: int
    reason: str
    def __init__(self, path: str, code: int, reason: str = "") -> None: ...

class GridNotFoundError(GridError, FileNotFoundError):
    tried: tuple[str, ...]
    named_by: Optional[Literal["grids", "TOLVEX_GRID"]]
    def __init__(
        self, tried: Sequence[str], named_by: Optional[Literal["grids", "TOLVEX_GRID"]] = None
    ) -> None: ...

class QuasigeoidNotFoundError(GridError, FileNotFoundError):
    tried: tuple[str, ...]
    named_by: Optional[Literal["geoid", "TOLVEX_GEOID"]]
    def __init__(
        self, tried: Sequence[str], named_by: Optional[Literal["geoid", "TOLVEX_GEOID"]] = None
    ) -> None: ...

class GridMismatchError(GridError):
    expected_sha256: str
    def __init__(self, path: Optional[str], expected_sha256: str) -> None: ...

class GridSystemsError(GridError):
    shift: str
    def __init__(self, path: str, shift: str, reason: str) -> None: ...

def error_text(code: int, lang: Literal["en", "de"] = "en") -> str: ...
def systems() -> list[tuple[str, str, str, bool]]: ...
def find_grid(grid: Optional[_Path] = None) -> str: ...
def find_grids(grids: Optional[Sequence[_Path]] = None) -> tuple[str, ...]: ...
def find_geoid(geoid: Optional[_Path] = None) -> str: ...

GEOID_NAMES: tuple[str, ...]

_Float = npt.NDArray[np.float64]
_Status = npt.NDArray[np.uint16]
_Grid = npt.NDArray[np.int16]
_Objects = npt.NDArray[np.object_]
_Points = npt.NDArray[np.int64]
_Wkb = Union[bytes, bytearray, memoryview, None]
_GeometryErrors = Literal["raise", "empty", "none"]
_WkbForm = Literal["input", "iso", "ewkb"]
_ByteOrder = Literal["input", "little", "big"]

class Transformer:
    source: str
    target: str
    grid_path: Optional[str]
    grids: tuple[str, ...]
    geoid: Optional[str]
    def __init__(
        self,
        source: str,
        target: str,
        grid: Optional[_Path] = None,
        grids: Optional[Sequence[_Path]] = None,
        geoid: Optional[_Path] = None,
    ) -> None: ...
    @overload
    def transform(
        self,
        x: _Coordinates,
        y: _Coordinates,
        errors: _Errors = "nan",
        return_status: Literal[False] = False,
        threads: Optional[int] = None,
        return_grid: Literal[False] = False,
    ) -> tuple[_Float, _Float]: ...
    @overload
    def transform(
        self,
        x: _Coordinates,
        y: _Coordinates,
        errors: _Errors = "nan",
        *,
        return_status: Literal[True],
        threads: Optional[int] = None,
        return_grid: Literal[False] = False,
    ) -> tuple[_Float, _Float, _Status]: ...
    @overload
    def transform(
        self,
        x: _Coordinates,
        y: _Coordinates,
        errors: _Errors = "nan",
        return_status: Literal[False] = False,
        threads: Optional[int] = None,
        *,
        return_grid: Literal[True],
    ) -> tuple[_Float, _Float, _Grid]: ...
    @overload
    def transform(
        self,
        x: _Coordinates,
        y: _Coordinates,
        errors: _Errors = "nan",
        *,
        return_status: Literal[True],
        threads: Optional[int] = None,
        return_grid: Literal[True],
    ) -> tuple[_Float, _Float, _Status, _Grid]: ...
    # With heights: (x, y, z), then status and grid as asked.
    @overload
    def transform(
        self,
        x: _Coordinates,
        y: _Coordinates,
        z: _Coordinates,
        *,
        errors: _Errors = "nan",
        return_status: bool = False,
        threads: Optional[int] = None,
        return_grid: bool = False,
    ) -> tuple[_Float, ...]: ...
    def factors(
        self, x: _Coordinates, y: _Coordinates, threads: Optional[int] = None
    ) -> tuple[_Float, _Float]: ...
    @property
    def srid(self) -> int: ...
    @overload
    def transform_wkb(
        self,
        geometries: Union[Sequence[_Wkb], _Objects],
        errors: _GeometryErrors = "raise",
        return_status: Literal[False] = False,
        wkb_form: _WkbForm = "input",
        byte_order: _ByteOrder = "input",
        threads: Optional[int] = None,
    ) -> _Objects: ...
    @overload
    def transform_wkb(
        self,
        geometries: Union[Sequence[_Wkb], _Objects],
        errors: _GeometryErrors = "raise",
        *,
        return_status: Literal[True],
        wkb_form: _WkbForm = "input",
        byte_order: _ByteOrder = "input",
        threads: Optional[int] = None,
    ) -> tuple[_Objects, _Status, _Points]: ...
