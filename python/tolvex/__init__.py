# SPDX-License-Identifier: MIT
"""Coordinate transformations for German survey data, with the BeTA2007 datum shift.

Transforms between Gauss-Krueger on DHDN90, UTM on ETRS89 and geographic
longitude and latitude on either datum, whole numpy arrays at a time:

    >>> import tolvex
    >>> t = tolvex.Transformer("EPSG:31467", "EPSG:25832")
    >>> e, n = t.transform([3500000.0], [5500000.0])

Units: eastings and northings in metres; longitude and latitude in decimal
degrees, longitude first and positive east.  Results are bit for bit what
the library's ``coordtransbeta`` gives for the same point.

Systems are named as on the command line: short names (``gk3``, ``utm32``,
``etrs89``; see :func:`systems`), ``EPSG:31467`` or the bare ``31467``.

The BeTA2007 grid is found in this order: the ``grid=`` argument, the
``TOLVEX_GRID`` environment variable, the copy installed with this package,
``/usr/share/proj/BETA2007.gsb`` (Debian package ``proj-data``).  A state's
own grid goes before it in a chain, ``grids=["BWTA2017.gsb",
"BETA2007.gsb"]``: each point takes the first grid that covers it.  Grid
files are NTv2 (``.gsb``) or PROJ's GeoTIFF grids (``.tif``); each is
loaded once per process.

Local transformations fitted on identical points (similarity or affine,
residuals, robust search, residual distribution): :func:`fit`,
:func:`load_fit`.
"""

import hashlib
import numbers
import os
import stat
import sys
import threading

import numpy as np

from . import _native
from .fitting import Fit, FitError, fit, load_fit

__all__ = [
    "Transformer",
    "TransformError",
    "GeometryTransformError",
    "GeometryError",
    "GridError",
    "GridNotFoundError",
    "GridMismatchError",
    "GridSystemsError",
    "QuasigeoidNotFoundError",
    "error_text",
    "systems",
    "find_grid",
    "find_grids",
    "fit",
    "load_fit",
    "Fit",
    "FitError",
    "find_geoid",
]

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))

#: Where the grid is looked for after ``grid=`` and ``TOLVEX_GRID``.
GRID_SEARCH_PATH = (
    os.path.join(_PACKAGE_DIR, "BeTA2007.gsb"),
    "/usr/share/proj/BETA2007.gsb",
)

_ERRORS_MODES = ("nan", "raise")

_GET_BETA2007 = ("Install Debian's proj-data (apt-get install proj-data, which gives "
                 "/usr/share/proj/BETA2007.gsb)")


class TransformError(ValueError):
    """A point could not be transformed (``errors="raise"``).

    Attributes: ``index`` (position of the first failing point in the
    input: an int for one dimension, a tuple otherwise, ``()`` for a
    scalar), ``code`` (the library's error number) and ``reason`` (its
    English text).
    """

    def __init__(self, index, code, failed):
        self.index = index
        self.code = int(code)
        self.reason = error_text(code)
        self.failed = int(failed)
        more = f" ({failed} points failed)" if failed > 1 else ""
        super().__init__(f"point {index} cannot be transformed: {self.reason} "
                         f"(error {self.code}){more}")

    # Raised on a Dask worker, it must survive pickling back to the client;
    # the default would call __init__ with the message alone.
    def __reduce__(self):
        return (type(self), (self.index, self.code, self.failed))


def _unit_named(index, noun):
    return f"{noun} {index!r}" if noun == "feature" else f"{noun} {index}"


class GeometryTransformError(TransformError):
    """A geometry could not be transformed because one of its points
    could not (``errors="raise"``).

    Attributes: ``index`` (the geometry's position in the input, or the
    feature's index label for geopandas), ``point`` (the index of the
    first failing point in the geometry, from 0, in the order of its WKB:
    rings and parts in turn), ``code`` and ``reason`` (the library's error
    number and its English text), ``failed`` (geometries that failed).
    """

    def __init__(self, index, code, point, failed, noun="geometry"):
        self.index = index
        self.code = int(code)
        self.point = int(point)
        self.reason = error_text(code)
        self.failed = int(failed)
        self.noun = noun
        more = f" ({failed} {noun}s failed)" if failed > 1 else ""
        ValueError.__init__(self, f"{_unit_named(index, noun)} cannot be transformed: point "
                            f"{self.point}: {self.reason} (error {self.code}){more}")

    def __reduce__(self):
        return (type(self), (self.index, self.code, self.point, self.failed, self.noun))


class GeometryError(ValueError):
    """A geometry was refused: its bytes are no WKB (``reason`` says what
    is wrong, and at which byte), or its EWKB SRID names another system
    than the source.  ``index``: its position in the input (for geopandas,
    the feature's index label)."""

    def __init__(self, index, reason, noun="geometry"):
        self.index = index
        self.reason = reason
        self.noun = noun
        super().__init__(f"{_unit_named(index, noun)} is refused: {reason}")

    def __reduce__(self):
        return (type(self), (self.index, self.reason, self.noun))


class GridError(OSError):
    """The grid's path names something that cannot be loaded (``code``:
    19 cannot open, 20 read error, 18 out of memory; ``reason``: why,
    where there is more to say than the code's text: a directory or a
    device rather than a file, a file that is empty, cut short or no grid
    at all (its first bytes quoted), a GeoTIFF's fault, else empty)."""

    def __init__(self, path, code, reason=""):
        self.path = path
        self.code = int(code)
        self.reason = reason
        super().__init__(f"grid {path!r} cannot be loaded: "
                         f"{reason or error_text(code)} (error {code})")

    def __reduce__(self):
        return (type(self), (self.path, self.code, self.reason))


class GridNotFoundError(GridError, FileNotFoundError):
    """No grid file where one was named or looked for.

    ``tried``: the paths looked at, the name as given first; ``named_by``:
    what named the file (``"grids"`` for the ``grid=`` and ``grids=``
    arguments, ``"TOLVEX_GRID"``), or ``None`` when BeTA2007 was looked
    for on the search path."""

    def __init__(self, tried, named_by=None):
        self.tried = tuple(tried)
        self.named_by = named_by
        self.path = self.tried[0] if named_by or len(self.tried) == 1 else None
        self.code = 19
        self.reason = "not found"
        if named_by is None:
            text = ("no BeTA2007 grid file found (tried: " + ", ".join(self.tried) + "). "
                    + _GET_BETA2007 + ", or name the NTv2 file with grid=... or the "
                    "TOLVEX_GRID environment variable.")
        else:
            name = self.tried[0]
            text = f"grid file {name!r}"
            if named_by == "TOLVEX_GRID":
                text += " named by TOLVEX_GRID"
            text += " not found"
            if len(self.tried) > 1:
                text += " (tried: " + ", ".join(self.tried) + ")"
            text += "."
            if os.path.basename(name).lower() == "beta2007.gsb":
                text += " " + _GET_BETA2007 + "."
        OSError.__init__(self, text)

    def __reduce__(self):
        return (type(self), (self.tried, self.named_by))


_GET_GCG2016 = ("Heights between ETRS89 (+h) and DHHN2016 (+dhhn2016) need the German "
                "quasigeoid GCG2016 of the BKG (Bundesamt fuer Kartographie und Geodaesie), "
                "licensed CC BY 4.0: download it from the BKG's download pages (GCG2016, as "
                "text), or take PROJ-data's copy de_bkg_gcg2016.tif, and name it with "
                "geoid=... or the TOLVEX_GEOID environment variable, or put it into a grid "
                "folder (TOLVEX_GRID_PATH, ~/.local/share/proj, /usr/share/proj)")

#: The quasigeoid's file names looked for in the grid folders, in order.
GEOID_NAMES = ("de_bkg_gcg2016.tif", "GCG2016.tif", "GCG2016.gtx", "GCG2016.txt")


class QuasigeoidNotFoundError(GridError, FileNotFoundError):
    """No quasigeoid file where one was named or looked for; the message
    says where GCG2016 comes from.  ``tried``: the paths looked at."""

    def __init__(self, tried, named_by=None):
        self.tried = tuple(tried)
        self.named_by = named_by
        self.path = self.tried[0] if self.tried else None
        self.code = 19
        self.reason = "not found"
        where = (f"quasigeoid file {self.tried[0]!r} not found" if named_by
                 else "no quasigeoid found")
        OSError.__init__(self, f"{where} (tried: {', '.join(self.tried)}). {_GET_GCG2016}.")

    def __reduce__(self):
        return (type(self), (self.tried, self.named_by))


class GridMismatchError(GridError):
    """An unpickled Transformer found a grid file whose content differs
    from the one its original used, so its results would differ too."""

    def __init__(self, path, expected_sha256):
        self.path = path
        self.code = 25
        self.reason = ""
        self.expected_sha256 = expected_sha256
        OSError.__init__(self,
            f"the grid found here ({path}) differs from the one the Transformer "
            "was made with (SHA-256 " + expected_sha256[:16] + "...); install the "
            "same grid, or name it with grids=..., grid=... or TOLVEX_GRID")

    def __reduce__(self):
        return (type(self), (self.path, self.expected_sha256))


class GridSystemsError(GridError):
    """A grid loads but cannot shift between the Transformer's systems:
    its header gives other ellipsoids (a grid for another datum).
    ``shift`` names the datum shift (``"DHDN90 to ETRS89"``), ``reason``
    says which ellipsoid differs; ``code`` is 25."""

    def __init__(self, path, shift, reason):
        self.path = path
        self.code = 25
        self.shift = shift
        self.reason = reason
        OSError.__init__(self, f"grid {path!r} does not fit {shift}: {reason} (error 25)")

    def __reduce__(self):
        return (type(self), (self.path, self.shift, self.reason))


def error_text(code, lang="en"):
    """The reason for the library's error number ``code`` as text.

    ``lang`` is ``"en"`` (English) or ``"de"`` (German, the library's own
    texts).  Returns a Python string (UTF-8 when encoded); unknown codes
    give a text that says so.
    """
    return _native.error_text(int(code), lang)


def systems():
    """Every named coordinate system, as a list of tuples
    ``(name, epsg_codes, description, geographic)``; ``epsg_codes`` is a
    blank-separated string such as ``"EPSG:31467 EPSG:5677"`` or empty."""
    return list(_native.named_systems())


def _proj_user_folder():
    """PROJ's folder for the user's own grids (where QGIS and projsync put
    them), or None."""
    if os.name == "nt":
        local = os.environ.get("LOCALAPPDATA")
        return os.path.join(local, "proj") if local else None
    data = os.environ.get("XDG_DATA_HOME")
    if data and os.path.isabs(data):
        return os.path.join(data, "proj")
    home = os.environ.get("HOME")
    return os.path.join(home, ".local", "share", "proj") if home and os.path.isabs(home) else None


def _grid_folders():
    """Where a grid named by a bare file name is looked for, in order."""
    folders = [f for f in os.environ.get("TOLVEX_GRID_PATH", "").split(os.pathsep) if f]
    folders.append(_PACKAGE_DIR)
    user = _proj_user_folder()
    if user:
        folders.append(user)
    folders.append("/usr/share/proj")
    return folders


def _path_text(path, argument):
    """A grid's path as text: str and os.PathLike as they are, bytes decoded
    as os.fsdecode() does (the file system's encoding, undecodable bytes
    kept as surrogates, so that the same file opens)."""
    try:
        return os.fsdecode(path)
    except TypeError:
        raise TypeError(f"{argument} must name files by str, os.PathLike (such as "
                        f"pathlib.Path) or bytes, not {type(path).__name__}") from None


def _find_named(name, named_by):
    """The file the grid name ``name`` stands for: itself where it exists,
    else, for a bare file name, the first search folder holding it.  What
    exists is taken as the tool takes it, file or not: the load says what
    is wrong with it."""
    if os.path.exists(name):
        return name
    tried = [name]
    if not os.path.dirname(name) and not os.path.isabs(name):
        for folder in _grid_folders():
            candidate = os.path.join(folder, name)
            if os.path.exists(candidate):
                return candidate
            tried.append(candidate)
    raise GridNotFoundError(tried, named_by)


def find_grids(grids=None):
    """The paths of the grid files a Transformer with ``grids=grids`` uses,
    as a tuple in their order of priority.

    ``grids``: paths (str, or os.PathLike such as pathlib.Path; bytes are
    decoded as os.fsdecode() does) or file names; ``None`` takes the list
    in the ``TOLVEX_GRID`` environment variable (entries separated by
    ``os.pathsep``), else BeTA2007 from the search path
    (:data:`GRID_SEARCH_PATH`).  A bare file name not in the current folder
    is looked for in the folders of ``TOLVEX_GRID_PATH``, beside this
    package, in PROJ's user folder (``~/.local/share/proj``) and in
    ``/usr/share/proj``.  Raises :class:`GridNotFoundError` when a named
    file, or every file on the search path, is missing.
    """
    if grids is not None:
        if isinstance(grids, (str, bytes, os.PathLike)):
            raise TypeError("grids must be a list of paths; use grid= for one")
        names = [_path_text(g, "grids") for g in grids]
        if not names:
            raise ValueError("grids is empty: name at least one grid file")
        return tuple(_find_named(name, "grids") for name in names)
    from_environment = os.environ.get("TOLVEX_GRID")
    if from_environment:
        # Named explicitly: an absence is an error, not a reason to fall
        # back to another file silently.
        return tuple(_find_named(name, "TOLVEX_GRID")
                     for name in from_environment.split(os.pathsep) if name)
    tried = []
    for candidate in GRID_SEARCH_PATH:
        if os.path.isfile(candidate):
            return (candidate,)
        tried.append(candidate)
    raise GridNotFoundError(tried)


def find_geoid(geoid=None):
    """The path of the quasigeoid file a Transformer with ``geoid=geoid``
    uses: ``geoid`` (a path, or a bare file name looked for as grids are),
    else the ``TOLVEX_GEOID`` environment variable, else the first of
    :data:`GEOID_NAMES` in the current folder and the grid folders.  Raises
    :class:`QuasigeoidNotFoundError` when there is none."""
    named, named_by = None, None
    if geoid is not None:
        named, named_by = _path_text(geoid, "geoid"), "geoid"
    elif os.environ.get("TOLVEX_GEOID"):
        named, named_by = os.environ["TOLVEX_GEOID"], "TOLVEX_GEOID"
    names = [named] if named is not None else list(GEOID_NAMES)
    tried = []
    for name in names:
        try:
            return _find_named(name, named_by)
        except GridNotFoundError as missing:
            tried.extend(missing.tried)
    raise QuasigeoidNotFoundError(tried, named_by)


def _load_geoid(path):
    grid, code, reason = _native.load_quasigeoid(os.fsencode(path))
    if grid is None:
        raise GridError(path, code, reason)
    return grid


def find_grid(grid=None):
    """The path of the (first) grid file a Transformer with ``grid=grid``
    uses; see :func:`find_grids`."""
    return find_grids(None if grid is None else [_path_text(grid, "grid")])[0]


# Loaded grids by real path: (grid, SHA-256 of the file).
_grid_cache = {}
# A lock per grid while it loads, so that threads asking for the same file
# load it once and threads asking for another do not wait for it.
_grid_loading = {}
# Held only to look at or change the two dictionaries, never over a load.
_grid_cache_lock = threading.Lock()


def _forget_loads_in_progress():
    # Only the thread that called fork() goes on in the child: a lock that
    # another thread held (over a grid's load, say) would stay held there
    # for ever.  A grid that was loading loads again in the child.
    global _grid_cache_lock
    _grid_cache_lock = threading.Lock()
    _grid_loading.clear()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_forget_loads_in_progress)

# Grids reach gigabytes: hashed a block at a time, in bounded memory.
_HASH_BLOCK = 1 << 20


def _file_sha256(path):
    digest = hashlib.sha256()
    block = bytearray(_HASH_BLOCK)
    view = memoryview(block)
    with open(path, "rb", buffering=0) as file:
        while True:
            count = file.readinto(block)
            if not count:
                break
            digest.update(view[:count])
    return digest.hexdigest()


def _load_grid(path):
    """The loaded grid at ``path`` and the SHA-256 of its file, loading it on
    first use in this process."""
    key = os.path.realpath(path)
    with _grid_cache_lock:
        entry = _grid_cache.get(key)
        if entry is not None:
            return entry
        loading = _grid_loading.setdefault(key, threading.Lock())
    with loading:
        with _grid_cache_lock:
            entry = _grid_cache.get(key)
        if entry is None:
            grid, code, reason = _native.load_grid(os.fsencode(key))
            if grid is None:
                raise GridError(path, code, reason or _why_no_grid(key))
            entry = (grid, _file_sha256(key))
            with _grid_cache_lock:
                _grid_cache[key] = entry
                # Later callers find the entry; those waiting on `loading`
                # find it once they have it.
                _grid_loading.pop(key, None)
        return entry


# The NTv2 layout as far as a file's kind and size are checked against it
# here: 16-byte records, first an overview header of 11 (its record count
# at byte 8, the key NUM_SREC at byte 16 as the reader's mark, the records
# per sub-grid header at 24, the sub-grids at 40), then per sub-grid a
# header (its name at byte 8, its node count at 168) and a record per node.
_NTV2_RECORD = 16
_NTV2_HEADER = 11 * _NTV2_RECORD
_NTV2_MARK_AT, _NTV2_MARK = 16, b"NUM_SREC"
_NTV2_OVERVIEW_RECORDS_AT, _NTV2_SUBGRID_RECORDS_AT, _NTV2_SUBGRIDS_AT = 8, 24, 40
_NTV2_SUBGRID_NAME_AT, _NTV2_NODES_AT = 8, 168
_NTV2_MAX_SUBGRIDS = 65535
_TIFF_MARKS = (b"II*\0", b"MM\0*", b"II+\0", b"MM\0+")
# Bytes of a file's start quoted when it is no grid.
_QUOTED_START = 16


def _ntv2_int32(record, offset):
    return int.from_bytes(record[offset:offset + 4], "little", signed=True)


def _ntv2_shortfall(file, size, overview):
    """Where an NTv2 file ends before its headers say it does, or ""."""
    offset = _ntv2_int32(overview, _NTV2_OVERVIEW_RECORDS_AT) * _NTV2_RECORD
    header_size = _ntv2_int32(overview, _NTV2_SUBGRID_RECORDS_AT) * _NTV2_RECORD
    count = _ntv2_int32(overview, _NTV2_SUBGRIDS_AT)
    if offset < 0 or header_size < _NTV2_HEADER or not 0 <= count <= _NTV2_MAX_SUBGRIDS:
        return ""
    for k in range(count):
        file.seek(offset)
        header = file.read(_NTV2_HEADER)
        if len(header) < _NTV2_HEADER:
            return (f"the file is cut short: {size} bytes, and sub-grid {k + 1} of {count} "
                    f"would begin at byte {offset}")
        nodes = _ntv2_int32(header, _NTV2_NODES_AT)
        end = offset + header_size + max(nodes, 0) * _NTV2_RECORD
        if end > size:
            name = header[_NTV2_SUBGRID_NAME_AT:_NTV2_RECORD].decode("ascii", "replace").strip()
            return (f"the file is cut short: {size} bytes, and sub-grid {k + 1} of {count} "
                    f"({name}, {nodes} nodes) ends at byte {end}")
        offset = end
    return ""


def _file_kind(mode):
    for test, kind in ((stat.S_ISDIR, "a directory"), (stat.S_ISCHR, "a character device"),
                       (stat.S_ISBLK, "a block device"), (stat.S_ISFIFO, "a named pipe"),
                       (stat.S_ISSOCK, "a socket")):
        if test(mode):
            return kind
    return "no regular file"


def _why_no_grid(path):
    """What is wrong with the file at ``path`` that the loader refused
    without a reason of its own, as its kind and its bytes tell; "" where
    they look like a grid's."""
    try:
        mode = os.stat(path).st_mode
    except FileNotFoundError:
        return "the file does not exist (any more)"
    except OSError as error:
        return f"the file cannot be looked at: {error.strerror}"
    if not stat.S_ISREG(mode):
        return f"it is {_file_kind(mode)}, not a grid file"
    # Without O_NONBLOCK a FIFO put in the file's place meanwhile would
    # keep the open waiting for a writer.
    try:
        descriptor = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0)
                             | getattr(os, "O_BINARY", 0))
    except OSError as error:
        return f"the file cannot be opened: {error.strerror}"
    with os.fdopen(descriptor, "rb") as file:
        info = os.fstat(file.fileno())
        if not stat.S_ISREG(info.st_mode):
            return f"it is {_file_kind(info.st_mode)}, not a grid file"
        start = file.read(_NTV2_HEADER)
        if not start:
            return "the file is empty"
        if start[:4] in _TIFF_MARKS:
            return ""
        ntv2 = start.startswith(b"NUM_OREC") or (
            start[_NTV2_MARK_AT:_NTV2_MARK_AT + len(_NTV2_MARK)] == _NTV2_MARK)
        if not ntv2:
            return ("it is no NTv2 or GeoTIFF grid: the file begins "
                    f"{start[:_QUOTED_START]!r}")
        if len(start) < _NTV2_HEADER:
            return (f"the file is too short for an NTv2 grid: {len(start)} bytes, "
                    f"where its header alone takes {_NTV2_HEADER}")
        if start[_NTV2_MARK_AT:_NTV2_MARK_AT + len(_NTV2_MARK)] != _NTV2_MARK:
            return f"its NTv2 header has no NUM_SREC record at byte {_NTV2_MARK_AT}"
        return _ntv2_shortfall(file, info.st_size, start)


def _unpickle_transformer(source, target, grid, grid_sha256s, grids=None, geoid=None):
    transformer = Transformer(source, target, grid, grids=grids, geoid=geoid)
    # Looked up afresh in this process (a Dask worker, say), each grid may be
    # another file than the original's: the same standard file is fine,
    # a different one would change results without a word.
    found = transformer._grid_sha256s
    for i, expected in enumerate(grid_sha256s):
        if i >= len(found) or found[i] != expected:
            path = transformer.grids[i] if i < len(transformer.grids) else None
            raise GridMismatchError(path, expected)
    return transformer


def _resolve_system(name):
    """The plan system's entry (name, numbers) of ``name``; a name with a
    height part gives its plan part's."""
    found = _native.find_system(str(name))
    if found is None:
        known = ", ".join(entry[0] for entry in _native.named_systems())
        raise ValueError(f"unknown coordinate system {name!r}: use one of {known}, "
                         "or an EPSG code such as 'EPSG:31467'")
    return found


def _resolve_system_and_height(name):
    """The plan system's entry of ``name`` and its height part (0 none, 1
    +h, 2 +dhhn2016); ValueError for a DHDN90 system with a height part."""
    height, refusal = _native.find_height(str(name))
    if refusal:
        raise ValueError(refusal)
    return _resolve_system(name), height


_HEIGHT_SUFFIXES = ("", "+h", "+dhhn2016")
# What becomes of heights (engine/transformer.h's HeightStep).
_HEIGHTS_COPIED, _HEIGHTS_REFUSED = 0, 3


# What numpy would take for a float without a word, and must not: the
# imaginary part dropped, a date as nanoseconds, a number read from text,
# True as 1 (a mask or a comparison passed in place of coordinates).
_NOT_NUMBERS = {
    "b": "booleans",
    "c": "complex numbers",
    "M": "dates and times",
    "m": "time spans",
    "S": "text",
    "U": "text",
    "V": "records",
}


def _refuse(name, what):
    raise TypeError(f"{name} must be real numbers (int or float, NaN or None for a "
                    f"missing value), not {what}")


def _objects_as_float(objects, name):
    """An object array of numbers and missing values as float64."""
    pandas = sys.modules.get("pandas")
    missing_na = type(pandas.NA) if pandas is not None else None
    kinds = set(map(type, objects.ravel()))
    for kind in kinds:
        if kind is type(None) or kind is missing_na:
            continue
        if (issubclass(kind, (bool, np.bool_)) or not issubclass(kind, numbers.Number)
                or (issubclass(kind, numbers.Complex) and not issubclass(kind, numbers.Real))):
            _refuse(name, f"{kind.__name__} values")
    if missing_na in kinds:
        # numpy cannot turn pd.NA into a float; it fails as an invalid point.
        flat = (np.nan if value is pandas.NA else value for value in objects.ravel())
        return np.fromiter(flat, dtype=np.float64, count=objects.size).reshape(objects.shape)
    return np.asarray(objects, dtype=np.float64)


def _as_float_array(values, name):
    to_numpy = getattr(values, "to_numpy", None)
    if to_numpy is not None and not isinstance(values, np.ndarray):
        # pandas: the column's own type, nullable ones included.
        kind = getattr(getattr(values, "dtype", None), "kind", "O")
        if kind in _NOT_NUMBERS:
            _refuse(name, f"{_NOT_NUMBERS[kind]} ({values.dtype})")
        if kind == "O":
            return _objects_as_float(to_numpy(dtype=object), name)
        # Nullable columns hold pd.NA, which becomes NaN here and fails as
        # an invalid point.
        try:
            array = to_numpy(dtype=np.float64, na_value=np.nan)
        except TypeError:
            array = to_numpy(dtype=np.float64)
    else:
        array = np.asarray(values)
        kind = array.dtype.kind
        if kind in _NOT_NUMBERS:
            _refuse(name, f"{_NOT_NUMBERS[kind]} ({array.dtype})")
        if kind == "O":
            return _objects_as_float(array, name)
        array = np.asarray(array, dtype=np.float64)
    if array.dtype != np.float64:
        _refuse(name, str(array.dtype))
    return array


_WKB_FORMS = {"input": 0, "iso": 1, "ewkb": 2}
_BYTE_ORDERS = {"input": 0, "little": 1, "big": 2}
_GEOMETRY_ERRORS = ("raise", "empty", "none")


def _option(value, choices, name):
    try:
        return choices[value]
    except (KeyError, TypeError):
        raise ValueError(f"{name} must be one of {tuple(choices)}, not {value!r}") from None


def _geometry_list(geometries):
    """The geometries as a flat list (None for missing ones) and the shape
    to give the results."""
    if isinstance(geometries, (bytes, bytearray, memoryview, str)):
        raise TypeError("geometries must be a sequence of WKB (a list, numpy array or pandas "
                        "Series); put a single geometry in a list")
    if isinstance(geometries, np.ndarray):
        return geometries.ravel().tolist(), geometries.shape
    to_numpy = getattr(geometries, "to_numpy", None)
    if to_numpy is not None:
        # pandas: a missing value may be None, NaN or pd.NA.
        pandas = sys.modules.get("pandas")
        values = to_numpy(dtype=object)
        if pandas is not None:
            missing = pandas.isna(values)
            if missing.any():
                values = values.copy()
                values[missing] = None
        return values.tolist(), values.shape
    items = list(geometries)
    return items, (len(items),)


def _threads_argument(threads):
    if threads is None:
        return 0
    if int(threads) < 1:
        raise ValueError("threads must be at least 1")
    return int(threads)


def _check_geometry_results(status, point, refused, errors, label=lambda i: i,
                            noun="geometry"):
    """Raises for a refused geometry, and with errors="raise" for the first
    one whose point failed; ``label`` turns a position into its name."""
    if refused is not None:
        position, reason = refused
        raise GeometryError(label(position), reason, noun)
    if errors == "raise":
        failed = np.flatnonzero(status)
        if failed.size:
            first = int(failed[0])
            raise GeometryTransformError(label(first), status[first], point[first],
                                         failed.size, noun)


def _datum(system):
    # WGS84 (10) is handled as ETRS89 (163): no datum shift between them.
    reference = system[1]
    return 163 if reference == 10 else reference


# Python's own numbers (numpy's float64 is one) take the one-point path;
# bool, an int too, is refused on the array path.
_PLAIN_NUMBERS = (float, int)
# The dtype of native float64 arrays, one object numpy hands every one of them.
_FLOAT64 = np.dtype(np.float64)


class Transformer:
    """Transforms coordinates from the system ``source`` to ``target``.

    ``source``, ``target``: system names (``"gk3"``, ``"EPSG:31467"``,
    ``"31467"``; see :func:`systems`).  ``grid``: path of one grid file
    (BeTA2007's); ``grids``: several, in their order of priority, each
    point shifted by the first that covers it (a state's grid, then
    BeTA2007); NTv2 or GeoTIFF files, named by str, os.PathLike (such as
    pathlib.Path) or bytes, looked up as :func:`find_grids` says.  A path
    that names no grid raises :class:`GridError` saying what it names
    instead, a missing file :class:`GridNotFoundError`.  With neither, BeTA2007 is looked up (``TOLVEX_GRID``, the package's
    copy, ``/usr/share/proj/BETA2007.gsb``).  Grids are needed, and looked
    up, only when the two systems are on different datums; a grid whose
    ellipsoids do not fit that datum shift raises :class:`GridSystemsError`
    here.  ``grids`` (attribute): the paths (str) of the grid files used, in
    their order; empty when none is needed.

    A Transformer is immutable, may be used from several threads at once,
    and pickles as its arguments: an unpickled copy (on a Dask worker, say)
    looks the grids up in its own process, and each process loads a grid
    file once.  Unpickling raises :class:`GridMismatchError` when a grid
    found there differs in content from the original's.
    """

    def __init__(self, source, target, grid=None, grids=None, geoid=None):
        if grid is not None and grids is not None:
            raise ValueError("give grid= (one file) or grids= (a list), not both")
        if isinstance(grids, (str, bytes, os.PathLike)):
            raise TypeError("grids must be a list of paths; use grid= for one")
        self._source_name = str(source)
        self._target_name = str(target)
        self._grid_argument = None if grid is None else _path_text(grid, "grid")
        self._grids_argument = (None if grids is None
                                else [_path_text(g, "grids") for g in grids])
        self._geoid_argument = None if geoid is None else _path_text(geoid, "geoid")
        source_entry, source_height = _resolve_system_and_height(source)
        target_entry, target_height = _resolve_system_and_height(target)
        self.source = source_entry[0] + _HEIGHT_SUFFIXES[source_height]
        self.target = target_entry[0] + _HEIGHT_SUFFIXES[target_height]
        self._source = tuple(source_entry[1:])
        self._target = tuple(target_entry[1:])
        step = _native.height_step(self._source, source_height, self._target, target_height)
        if step == _HEIGHTS_REFUSED:
            raise ValueError(
                f"heights from {self.source!r} to {self.target!r}: both systems need a height "
                "part (+h or +dhhn2016, say etrs89+h to utm32+dhhn2016), on ETRS89; without "
                "height parts on either side a z array is returned unchanged")
        #: The quasigeoid file the heights go through, or None when the
        #: systems' heights need none.
        self.geoid = None
        quasigeoid = None
        if step != _HEIGHTS_COPIED:
            self.geoid = find_geoid(self._geoid_argument)
            quasigeoid = _load_geoid(self.geoid)
        self._chain = None
        self._grid_handles = ()
        self._grid_sha256s = ()
        self.grids = ()
        self.grid_path = None
        if (_datum(self._source) != _datum(self._target) or grid is not None
                or grids is not None):
            named = self._grids_argument
            if named is None and self._grid_argument is not None:
                named = [self._grid_argument]
            self.grids = find_grids(named)
            loaded = [_load_grid(path) for path in self.grids]
            self.grid_path = self.grids[0]
            self._grid_handles = tuple(grid for grid, _ in loaded)
            self._grid_sha256s = tuple(sha for _, sha in loaded)
            self._chain = _native.make_chain(list(self._grid_handles))
            misfit = _native.find_misfit(self._chain, self._source, self._target)
            if misfit is not None:
                index, shift, reason = misfit
                raise GridSystemsError(self.grids[index], shift, reason)
        self._transformation = _native.Transformation(self._source, self._target, self._chain,
                                                      quasigeoid, source_height, target_height)

    def __reduce__(self):
        return (_unpickle_transformer, (self._source_name, self._target_name,
                                        self._grid_argument, self._grid_sha256s,
                                        self._grids_argument, self._geoid_argument))

    def __dask_tokenize__(self):
        return (Transformer, self._source_name, self._target_name, self._grid_argument,
                self._grids_argument, self._grid_sha256s, self._geoid_argument)

    def __repr__(self):
        if len(self.grids) > 1:
            grids = f", grids={list(self.grids)!r}"
        else:
            grids = f", grid={self.grid_path!r}" if self.grid_path else ""
        geoid = f", geoid={self.geoid!r}" if self.geoid else ""
        return f"Transformer({self._source_name!r}, {self._target_name!r}{grids}{geoid})"

    def transform(self, x, y, z=None, *legacy, errors="nan", return_status=False, threads=None,
                  return_grid=False):
        """Transforms the points ``(x, y)``, or ``(x, y, z)`` with heights.

        ``x``, ``y``: numbers, lists, numpy arrays or pandas Series of the
        same shape; easting and northing in metres (a Gauss-Krueger or
        UTM easting with its strip or zone number in the millions where the
        source system says so), or longitude and latitude in decimal
        degrees.  NaN, infinite or missing values fail as invalid points,
        as do a latitude beyond +-90 degrees and a natural-zone UTM easting
        whose millions name no zone from 1 to 60.
        Booleans, complex numbers, dates, time spans and text raise
        :class:`TypeError`.

        ``z``: heights in metres, of the shape of ``x``: ellipsoidal ETRS89
        heights for a source with ``+h``, DHHN2016 normal heights for one
        with ``+dhhn2016``; converted to the target's height part through
        the quasigeoid (H = h - zeta), or returned unchanged when neither
        system has a height part.  As in pyproj, the third positional
        argument is the heights and the others are keyword-only; a string
        in its place is still ``errors`` (with ``return_status``,
        ``threads``, ``return_grid`` positional after it), as before.

        ``errors``: what a point that fails becomes: ``"nan"`` (default)
        gives NaN in every result (a point outside the quasigeoid fails
        whole); ``"raise"`` raises
        :class:`TransformError` naming the first failing point.

        ``return_status``: also return each point's status, a uint16
        array of the input's shape: 0 for success, else the library's
        error number (:func:`error_text` gives the reason; 24 is a point
        outside the grid, 6 an invalid coordinate).

        ``threads``: threads for this call; ``None`` uses one per core for
        large arrays.  The results do not depend on it.

        ``return_grid``: also return each point's grid, an int16 array of
        the input's shape: the index in :attr:`grids` of the grid that
        shifted the point, or -1 where none did (a failed point, or no
        datum shift needed).

        Returns ``(x, y)`` (``(x, y, z)`` with heights), then ``status`` if
        asked, then ``grid`` if asked: float64 arrays of the input's shape
        (numpy scalars for scalar input) in the target system's units.
        """
        if isinstance(z, str):
            # The call of before heights: transform(x, y, errors, ...).
            if len(legacy) > 3:
                raise TypeError("transform() takes at most 6 positional arguments")
            errors = z
            z = None
            names = ("return_status", "threads", "return_grid")
            values = dict(zip(names, legacy))
            return_status = values.get("return_status", return_status)
            threads = values.get("threads", threads)
            return_grid = values.get("return_grid", return_grid)
        elif legacy:
            raise TypeError("transform() takes x, y and z positionally; errors, "
                            "return_status, threads and return_grid by keyword")
        if z is not None:
            return self._transform_3d(x, y, z, errors, return_status, threads, return_grid)
        if errors == "nan":
            fail_nan = True
        elif errors == "raise":
            fail_nan = False
        else:
            raise ValueError(f"errors must be one of {_ERRORS_MODES}, not {errors!r}")
        # Arrays of numpy's own float64, the common case, go to the engine
        # as they are: a call on a few points costs about as much as its
        # checks and conversions.
        if (type(x) is np.ndarray and type(y) is np.ndarray and x.dtype is _FLOAT64
                and y.dtype is _FLOAT64):
            xs, ys = x, y
        elif (isinstance(x, _PLAIN_NUMBERS) and isinstance(y, _PLAIN_NUMBERS)
                and not isinstance(x, bool) and not isinstance(y, bool)):
            return self._transform_point(float(x), float(y), fail_nan, return_status,
                                         return_grid)
        else:
            xs = _as_float_array(x, "x")
            ys = _as_float_array(y, "y")
        if threads is None:
            threads = 0
        elif int(threads) < 1:
            raise ValueError("threads must be at least 1")
        else:
            threads = int(threads)
        failed, x_out, y_out, status, grid = self._transformation.transform(
            xs, ys, fail_nan, threads, return_grid)
        if failed and not fail_nan:
            first = int(np.flatnonzero(status)[0])
            shape = status.shape
            index = np.unravel_index(first, shape) if len(shape) != 1 else first
            if isinstance(index, tuple):
                index = tuple(int(i) for i in index)
            raise TransformError(index, status.flat[first], failed)
        if return_status:
            result = (x_out, y_out, status, grid) if return_grid else (x_out, y_out, status)
        else:
            result = (x_out, y_out, grid) if return_grid else (x_out, y_out)
        if not x_out.ndim:
            result = tuple(r[()] for r in result)
        return result

    def factors(self, x, y, threads=None):
        """The meridian convergence and point scale factor of the target
        system's projection at the points ``(x, y)``.

        ``x``, ``y``: the points in the source system, as :meth:`transform`
        takes them; each is transformed, and the factors are those of the
        target's exact transverse Mercator at the result.  The target must
        be Gauss-Krueger or UTM: a geographic one raises :class:`ValueError`.

        Returns ``(convergence, scale)``: float64 arrays of the input's
        shape (numpy scalars for scalar input).  ``convergence`` in
        degrees, the bearing of grid north measured clockwise from true
        north (GeographicLib's gamma: positive east of the central meridian
        in the northern hemisphere); ``scale`` the point scale factor, the
        strip system's factor included (0.9996 on a UTM zone's meridian).
        A point that fails gets NaN in both.
        """
        if self._target[0] not in (2, 3):
            raise ValueError(f"factors need a projected target (Gauss-Krueger or UTM), "
                             f"not {self.target!r}: a geographic one has no grid north "
                             "and no scale")
        x_out, y_out = self.transform(x, y, threads=threads)
        convergence, scale = _native.grid_factors(self._target, np.asarray(x_out, np.float64),
                                                  np.asarray(y_out, np.float64))
        if not convergence.ndim:
            return convergence[()], scale[()]
        return convergence, scale

    @property
    def srid(self):
        """The EPSG code of the target system, which transform_wkb() writes
        into EWKB (25832 for utm32, 4258 for etrs89); 0 for a natural strip
        or zone, which has none."""
        return _native.srid_of(self._target)

    def transform_wkb(self, geometries, errors="raise", return_status=False, wkb_form="input",
                      byte_order="input", threads=None):
        """Transforms geometries given as WKB or EWKB, all in one batch.

        ``geometries``: a list, tuple, numpy object array or pandas Series
        of ``bytes`` (or ``bytearray``, ``memoryview``), each one geometry's
        WKB as shapely's ``to_wkb()``, GDAL's ``ExportToWkb()`` or
        PostGIS's ``ST_AsEWKB()`` give it; None (NaN, pd.NA) for a missing
        geometry, which stays None.  Read: both byte orders, 2D, Z, M and
        ZM as ISO codes or EWKB flags, an EWKB SRID; points, lines,
        polygons, their multi forms, collections, curves (only their
        control points move), polyhedral surfaces, TINs and triangles.
        Coordinates are easting first (or longitude), as WKB holds them,
        whatever axis order the EPSG definition gives.  M comes back
        unchanged, and so does Z unless the systems' height parts differ
        (``+h`` and ``+dhhn2016``): then every Z goes through the
        quasigeoid as :meth:`transform` converts ``z``, and a geometry
        without Z raises :class:`GeometryError` (it has no height to
        convert).  Empty geometries (POINT EMPTY as NaN, NaN) stay as they
        are.

        ``errors``: what a geometry with a point that fails becomes:
        ``"raise"`` (default) raises :class:`GeometryTransformError` naming
        the first such geometry, its point and the reason; ``"empty"``
        gives the empty geometry of its type; ``"none"`` gives None.

        ``return_status``: also return, per geometry, ``status`` (uint16:
        0, or the library's error number for its first failed point;
        :func:`error_text` gives the reason) and ``point`` (int64: that
        point's index in the geometry, -1 for none).

        ``wkb_form``: ``"input"`` (default) writes each geometry as it came
        (ISO codes or EWKB flags, each part in its own byte order), so
        shapely and PostGIS get back the form they gave; ``"iso"`` writes
        ISO codes without SRID (OGC's form, as GDAL's ``ExportToIsoWkb()``);
        ``"ewkb"`` writes EWKB with the target's SRID (:attr:`srid`), as
        PostGIS's ``ST_GeomFromEWKB()`` takes it.  An EWKB SRID in the
        input is always replaced by the target's.  ``byte_order``:
        ``"input"``, ``"little"`` or ``"big"``.

        ``threads``: as for :meth:`transform`; the results do not depend on
        it.  The interpreter lock is released while a large batch runs.

        Returns a numpy object array of ``bytes`` (None where the input has
        None, or where ``errors="none"`` and the geometry failed) of the
        input's shape, then ``status`` and ``point`` if asked.  Bytes that
        are no WKB, and an SRID that names another system than the source,
        raise :class:`GeometryError` whatever ``errors`` says.
        """
        if errors not in _GEOMETRY_ERRORS:
            raise ValueError(f"errors must be one of {_GEOMETRY_ERRORS}, not {errors!r}")
        codes = _option(wkb_form, _WKB_FORMS, "wkb_form")
        order = _option(byte_order, _BYTE_ORDERS, "byte_order")
        items, shape = _geometry_list(geometries)
        wkb, status, point, refused = self._transformation.transform_wkb(
            items, codes, order, errors == "empty", _threads_argument(threads))
        if len(shape) == 1:
            label = int
        else:
            def label(position):
                return tuple(int(i) for i in np.unravel_index(position, shape))
        _check_geometry_results(status, point, refused, errors, label)
        wkb = wkb.reshape(shape)
        if return_status:
            return wkb, status.reshape(shape), point.reshape(shape)
        return wkb

    def _transform_3d(self, x, y, z, errors, return_status, threads, return_grid):
        if errors not in _ERRORS_MODES:
            raise ValueError(f"errors must be one of {_ERRORS_MODES}, not {errors!r}")
        fail_nan = errors == "nan"
        if all(isinstance(v, _PLAIN_NUMBERS) and not isinstance(v, bool) for v in (x, y, z)):
            x_out, y_out, z_out, status, grid = self._transformation.transform_point_3d(
                float(x), float(y), float(z), fail_nan)
            if status and not fail_nan:
                raise TransformError((), status, 1)
            result = [np.float64(x_out), np.float64(y_out), np.float64(z_out)]
            if return_status:
                result.append(np.uint16(status))
            if return_grid:
                result.append(np.int16(grid))
            return tuple(result)
        xs = _as_float_array(x, "x")
        ys = _as_float_array(y, "y")
        zs = _as_float_array(z, "z")
        threads = _threads_argument(threads)
        failed, x_out, y_out, z_out, status, grid = self._transformation.transform(
            xs, ys, fail_nan, threads, return_grid, zs)
        if failed and not fail_nan:
            first = int(np.flatnonzero(status)[0])
            shape = status.shape
            index = np.unravel_index(first, shape) if len(shape) != 1 else first
            if isinstance(index, tuple):
                index = tuple(int(i) for i in index)
            raise TransformError(index, status.flat[first], failed)
        result = [x_out, y_out, z_out]
        if return_status:
            result.append(status)
        if return_grid:
            result.append(grid)
        if not x_out.ndim:
            result = [r[()] for r in result]
        return tuple(result)

    def _transform_point(self, x, y, fail_nan, return_status, return_grid):
        x_out, y_out, status, grid = self._transformation.transform_point(x, y, fail_nan)
        if status and not fail_nan:
            raise TransformError((), status, 1)
        result = [np.float64(x_out), np.float64(y_out)]
        if return_status:
            result.append(np.uint16(status))
        if return_grid:
            result.append(np.int16(grid))
        return tuple(result)
