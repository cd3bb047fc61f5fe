-- What fails, with its SQLSTATE and message: a point the engine cannot
-- convert (named by its index in the geometry and the engine's reason),
-- and arguments that name nothing.  The try form gives NULL for the first
-- and raises the others.

-- A failed point as psql shows it, with its detail and hint.
SELECT tolvex_transform('SRID=31467;LINESTRING(3500000 5500000, 3501000 5501000, 2500000 5500000)',
                        'utm32');
-- Arguments that name nothing say what to name instead.
SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm34');
SELECT tolvex_transform('POINT(3500000 5500000)', 'utm32');
-- Height parts are refused as such, not as unknown names.
SELECT tolvex_transform('SRID=25832;POINT Z(500000 5500000 100)', 'utm32+dhhn2016');
SELECT tolvex_transform('SRID=4937;POINT Z(9 50 100)', 'utm32');

CREATE FUNCTION pg_temp.failure(statement text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE statement;
  RETURN 'no error';
EXCEPTION WHEN OTHERS THEN
  RETURN SQLSTATE || ' ' || SQLERRM;
END $$;

SELECT label, pg_temp.failure(statement)
FROM (VALUES
  ('outside the grid', $$SELECT tolvex_transform('SRID=4326;POINT(2.35 48.86)', 'gk3')$$),
  ('the third point of a collection',
   $$SELECT tolvex_transform('SRID=4326;GEOMETRYCOLLECTION(POINT(9 50), LINESTRING(9.1 50.1, 2.35 48.86))',
                             'gk3')$$),
  ('a hole counts after its shell, closing point included',
   $$SELECT tolvex_transform('SRID=4326;POLYGON((9 50, 9.1 50, 9.1 50.1, 9 50),
                                                (9.01 50.01, 2.35 48.86, 9.02 50.02, 9.01 50.01))',
                             'gk3')$$),
  ('latitude beyond the pole', $$SELECT tolvex_transform('SRID=4326;POINT(9 95)', 'utm32')$$),
  ('strip too far', $$SELECT tolvex_transform('SRID=4314;POINT(19 50)', 'gk2')$$),
  ('strip 0 by its easting', $$SELECT tolvex_transform('POINT(500000 5500000)', 'utm32', source => 'gk')$$),
  ('unknown target', $$SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm34')$$),
  ('natural zone target', $$SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm')$$),
  ('natural strip target', $$SELECT tolvex_transform('SRID=25832;POINT(500000 5500000)', 'gk')$$),
  ('unknown source', $$SELECT tolvex_transform('POINT(3500000 5500000)', 'utm32', 'gauss')$$),
  ('no SRID, no source', $$SELECT tolvex_transform('POINT(3500000 5500000)', 'utm32')$$),
  ('an SRID of no system', $$SELECT tolvex_transform('SRID=3857;POINT(1000000 6500000)', 'utm32')$$),
  ('an SRID that contradicts the source',
   $$SELECT tolvex_transform('SRID=25832;POINT(500000 5500000)', 'etrs89', source => 'gk3')$$),
  ('no grids', $$SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32',
                                         grids => ARRAY[]::text[])$$),
  ('a NULL grid', $$SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32',
                                            grids => ARRAY['BETA2007.gsb', NULL])$$),
  ('an empty grid name', $$SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32',
                                                   grids => ARRAY[''])$$),
  ('grids in two dimensions',
   $$SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32',
                             grids => ARRAY[['BETA2007.gsb'], ['BETA2007.gsb']])$$),
  ('try: a failed point is NULL', $$SELECT tolvex_try_transform('SRID=4326;POINT(2.35 48.86)', 'gk3')$$),
  ('try: an unknown target still raises',
   $$SELECT tolvex_try_transform('SRID=31467;POINT(3500000 5500000)', 'utm34')$$),
  ('try: no SRID still raises', $$SELECT tolvex_try_transform('POINT(3500000 5500000)', 'utm32')$$)
) AS cases(label, statement);

-- The first of many rows that fails stops the statement, naming its reason.
CREATE TABLE survey (id int, g geometry);
INSERT INTO survey SELECT i, ST_SetSRID(ST_MakePoint(3500000 + i, 5500000), 31467)
  FROM generate_series(1, 100) AS i;
INSERT INTO survey VALUES (101, 'SRID=31467;POINT(3500000 4000000)');
UPDATE survey SET g = tolvex_transform(g, 'utm32');
SELECT count(*) AS kept_in_strip_3 FROM survey WHERE ST_SRID(g) = 31467;
SELECT count(*) AS null_where_failed FROM survey WHERE tolvex_try_transform(g, 'utm32') IS NULL;
