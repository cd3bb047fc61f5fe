# SPDX-License-Identifier: MIT
# Type hints of tolvex.dask.
from typing import Literal, Optional, Sequence, Union
import os

import dask.array
import dask.dataframe

_Errors = Literal["nan", "raise"]
_Path = Union[str, os.PathLike[str]]

def transform_dataframe(
    ddf: dask.dataframe.DataFrame,
    source: str,
    target: str,
    x: str = "x",
    y: str = "y",
    *,
    x_out: Optional[str] = None,
    y_out: Optional[str] = None,
    status: Optional[str] = None,
    grid: Optional[_Path] = None,
    grids: Optional[Sequence[_Path]] = None,
    grid_column: Optional[str] = None,
    errors: _Errors = "nan",
    threads: Optional[int] = 1,
    z: Optional[str] = None,
    z_out: Optional[str] = None,
    geoid: Optional[_Path] = None,
) -> dask.dataframe.DataFrame: ...
# Returns (x, y), then status (uint16) and grid (int16) as asked.
def transform_array(
    x: dask.array.Array,
    y: dask.array.Array,
    source: str,
    target: str,
    *,
    grid: Optional[_Path] = None,
    grids: Optional[Sequence[_Path]] = None,
    errors: _Errors = "nan",
    return_status: bool = False,
    threads: Optional[int] = 1,
    return_grid: bool = False,
    z: Optional[dask.array.Array] = None,
    geoid: Optional[_Path] = None,
) -> tuple[dask.array.Array, ...]: ...
