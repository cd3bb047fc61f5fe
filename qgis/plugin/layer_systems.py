# SPDX-License-Identifier: MIT
"""Which of tolvex's systems a layer is in, by the rules of the tool's GIS
path: the layer's CRS when it is one of tolvex's, the source system the
user names where the layer has none or one without an EPSG code, and a
named source only where it agrees with the CRS."""

from qgis.core import QgsProcessingException

from . import package, texts
# The rule of agreement is the geometry core's (an EWKB SRID against the
# source), which the geopandas accessor and the GIS path use too; the copy
# of the package in this folder is the one built with the plugin.
from .package import _native


def epsg_code(crs):
    """The EPSG code of a QgsCoordinateReferenceSystem, or None."""
    if not crs.isValid():
        return None
    authority, _, code = crs.authid().partition(":")
    if authority.upper() == "EPSG" and code.isdigit():
        return int(code)
    # WGS84 longitude first, the order QGIS's geometries hold anyway.
    if authority.upper() == "OGC" and code.upper() == "CRS84":
        return 4326
    return None


def describe(crs):
    """``EPSG:31467 (DHDN / 3-degree Gauss-Kruger zone 3)``, or the CRS's
    name, else its PROJ string, where it has no EPSG code."""
    code = epsg_code(crs)
    name = crs.description() or crs.toProj() or crs.authid() or "unnamed CRS"
    return f"EPSG:{code} ({name})" if code else repr(name)


def _named_system(code):
    """The name of the tolvex system that EPSG ``code`` is, or None."""
    wanted = f"EPSG:{code}"
    for name, codes, _, _ in package.systems():
        if wanted in codes.split():
            return name
    return None


def is_natural(name):
    """Whether ``name`` is a natural strip or zone (``gk``, ``utm``), which
    puts each point into its own and so has no single CRS."""
    for entry_name, codes, _, geographic in package.systems():
        if entry_name.lower() == name.lower():
            return not codes and not geographic
    return False


def choose_source(crs, given):
    """The system that converts a layer declared as ``crs``: ``given`` (the
    user's source system, or None) where the CRS is absent, unidentified
    or agrees with it, the CRS's own system where none is given.  Raises
    QgsProcessingException saying why there is none."""
    if not crs.isValid():
        if given:
            return given
        raise QgsProcessingException(texts.text("no_crs"))
    code = epsg_code(crs)
    declared = _named_system(code) if code else None
    if not given:
        if declared:
            return f"EPSG:{code}"
        key = "not_converted" if code else "not_recognised"
        raise QgsProcessingException(texts.text(key, crs=describe(crs)))
    if code is None:
        return given
    try:
        source = package._resolve_system(given)
    except ValueError as error:
        raise QgsProcessingException(str(error)) from None
    if declared and _native.srid_fits_source(code, tuple(source[1:])):
        return given
    raise QgsProcessingException(texts.text("contradicts", source=given, crs=describe(crs)))
