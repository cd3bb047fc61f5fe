-- Conversions as a GIS officer asks for them: the source from the
-- geometry's SRID or from source =>, the target in the tool's spellings,
-- every geometry type with its Z and M, empty geometries, NULL, and tables
-- converted in one statement.

-- The point of docs/postgres.md, Gauss-Krueger strip 3 to UTM zone 32.
SELECT ST_AsEWKT(tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32'), 4);

-- Every spelling of a target names its system, whose first EPSG code
-- becomes the SRID (EPSG:5677 is strip 3 as EPSG:31467).
SELECT target, ST_AsEWKT(tolvex_transform('SRID=31467;POINT(3500000 5500000)', target), 9)
FROM (VALUES ('utm32'), ('UTM32'), ('EPSG:25832'), ('epsg:25832'), ('25832'), ('utm32z'),
             ('utm33'), ('gk4'), ('EPSG:5677'), ('etrs89'), ('wgs84'), ('dhdn')) AS t(target);

-- The source: the geometry's SRID, or source => for a geometry without one;
-- any SRID of the system serves.
SELECT ST_AsEWKT(tolvex_transform('SRID=5677;POINT(3500000 5500000)', 'utm32'), 4) AS srid_5677,
       ST_AsEWKT(tolvex_transform('POINT(3500000 5500000)', 'utm32', source => 'gk3'), 4) AS named,
       ST_AsEWKT(tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32', 'EPSG:31467'), 4)
         AS both;
SELECT ST_AsEWKT(tolvex_transform('SRID=4326;POINT(9 50)', 'utm32'), 4) AS from_wgs84,
       ST_AsEWKT(tolvex_transform('SRID=25832;POINT(500000 5500000)', 'etrs89'), 9) AS to_etrs89;

-- source => 'gk': each point takes its strip from its easting, whatever
-- strip its neighbours lie in; strip SRIDs fit it too.
SELECT ST_AsEWKT(tolvex_transform(
         'MULTIPOINT(2566000 5600000, 3500000 5600000, 4433000 5600000, 5366000 5600000)',
         'utm32', source => 'gk'), 4);
SELECT ST_AsEWKT(tolvex_transform('SRID=31468;POINT(4433000 5600000)', 'utm32', source => 'gk'), 4);

-- No datum shift, no grid looked up: a grid named but missing is no fault.
SELECT ST_AsEWKT(tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'gk4',
                                  grids => ARRAY['no-such-grid.gsb']), 4);

-- Z and M ride along bit for bit.
SELECT ST_AsEWKT(g, 4) AS converted, ST_Z(g) = 123.456789012345 AS z_kept,
       ST_M(g) = -0.000000000001 AS m_kept
FROM (SELECT tolvex_transform('SRID=31467;POINT ZM(3500000 5500000 123.456789012345 -0.000000000001)',
                              'utm32') AS g) AS t;
SELECT ST_AsEWKT(tolvex_transform('SRID=31467;POINT Z(3500000 5500000 7)', 'utm32'), 4),
       ST_AsEWKT(tolvex_transform('SRID=31467;POINTM(3500000 5500000 8)', 'utm32'), 4),
       ST_AsEWKT(tolvex_transform('SRID=31467;LINESTRING ZM(3500000 5500000 1 2, 3501000 5501000 3 4)',
                                  'utm32'), 4);

-- Every geometry type keeps its type, its points and their order, and each
-- point comes out as it does alone.
CREATE TABLE shapes (kind text, g geometry);
INSERT INTO shapes VALUES
  ('linestring', 'SRID=31467;LINESTRING(3500000 5500000, 3501000 5501000, 3502000 5500500)'),
  ('polygon with hole', 'SRID=31467;POLYGON((3500000 5500000, 3501000 5500000, 3501000 5501000,
     3500000 5500000), (3500200 5500100, 3500800 5500100, 3500800 5500700, 3500200 5500100))'),
  ('multipoint', 'SRID=31467;MULTIPOINT Z(3500000 5500000 1, 3600000 5600000 2)'),
  ('multilinestring', 'SRID=31467;MULTILINESTRING((3500000 5500000, 3501000 5501000),
     (3510000 5510000, 3511000 5511000, 3512000 5510000))'),
  ('multipolygon', 'SRID=31467;MULTIPOLYGON(((3500000 5500000, 3501000 5500000, 3501000 5501000,
     3500000 5500000)), ((3510000 5510000, 3511000 5510000, 3511000 5511000, 3510000 5510000)))'),
  ('collection', 'SRID=31467;GEOMETRYCOLLECTION(POINT(3500000 5500000),
     LINESTRING(3500000 5500000, 3501000 5501000),
     GEOMETRYCOLLECTION(POINT(3510000 5510000)))'),
  ('circularstring', 'SRID=31467;CIRCULARSTRING(3500000 5500000, 3501000 5501000, 3502000 5500000)'),
  ('compoundcurve', 'SRID=31467;COMPOUNDCURVE(CIRCULARSTRING(3500000 5500000, 3501000 5501000,
     3502000 5500000), (3502000 5500000, 3503000 5500000))'),
  ('curvepolygon', 'SRID=31467;CURVEPOLYGON(CIRCULARSTRING(3500000 5500000, 3501000 5501000,
     3502000 5500000, 3501000 5499000, 3500000 5500000))'),
  ('multicurve', 'SRID=31467;MULTICURVE((3500000 5500000, 3501000 5501000),
     CIRCULARSTRING(3502000 5500000, 3503000 5501000, 3504000 5500000))'),
  ('multisurface', 'SRID=31467;MULTISURFACE(CURVEPOLYGON(CIRCULARSTRING(3500000 5500000,
     3501000 5501000, 3502000 5500000, 3501000 5499000, 3500000 5500000)),
     ((3510000 5510000, 3511000 5510000, 3511000 5511000, 3510000 5510000)))'),
  ('polyhedralsurface', 'SRID=31467;POLYHEDRALSURFACE Z(((3500000 5500000 0, 3501000 5500000 0,
     3501000 5501000 0, 3500000 5500000 0)), ((3500000 5500000 0, 3501000 5500000 0,
     3500000 5500000 10, 3500000 5500000 0)))'),
  ('tin', 'SRID=31467;TIN(((3500000 5500000, 3501000 5500000, 3501000 5501000, 3500000 5500000)))'),
  ('triangle', 'SRID=31467;TRIANGLE((3500000 5500000, 3501000 5500000, 3501000 5501000,
     3500000 5500000))');
SELECT kind, ST_GeometryType(c) = ST_GeometryType(g) AS same_type, ST_SRID(c),
       ST_NPoints(c) AS points, ST_NPoints(c) = ST_NPoints(g) AS all_kept,
       (SELECT bool_and(float8send(ST_X(tolvex_transform(o.geom, 'utm32'))) = float8send(ST_X(n.geom))
                    AND float8send(ST_Y(tolvex_transform(o.geom, 'utm32'))) = float8send(ST_Y(n.geom))
                    AND ST_Z(o.geom) IS NOT DISTINCT FROM ST_Z(n.geom))
          FROM ST_DumpPoints(g) WITH ORDINALITY AS o(path, geom, k)
          JOIN ST_DumpPoints(c) WITH ORDINALITY AS n(path, geom, k) USING (k)) AS each_as_alone
FROM (SELECT kind, g, tolvex_transform(g, 'utm32') AS c FROM shapes) AS t
ORDER BY kind;

-- Empty geometries pass as they are, in the target's SRID; an empty point
-- in a collection leaves the others converted.
SELECT ST_AsEWKT(tolvex_transform(g, 'utm32'), 4)
FROM (VALUES ('SRID=31467;POINT EMPTY'::geometry), ('SRID=31467;LINESTRING EMPTY'),
             ('SRID=31467;POLYGON EMPTY'), ('SRID=31467;MULTIPOLYGON EMPTY'),
             ('SRID=31467;GEOMETRYCOLLECTION EMPTY'),
             ('SRID=31467;GEOMETRYCOLLECTION(POINT EMPTY, POINT(3500000 5500000))')) AS t(g);

-- NULL geom or target gives NULL; a NULL source or grids takes the default.
SELECT tolvex_transform(NULL, 'utm32') IS NULL AS null_geom,
       tolvex_transform('SRID=31467;POINT(3500000 5500000)', NULL) IS NULL AS null_target,
       tolvex_try_transform(NULL, 'utm32') IS NULL AS try_null_geom,
       ST_AsEWKT(tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32', NULL, NULL), 4)
         AS null_source_and_grids;

-- The try form: the same geometry where every point converts, NULL where
-- one fails (France lies outside BeTA2007).
SELECT ST_AsEWKT(tolvex_try_transform('SRID=31467;POINT(3500000 5500000)', 'utm32'), 4) AS kept,
       tolvex_try_transform('SRID=4326;LINESTRING(9 50, 2.35 48.86)', 'gk3') IS NULL AS paris;

-- A table in one statement: rows with their own SRIDs and targets, each
-- as a call with those arguments alone gives it.
CREATE TABLE mixed (id int, g geometry, target text);
INSERT INTO mixed VALUES
  (1, 'SRID=31467;POINT(3500000 5500000)', 'utm32'),
  (2, 'SRID=31468;POINT(4500000 5500000)', 'utm33'),
  (3, 'SRID=4326;POINT(9 50)', 'gk3'),
  (4, 'SRID=31467;POINT(3500000 5500000)', 'etrs89'),
  (5, 'SRID=25832;POINT(500000 5500000)', 'gk3'),
  (6, 'SRID=31467;POINT(3500000 5500000)', 'utm32');
SELECT id, ST_AsEWKT(tolvex_transform(g, target), 4) FROM mixed ORDER BY id;
-- Arguments that change from row to row, interleaved: first six kinds,
-- which the plans a call site keeps serve, then more kinds than it keeps.
-- Each row as a statement of its own, with its arguments as constants,
-- gives it.
CREATE TABLE varying AS
  SELECT i,
         CASE (i / 2) % 3 WHEN 0 THEN ST_MakePoint(3450000 + i * 1000.5, 5400000 + i * 2000.25)
                          WHEN 1 THEN ST_MakePoint(450000 + i * 1000.5, 5400000 + i * 2000.25)
                          ELSE ST_SetSRID(ST_MakePoint(4450000 + i * 1000.5,
                                                       5400000 + i * 2000.25), 31468) END AS g,
         CASE WHEN i <= 30 THEN (ARRAY['utm32', 'gk4'])[1 + i % 2]
              ELSE (ARRAY['utm32', 'utm33', 'gk4', 'gk3', 'etrs89', 'wgs84', 'dhdn', 'utm32z',
                          'utm33z', 'EPSG:25832', 'gk5'])[1 + i % 11] END AS target,
         CASE (i / 2) % 3 WHEN 0 THEN 'gk3' WHEN 1 THEN 'utm32' END AS source,
         CASE WHEN i > 30 AND i % 5 = 0 THEN ARRAY['BETA2007.gsb'] END AS grids
  FROM generate_series(1, 60) AS i;
ALTER TABLE varying ADD COLUMN x float8, ADD COLUMN y float8;
UPDATE varying SET x = ST_X(c), y = ST_Y(c)
  FROM (SELECT i, tolvex_transform(g, target, source, grids) AS c FROM varying) AS t
  WHERE varying.i = t.i;
CREATE TABLE alone (i int, x float8, y float8);
DO $$
DECLARE
  row record;
  c geometry;
BEGIN
  FOR row IN SELECT * FROM varying LOOP
    EXECUTE format('SELECT tolvex_transform(%L::geometry, %L, %L, %L)',
                   row.g, row.target, row.source, row.grids) INTO c;
    INSERT INTO alone VALUES (row.i, ST_X(c), ST_Y(c));
  END LOOP;
END $$;
SELECT count(*) AS rows,
       count(*) FILTER (WHERE float8send(v.x) IS DISTINCT FROM float8send(a.x)
                           OR float8send(v.y) IS DISTINCT FROM float8send(a.y)) AS differing
FROM varying AS v JOIN alone AS a USING (i);

-- The worked example of docs/postgres.md: a parcel table from strip 3 to UTM 32.
CREATE TABLE flurstuecke (id int PRIMARY KEY, kennzeichen text, geom geometry(Polygon, 31467));
INSERT INTO flurstuecke VALUES
  (1, '0815/1', 'SRID=31467;POLYGON((3500000 5500000, 3500030 5500000, 3500030 5500040,
                  3500000 5500000))'),
  (2, '0815/2', 'SRID=31467;POLYGON((3500030 5500000, 3500060 5500000, 3500060 5500040,
                  3500030 5500000))');
ALTER TABLE flurstuecke ALTER COLUMN geom TYPE geometry(Polygon, 25832)
  USING tolvex_transform(geom, 'utm32');
SELECT id, kennzeichen, ST_AsEWKT(geom, 3) FROM flurstuecke ORDER BY id;
-- ... and a column of any SRID, in place.
CREATE TABLE punkte (id int, geom geometry);
INSERT INTO punkte VALUES (1, 'SRID=31467;POINT(3500000 5500000)'),
                          (2, 'SRID=31467;POINT(3560000 5930000)');
UPDATE punkte SET geom = tolvex_transform(geom, 'utm32');
SELECT id, ST_AsEWKT(geom, 4) FROM punkte ORDER BY id;

-- In a parallel worker, which loads the grid itself: the same bits.
CREATE TABLE spread AS
  SELECT i, ST_SetSRID(ST_MakePoint(3410000 + (i * 7919) % 180000 + i / 7.0,
                                    5260000 + (i * 104729) % 800000 + i / 3.0), 31467) AS g
  FROM generate_series(1, 2000) AS i;
ALTER TABLE spread ADD COLUMN x float8, ADD COLUMN y float8;
UPDATE spread SET x = ST_X(tolvex_transform(g, 'utm32')), y = ST_Y(tolvex_transform(g, 'utm32'));
SET force_parallel_mode = on;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
EXPLAIN (COSTS OFF) SELECT count(*) FROM spread WHERE ST_X(tolvex_transform(g, 'utm32')) = x;
SELECT count(*) AS same FROM spread
WHERE float8send(ST_X(tolvex_transform(g, 'utm32'))) = float8send(x)
  AND float8send(ST_Y(tolvex_transform(g, 'utm32'))) = float8send(y);
RESET force_parallel_mode;
RESET parallel_setup_cost;
RESET parallel_tuple_cost;
RESET min_parallel_table_scan_size;
