# SPDX-License-Identifier: MIT
"""Transformations of Dask collections, computed where the data lies.

Both helpers only add a step to the task graph: each partition or block is
transformed by the worker that holds it, with a :class:`tolvex.Transformer`
that travels to the workers as its arguments and loads its grid once per
worker process.  Read the data on the workers (``dask.dataframe.read_csv``,
``read_parquet``, ...): sending arrays from the client to the workers and
back costs about as much as transforming them.

Units as in :meth:`tolvex.Transformer.transform`: metres, or decimal
degrees with longitude first.

Each partition or block runs on one thread (``threads=1``): Dask already
runs as many tasks at once as its workers have threads, which is usually
one per core, and more threads per task would only compete with them.
``threads=None`` takes every core per task, for workers with fewer
threads than cores.
"""

import math
import re

import dask.array as da
import numpy as np

from . import Transformer, TransformError

__all__ = ["transform_dataframe", "transform_array"]


def _column_suffix(target):
    return re.sub(r"[^0-9a-z]+", "_", str(target).lower()).strip("_")


def _transform_partition(frame, transformer, x, y, x_out, y_out, status, grid_column, errors,
                         threads, z=None, z_out=None):
    heights = () if z is None else (frame[z],)
    try:
        result = transformer.transform(frame[x], frame[y], *heights, errors=errors,
                                       return_status=status is not None, threads=threads,
                                       return_grid=grid_column is not None)
    except TransformError as error:
        # The position inside one partition means nothing to the caller;
        # the row's label does.
        raise TransformError(frame.index[error.index], error.code, error.failed) from None
    frame = frame.copy()
    frame[x_out] = result[0]
    frame[y_out] = result[1]
    if z is not None:
        frame[z_out] = result[2]
    if status is not None:
        frame[status] = result[2 + len(heights)]
    if grid_column is not None:
        frame[grid_column] = result[-1]
    return frame


def transform_dataframe(ddf, source, target, x="x", y="y", *, x_out=None, y_out=None,
                        status=None, grid=None, grids=None, grid_column=None, errors="nan",
                        threads=1, z=None, z_out=None, geoid=None):
    """A ``dask.dataframe`` with the columns ``x``, ``y`` transformed from
    ``source`` to ``target`` added to ``ddf``.

    The new columns are float64, named ``x_out`` and ``y_out`` (by default
    ``x`` and ``y`` with the target's name appended, e.g. ``"x_utm32"``).
    ``status``: a column name for each point's uint16 status (0, or the
    library's error number), or ``None`` for none.  ``grid_column``: a
    column name for each point's int16 grid (its index in the
    Transformer's ``grids``, -1 for none), or ``None``.  ``grid``,
    ``grids`` as for :class:`tolvex.Transformer` and ``errors`` as for
    :meth:`tolvex.Transformer.transform`; with
    ``errors="raise"`` the computation fails with a :class:`TransformError`
    that names the row's index label.  ``threads``: threads per partition
    (see below).

    ``z``: the column of heights, converted as the systems' height parts
    say (``"etrs89+h"`` to ``"utm32+dhhn2016"``) through the quasigeoid
    ``geoid`` (as for :class:`tolvex.Transformer`) into ``z_out`` (by
    default ``z`` with the target's name appended).

    Returns a lazy ``dask.dataframe.DataFrame``; nothing is computed here.
    """
    transformer = Transformer(source, target, grid=grid, grids=grids, geoid=geoid)
    suffix = _column_suffix(transformer.target)
    x_out = x_out if x_out is not None else f"{x}_{suffix}"
    y_out = y_out if y_out is not None else f"{y}_{suffix}"
    if z is not None and z_out is None:
        z_out = f"{z}_{suffix}"
    arguments = (transformer, x, y, x_out, y_out, status, grid_column, errors, threads, z,
                 z_out)
    # The empty meta frame goes through the same function, so the columns'
    # names, order and types are exactly what the partitions will have.
    meta = _transform_partition(ddf._meta, *arguments)
    return ddf.map_partitions(_transform_partition, *arguments, meta=meta)


def _transform_blocks(x, y, transformer, errors, with_status, with_grid, threads, *z):
    result = transformer.transform(x, y, *z, errors=errors, return_status=with_status,
                                   threads=threads, return_grid=with_grid)
    # Status codes and grid indices are exact in float64, so one array
    # carries all.
    return np.stack([np.asarray(r, dtype=np.float64) for r in result])


def transform_array(x, y, source, target, *, grid=None, grids=None, errors="nan",
                    return_status=False, threads=1, return_grid=False, z=None, geoid=None):
    """Transforms two ``dask.array`` arrays of the same shape from
    ``source`` to ``target``, block by block.

    ``y`` is rechunked to ``x``'s chunks when they differ.  Both need
    known chunk sizes (``compute_chunk_sizes()`` after a boolean
    selection), else ``ValueError``.  ``grid`` and ``grids`` as for
    :class:`tolvex.Transformer`, ``errors``, ``return_status`` and
    ``return_grid`` as for :meth:`tolvex.Transformer.transform`;
    ``threads``: threads per block (see below).

    ``z``: heights of ``x``'s shape, converted as the systems' height parts
    say through the quasigeoid ``geoid`` (as for :class:`tolvex.Transformer`).

    Returns lazy arrays ``(x, y)`` (float64; ``(x, y, z)`` with heights),
    then ``status`` (uint16) and ``grid`` (int16) as asked, with ``x``'s
    shape and chunks.
    """
    transformer = Transformer(source, target, grid=grid, grids=grids, geoid=geoid)
    x = da.asarray(x)
    y = da.asarray(y)
    heights = ()
    if z is not None:
        heights = (da.asarray(z),)
    for name, array in (("x", x), ("y", y)) + tuple(("z", h) for h in heights):
        if any(math.isnan(size) for size in array.shape):
            raise ValueError(
                f"{name} has unknown chunk sizes (shape {array.shape}), as after a "
                f"boolean selection: compute them first with "
                f"{name}.compute_chunk_sizes(), or build both arrays from the same "
                "dataframe with to_dask_array(lengths=True)")
    if x.shape != y.shape:
        raise ValueError(f"x and y differ in shape: {x.shape} and {y.shape}")
    if y.chunks != x.chunks:
        y = y.rechunk(x.chunks)
    if heights:
        if heights[0].shape != x.shape:
            raise ValueError(f"x and z differ in shape: {x.shape} and {heights[0].shape}")
        heights = (heights[0].rechunk(x.chunks),)
    layers = 2 + len(heights) + bool(return_status) + bool(return_grid)
    stacked = da.map_blocks(_transform_blocks, x, y, transformer, errors, return_status,
                            return_grid, threads, *heights, new_axis=0,
                            chunks=((layers,),) + x.chunks, dtype=np.float64,
                            meta=np.empty((0,) * (x.ndim + 1)))
    result = [stacked[i] for i in range(2 + len(heights))]
    if return_status:
        result.append(stacked[2 + len(heights)].astype(np.uint16))
    if return_grid:
        result.append(stacked[layers - 1].astype(np.int16))
    return tuple(result)
