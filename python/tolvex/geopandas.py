# SPDX-License-Identifier: MIT
"""geopandas frames and series through tolvex's geometry core.

``import tolvex.geopandas`` gives every GeoDataFrame and GeoSeries an
accessor ``tolvex``:

    >>> import geopandas
    >>> import tolvex.geopandas
    >>> parcels = geopandas.read_file("flurstuecke.gpkg")       # EPSG:31467
    >>> parcels_utm = parcels.tolvex.to_crs("utm32")           # EPSG:25832

``to_crs`` converts the active geometry column (a GeoSeries: itself) with
BeTA2007, or a chain of grids, bit for bit as the command-line tool
converts a GIS file, and keeps the index, every other column and missing
geometries.  It takes the geometries to the core as WKB in one batch and
back.  With shapely 1.x (Debian 12's 1.8, which has no array functions
and spends microseconds per geometry in Python on to_wkb() and from_wkb()),
GEOS itself, as shapely loaded it, writes and reads the WKB inside the
native module; otherwise ``GeoSeries.to_wkb()`` and ``from_wkb()`` do.
"""

import ctypes
import warnings

import geopandas
import numpy as np
from geopandas.array import GeometryArray

from . import (Transformer, _check_geometry_results, _native, _resolve_system,
               _threads_argument)

__all__ = ["TolvexAccessor"]

_ERRORS = ("raise", "empty")

# The GEOS functions the native bridge calls (python/src/shapely_bridge.h).
_GEOS_FUNCTIONS = (
    "GEOS_init_r", "GEOS_finish_r",
    "GEOSWKBWriter_create_r", "GEOSWKBWriter_destroy_r", "GEOSWKBWriter_setOutputDimension_r",
    "GEOSWKBWriter_write_r", "GEOSWKBReader_create_r", "GEOSWKBReader_destroy_r",
    "GEOSWKBReader_read_r", "GEOSFree_r", "GEOSGeomTypeId_r", "GEOSHasZ_r",
    "GEOSGeom_destroy_r",
)


def _shapely_bridge():
    """(GEOS functions, shapely's classes by GEOS type id) where geopandas
    holds shapely 1.x geometries laid out as the native bridge expects,
    else None."""
    try:
        import shapely
        import shapely.geometry
        from geopandas import _compat
        from shapely.geometry.base import GEOMETRY_TYPES, BaseGeometry
        from shapely.geos import lgeos
    except ImportError:
        return None
    if not shapely.__version__.startswith("1."):
        return None
    if getattr(_compat, "USE_PYGEOS", False) or getattr(_compat, "USE_SHAPELY_20", False):
        return None
    # A new geometry gets these three as geom_factory() gives them; any
    # other layout is not one the bridge knows.
    defaults = BaseGeometry.__dict__
    if not (isinstance(defaults.get("__geom__"), int) and "_ndim" in defaults
            and isinstance(defaults.get("_is_empty"), bool)):
        return None
    try:
        library = lgeos._lgeos
        addresses = {name: ctypes.cast(getattr(library, name), ctypes.c_void_p).value
                     for name in _GEOS_FUNCTIONS}
        classes = tuple(getattr(shapely.geometry, name) for name in GEOMETRY_TYPES)
    except AttributeError:
        return None
    if len(classes) != 8 or not all(isinstance(c, type) and issubclass(c, BaseGeometry)
                                    for c in classes):
        return None
    return _native.geos_functions(addresses), classes


_BRIDGE = _shapely_bridge()


def _epsg_of(crs):
    """The EPSG code of a pyproj CRS (its own, else the best match), or None."""
    try:
        code = crs.to_epsg()
        # WGS84 longitude first, the order geometries hold anyway, as the
        # GIS path takes it.
        if code is None and tuple(crs.to_authority() or ()) == ("OGC", "CRS84"):
            code = 4326
        return code
    except Exception:  # pyproj raises its own errors for CRSs it cannot match
        return None


def _system_of_crs(crs):
    """The system name of a pyproj CRS: "EPSG:<plan>+7837" for a compound
    CRS of a plan system and DHHN2016 (pyproj gives some of them codes of
    their own, EPSG:9924 for ETRS89 + DHHN2016, which name no system here),
    else "EPSG:<code>"; None without a code."""
    if getattr(crs, "is_compound", False):
        parts = [_epsg_of(part) for part in crs.sub_crs_list]
        if len(parts) == 2 and parts[0] is not None and parts[1] == 7837:
            return f"EPSG:{parts[0]}+7837"
    code = _epsg_of(crs)
    return None if code is None else f"EPSG:{code}"


def _crs_of_target(transformer):
    """The CRS a result in the Transformer's target declares: with a height
    part the compound one (EPSG:25832+7837), or EPSG:4937 for ETRS89 with
    ellipsoidal heights; else the plan system's code."""
    if transformer.target.endswith("+dhhn2016"):
        return f"EPSG:{transformer.srid}+7837"
    if transformer.target.endswith("+h") and transformer.srid == 4258:
        return "EPSG:4937"
    return f"EPSG:{transformer.srid}"


def _crs_text(crs):
    code = _epsg_of(crs)
    return f"EPSG:{code} ({crs.name})" if code else repr(crs.name)


def _system_name(value, argument):
    """A system as ``Transformer`` takes it: a name (``"utm32"``,
    ``"EPSG:25832"``), an EPSG code, or a CRS (pyproj's, or anything with
    ``to_epsg()``) that has one of the systems' EPSG codes."""
    if isinstance(value, (str, int)) and not isinstance(value, bool):
        return str(value)
    if hasattr(value, "to_epsg"):
        name = _system_of_crs(value)
        if name is None:
            raise ValueError(f"{argument} {_crs_text(value)} has no EPSG code: name one of "
                             "tolvex's systems (tolvex.systems() lists them)")
        return name
    raise TypeError(f"{argument} must be a system name, an EPSG code or a CRS, "
                    f"not {type(value).__name__}")


def _refuse_natural(target_name):
    system = _resolve_system(target_name)
    coord_sys, strip = system[1], system[3]
    if coord_sys in (2, 3) and strip == 0:
        if coord_sys == 3:
            raise ValueError(f"target {target_name!r} is each point's own zone, and a GeoSeries "
                             "has one CRS: name the zone, utm32 or utm33")
        raise ValueError(f"target {target_name!r} is each point's own strip, and a GeoSeries "
                         "has one CRS: name the strip, gk2, gk3, gk4 or gk5")


def _source_name(crs, source):
    """The system that converts a GeoSeries declared as ``crs`` (may be
    None): the CRS's, when it is one of tolvex's and ``source`` is absent or
    agrees with it (a natural strip or zone agrees with every system of its
    family whose eastings carry the number); ``source`` where there is no
    CRS or one without an EPSG code."""
    given = None if source is None else _system_name(source, "source")
    if crs is None:
        if given is None:
            raise ValueError("the GeoSeries has no CRS: name its system with source=")
        return given
    name = _system_of_crs(crs)
    if name is None:
        if given is None:
            raise ValueError(f"the CRS of the GeoSeries, {_crs_text(crs)}, is not one tolvex "
                             "recognises: name its system with source=")
        return given
    declared = _native.find_system(name)
    if given is None:
        if declared is None:
            raise ValueError(f"the GeoSeries is in {_crs_text(crs)}, which is not one of the "
                             "systems tolvex converts (tolvex.systems() lists them)")
        return name
    code = int(name[5:].split("+")[0])
    if declared is not None and (code == 4937 or "+" in name):
        # A 3D CRS's own code names no plan system: its plan part's does.
        code = _native.srid_of(tuple(declared[1:]))
    if not _native.srid_fits_source(code, tuple(_resolve_system(given)[1:])):
        raise ValueError(f"source={source!r} contradicts the CRS of the GeoSeries, "
                         f"{_crs_text(crs)}")
    return given


def _transform_geometries(series, transformer, errors, threads, bridge):
    """The geometries of ``series`` converted, as a numpy object array, with
    each one's status and failed point."""
    empty = errors == "empty"
    if bridge is not None:
        geos, classes = bridge
        items = series.values.data.tolist()
        return transformer._transformation.transform_shapely(geos, items, classes, empty, threads)
    wkb = series.to_wkb().to_numpy(dtype=object).tolist()
    converted, status, point, refused = transformer._transformation.transform_wkb(
        wkb, 0, 0, empty, threads)
    geometries = geopandas.GeoSeries.from_wkb(converted).values.data
    return geometries, status, point, refused


class TolvexAccessor:
    """``gdf.tolvex`` and ``series.tolvex``: tolvex's conversions of a
    GeoDataFrame's active geometry column or of a GeoSeries."""

    def __init__(self, data):
        self._data = data

    def to_crs(self, target, source=None, grids=None, errors="raise", threads=None, geoid=None):
        """A copy converted into ``target``, carrying its CRS.

        ``target``: one of tolvex's systems with a CRS of its own: a name
        (``"utm32"``, ``"gk3"``, ``"etrs89"``), an EPSG code (``25832``,
        ``"EPSG:25832"``) or a pyproj CRS; a natural strip or zone
        (``"gk"``, ``"utm"``) puts each point into its own and is refused.
        The result's CRS is the target's EPSG code (25832 for utm32); with
        a height part the compound CRS (``"EPSG:25832+7837"`` for
        ``utm32+dhhn2016``), or EPSG:4937 for ``etrs89+h``.

        ``source``: the system the geometries are in; by default the one
        the CRS names (EPSG:31466 to 31469, 25832, 25833, 4647, 5650, 4258,
        4326, 4314 and the other codes of tolvex.systems()).  A CRS that is
        none of them is an error naming it, as is a ``source`` that
        contradicts the CRS; ``source="gk"`` takes each point's strip from
        its easting, and agrees with every Gauss-Krueger CRS.

        ``grids``: grid files as for :class:`tolvex.Transformer` (default
        BeTA2007).  ``errors``: ``"raise"`` (default) raises
        :class:`tolvex.GeometryTransformError` naming the first feature
        (its index label) whose point failed, the point and the reason;
        ``"empty"`` gives such features the empty geometry of their type.
        ``threads``: as for :meth:`tolvex.Transformer.transform`.

        ``geoid``: the quasigeoid, as for :class:`tolvex.Transformer`, for
        heights between ``+h`` (EPSG:4937) and ``+dhhn2016``
        (``"EPSG:25832+7837"``): then every Z is converted, and a geometry
        without Z fails (it has no height to convert).

        Missing geometries stay missing, empty ones empty; Z values ride
        along where the height parts agree (shapely holds no M).  The index, the name and every other
        column are kept.
        """
        if errors not in _ERRORS:
            raise ValueError(f"errors must be one of {_ERRORS}, not {errors!r}")
        data = self._data
        series = data.geometry if isinstance(data, geopandas.GeoDataFrame) else data
        target_name = _system_name(target, "target")
        _refuse_natural(target_name)
        source_name = _source_name(series.crs, source)
        transformer = Transformer(source_name, target_name, grids=grids, geoid=geoid)
        geometries, status, point, refused = _transform_geometries(
            series, transformer, errors, _threads_argument(threads), _BRIDGE)
        labels = series.index
        _check_geometry_results(status, point, refused, errors, lambda i: labels[i], "feature")
        converted = geopandas.GeoSeries(GeometryArray(geometries, crs=_crs_of_target(transformer)),
                                        index=series.index, name=series.name)
        if not isinstance(data, geopandas.GeoDataFrame):
            return converted
        frame = data.copy()
        frame.geometry = converted
        return frame


class _Accessor:
    # A descriptor rather than pandas' register_*_accessor, which would put
    # the accessor on every DataFrame and Series, geometry or not.
    def __get__(self, instance, owner):
        return TolvexAccessor if instance is None else TolvexAccessor(instance)


for _cls in (geopandas.GeoSeries, geopandas.GeoDataFrame):
    if "tolvex" in _cls.__dict__ and not isinstance(_cls.__dict__["tolvex"], _Accessor):
        warnings.warn(f"tolvex.geopandas replaces {_cls.__name__}.tolvex", UserWarning,
                      stacklevel=2)
    setattr(_cls, "tolvex", _Accessor())
