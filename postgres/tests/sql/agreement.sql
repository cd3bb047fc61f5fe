-- The extension's coordinates are the tool's, bit for bit: the same points
-- go through the built tool (TOLVEX_PROGRAM) with 17 decimals, which read
-- back as float8 give exactly the doubles it computed, and are compared
-- with the extension's by their bytes (float8send).  Each conversion takes
-- 1000 points spread over its system's part of Germany.
CREATE FUNCTION pg_temp.spread(i int, west float8, width float8, south float8, height float8)
RETURNS float8[] LANGUAGE sql IMMUTABLE AS $$
  SELECT ARRAY[west + width * ((i * 7919) % 10007) / 10007.0 + i * 1e-7,
               south + height * ((i * 104729) % 10009) / 10009.0 + i * 3e-7]
$$;
CREATE TABLE sample (conversion text, id int, x float8, y float8, source text, target text);
INSERT INTO sample
  SELECT 'gk3 to utm32', i, p[1], p[2], 'gk3', 'utm32'
  FROM generate_series(1, 1000) AS i, pg_temp.spread(i, 3410000, 180000, 5260000, 800000) AS p;
INSERT INTO sample
  SELECT 'gk to utm32', i, (2 + i % 4) * 1000000 + p[1], p[2], 'gk', 'utm32'
  FROM generate_series(1, 1000) AS i, pg_temp.spread(i, 500000, 30000, 5300000, 700000) AS p;
INSERT INTO sample
  SELECT 'utm32 to gk3', i, p[1], p[2], 'utm32', 'gk3'
  FROM generate_series(1, 1000) AS i, pg_temp.spread(i, 350000, 300000, 5300000, 700000) AS p;
INSERT INTO sample
  SELECT 'gk3 to etrs89', i, p[1], p[2], 'gk3', 'etrs89'
  FROM generate_series(1, 1000) AS i, pg_temp.spread(i, 3410000, 180000, 5260000, 800000) AS p;
INSERT INTO sample
  SELECT 'etrs89 to gk4', i, p[1], p[2], 'etrs89', 'gk4'
  FROM generate_series(1, 1000) AS i, pg_temp.spread(i, 10.5, 3, 47.5, 7) AS p;

\copy (SELECT id, x, y FROM sample WHERE conversion = 'gk3 to utm32' ORDER BY id) TO 'gk3_utm32.txt'
\copy (SELECT id, x, y FROM sample WHERE conversion = 'gk to utm32' ORDER BY id) TO 'gk_utm32.txt'
\copy (SELECT id, x, y FROM sample WHERE conversion = 'utm32 to gk3' ORDER BY id) TO 'utm32_gk3.txt'
\copy (SELECT id, x, y FROM sample WHERE conversion = 'gk3 to etrs89' ORDER BY id) TO 'gk3_etrs89.txt'
\copy (SELECT id, x, y FROM sample WHERE conversion = 'etrs89 to gk4' ORDER BY id) TO 'etrs89_gk4.txt'
\! for c in gk3:utm32 gk:utm32 utm32:gk3 gk3:etrs89 etrs89:gk4; do "$TOLVEX_PROGRAM" --from ${c%:*} --to ${c#*:} --columns 2,3 --precision 17 --quiet --grid /usr/share/proj/BETA2007.gsb ${c%:*}_${c#*:}.txt > tool_${c%:*}_${c#*:}.txt || echo "tolvex failed on $c"; done

CREATE TABLE tool (id int, x float8, y float8);
\copy tool FROM 'tool_gk3_utm32.txt'
ALTER TABLE tool ADD COLUMN conversion text DEFAULT 'gk3 to utm32';
ALTER TABLE tool ALTER COLUMN conversion DROP DEFAULT;
CREATE TABLE tool_part (id int, x float8, y float8);
\copy tool_part FROM 'tool_gk_utm32.txt'
INSERT INTO tool SELECT *, 'gk to utm32' FROM tool_part;
TRUNCATE tool_part;
\copy tool_part FROM 'tool_utm32_gk3.txt'
INSERT INTO tool SELECT *, 'utm32 to gk3' FROM tool_part;
TRUNCATE tool_part;
\copy tool_part FROM 'tool_gk3_etrs89.txt'
INSERT INTO tool SELECT *, 'gk3 to etrs89' FROM tool_part;
TRUNCATE tool_part;
\copy tool_part FROM 'tool_etrs89_gk4.txt'
INSERT INTO tool SELECT *, 'etrs89 to gk4' FROM tool_part;

-- A geometry with an SRID for the strip and zone systems; the natural
-- strips by source => 'gk'.
SELECT s.conversion, count(t.id) AS points,
       count(*) FILTER (WHERE float8send(ST_X(c)) <> float8send(t.x)
                           OR float8send(ST_Y(c)) <> float8send(t.y)) AS differing
FROM sample AS s
JOIN tool AS t USING (conversion, id),
LATERAL (SELECT CASE WHEN s.source = 'gk'
                     THEN tolvex_transform(ST_MakePoint(s.x, s.y), s.target, source => 'gk')
                     ELSE tolvex_transform(ST_SetSRID(ST_MakePoint(s.x, s.y),
                                                      CASE s.source WHEN 'gk3' THEN 31467
                                                                    WHEN 'utm32' THEN 25832
                                                                    ELSE 4258 END), s.target)
                END AS c) AS converted
GROUP BY s.conversion ORDER BY s.conversion;

-- One point as text, with the digits a double needs.
SET extra_float_digits = 3;
SELECT ST_X(g), ST_Y(g)
FROM (SELECT tolvex_transform('SRID=31467;POINT(3500000 5500000)', 'utm32') AS g) AS t;
\! echo '3500000 5500000' | "$TOLVEX_PROGRAM" --from gk3 --to utm32 --precision 17 --quiet --grid /usr/share/proj/BETA2007.gsb
