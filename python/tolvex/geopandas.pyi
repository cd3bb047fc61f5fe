# SPDX-License-Identifier: MIT
# Type hints of tolvex.geopandas: `import tolvex.geopandas` gives
# GeoDataFrame and GeoSeries the accessor `tolvex`.
import os
from typing import Literal, Optional, Sequence, Union

import geopandas
import pyproj

_System = Union[str, int, pyproj.CRS]
_Path = Union[str, os.PathLike[str], bytes, os.PathLike[bytes]]

class TolvexAccessor:
    def __init__(self, data: Union[geopandas.GeoDataFrame, geopandas.GeoSeries]) -> None: ...
    def to_crs(
        self,
        target: _System,
        source: Optional[_System] = None,
        grids: Optional[Sequence[_Path]] = None,
        errors: Literal["raise", "empty"] = "raise",
        threads: Optional[int] = None,
        geoid: Optional[_Path] = None,
    ) -> Union[geopandas.GeoDataFrame, geopandas.GeoSeries]: ...
