-- SPDX-License-Identifier: MIT
\echo Use "CREATE EXTENSION tolvex" to load this file. \quit

-- STABLE, not IMMUTABLE: the result depends on grid files, which the
-- database does not own, and on the settings tolvex.grids and
-- tolvex.grid_path; an index or a plan built on a folded constant would
-- keep the old result when either changes.  PARALLEL SAFE: every worker
-- loads the grids itself and gets the leader's settings.  Not STRICT: a
-- NULL source or grids takes the default; a NULL geom or target gives NULL.
CREATE FUNCTION tolvex_transform(geom geometry, target text, source text DEFAULT NULL,
                                 grids text[] DEFAULT NULL)
RETURNS geometry
AS 'MODULE_PATHNAME', 'tolvex_transform'
LANGUAGE C STABLE PARALLEL SAFE COST 100;

CREATE FUNCTION tolvex_try_transform(geom geometry, target text, source text DEFAULT NULL,
                                     grids text[] DEFAULT NULL)
RETURNS geometry
AS 'MODULE_PATHNAME', 'tolvex_try_transform'
LANGUAGE C STABLE PARALLEL SAFE COST 100;

COMMENT ON FUNCTION tolvex_transform(geometry, text, text, text[]) IS
'The geometry in the system target (utm32, EPSG:25832, 25832, gk3, etrs89 ...), from the system of its SRID or source (gk: each point''s strip from its easting), with the grids named, tolvex.grids, or /usr/share/proj/BETA2007.gsb; a point that fails raises an error naming it';
COMMENT ON FUNCTION tolvex_try_transform(geometry, text, text, text[]) IS
'tolvex_transform(), but NULL where a point of the geometry fails';
