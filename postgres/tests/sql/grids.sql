-- Grid files, found as the tool finds them: the call's grids, else the
-- setting tolvex.grids, else /usr/share/proj/BETA2007.gsb; a bare file name
-- in the folders of tolvex.grid_path, then in /usr/share/proj.  Each fault
-- names its file; a grid is loaded once per backend and kept.  The grid
-- files are made by tests/regress in grids/ of the output folder, whose
-- path the messages show as <grids>.
\getenv results PG_ABS_BUILDDIR
\set grids :results/grids
CREATE FUNCTION failure(statement text, grids text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE statement;
  RETURN 'no error';
EXCEPTION WHEN OTHERS THEN
  RETURN SQLSTATE || ' ' || replace(SQLERRM, grids, '<grids>');
END $$;
CREATE TABLE named (label text, grids text[]);
INSERT INTO named VALUES
  ('by path', ARRAY[:'grids' || '/copy.gsb']),
  ('by name, in /usr/share/proj', ARRAY['BETA2007.gsb']),
  ('by path, after a grid that holds none of them', ARRAY[:'grids' || '/zero.gsb', 'BETA2007.gsb']);

-- BeTA2007 under any name that finds it gives the default's bits.
SELECT label, bool_and(float8send(ST_X(named_grid)) = float8send(ST_X(default_grid))
                       AND float8send(ST_Y(named_grid)) = float8send(ST_Y(default_grid))) AS same
FROM named,
     LATERAL (SELECT tolvex_transform(p, 'utm32', grids => named.grids) AS named_grid,
                     tolvex_transform(p, 'utm32') AS default_grid
              FROM (VALUES ('SRID=31467;POINT(3500000 5500000)'::geometry),
                           ('SRID=31468;POINT(4590000 5820000)')) AS t(p)) AS converted
GROUP BY label ORDER BY label;

-- A chain takes each point from its first grid that holds it: zero.gsb
-- holds Stuttgart with no shift at all, BeTA2007 holds Berlin.
SELECT ST_AsEWKT(tolvex_transform('SRID=4314;MULTIPOINT(9.1 48.8, 13.4 52.5)', 'etrs89',
                                  grids => ARRAY[:'grids' || '/zero.gsb', 'BETA2007.gsb']), 10)
         AS chain,
       ST_AsEWKT(tolvex_transform('SRID=4314;MULTIPOINT(9.1 48.8, 13.4 52.5)', 'etrs89'), 10)
         AS beta2007;

-- Each file that cannot serve is named, with what is wrong with it.
SET tolvex.grid_path = :'grids';
SELECT label, failure(format($$SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)',
                                                           'utm32', grids => %L)$$, grids), :'grids')
FROM (VALUES
  ('missing, by path', ARRAY[:'grids' || '/none.gsb']),
  ('missing, by name', ARRAY['none.gsb']),
  ('cut short', ARRAY['cut.gsb']),
  ('a text', ARRAY['text.gsb']),
  ('unreadable by the server', ARRAY['closed.gsb']),
  ('for another datum', ARRAY['misfit.gsb']),
  ('the second of a chain', ARRAY['BETA2007.gsb', 'cut.gsb']),
  ('found in tolvex.grid_path', ARRAY['copy.gsb']),
  ('a folder', ARRAY[:'grids'])
) AS cases(label, grids);

-- tolvex.grids serves calls that name none; a PL/pgSQL function keeps its
-- call sites over statements, and still sees the setting change.
CREATE FUNCTION pg_temp.etrs89(g geometry) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  RETURN ST_AsEWKT(tolvex_transform(g, 'etrs89'), 10);
END $$;
SELECT pg_temp.etrs89('SRID=4314;POINT(9.1 48.8)') AS beta2007;
SET tolvex.grids = 'zero.gsb:BETA2007.gsb';
SELECT pg_temp.etrs89('SRID=4314;POINT(9.1 48.8)') AS zero_first;
SET tolvex.grids = 'cut.gsb';
SELECT failure($$SELECT pg_temp.etrs89('SRID=4314;POINT(9.1 48.8)')$$, :'grids');
RESET tolvex.grids;
SELECT pg_temp.etrs89('SRID=4314;POINT(9.1 48.8)') AS beta2007_again;
RESET tolvex.grid_path;

-- Loaded once per backend: a grid spoilt on disk after its first use
-- still serves this session; a new session reads the file again.
\! cp "$PG_ABS_BUILDDIR/grids/copy.gsb" "$PG_ABS_BUILDDIR/grids/kept.gsb"
SELECT ST_AsEWKT(tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32',
                                  grids => ARRAY[:'grids' || '/kept.gsb']), 4) AS loaded;
\! head -c 1000 "$PG_ABS_BUILDDIR/grids/copy.gsb" > "$PG_ABS_BUILDDIR/grids/kept.gsb"
SELECT ST_AsEWKT(tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32',
                                  grids => ARRAY[:'grids' || '/kept.gsb']), 4) AS kept;
\c
SELECT failure(format($$SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)',
                                                        'utm32', grids => %L)$$,
                              ARRAY[:'grids' || '/kept.gsb']), :'grids') AS new_session;

-- Naming a file by its path reads what the server can reach, a privilege
-- (as for pg_read_file()); a bare name, in the folders a superuser set,
-- is open to everyone, and so are the settings' grids.
CREATE ROLE regress_officer;
SET ROLE regress_officer;
SELECT failure(format($$SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)',
                                                        'utm32', grids => %L)$$,
                              ARRAY[:'grids' || '/copy.gsb']), :'grids') AS by_path,
       ST_AsEWKT(tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32',
                                  grids => ARRAY['BETA2007.gsb']), 4) AS by_name;
SELECT failure($$SET tolvex.grid_path = '/'$$, '') AS setting;
RESET ROLE;
DROP ROLE regress_officer;
DROP FUNCTION failure(text, text);
