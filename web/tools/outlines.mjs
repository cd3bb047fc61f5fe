// SPDX-License-Identifier: MIT
// The map's outlines: Germany and its neighbours from Natural Earth's
// countries (TopoJSON, as the npm package world-atlas ships them), cut to
// the rings near Germany, rounded to 1/200 degree and delta-encoded.
//
//   node outlines.mjs countries-50m.json outlines.json
import { readFileSync, writeFileSync } from 'node:fs';

const [source, target] = process.argv.slice(2);
const topology = JSON.parse(readFileSync(source, 'utf8'));
const view = { west: 1, east: 21, south: 44.5, north: 57.5 };
const steps = 200;  // per degree

// Arcs are quantized and delta-encoded; the transform makes degrees.
const [scaleX, scaleY] = topology.transform.scale;
const [shiftX, shiftY] = topology.transform.translate;
const arcs = topology.arcs.map((arc) => {
  let x = 0, y = 0;
  return arc.map(([dx, dy]) => {
    x += dx;
    y += dy;
    return [x * scaleX + shiftX, y * scaleY + shiftY];
  });
});

// A ring is a list of arc indices; ~i is arc i backwards.  Consecutive arcs
// share their joining point.
function ring(indices) {
  const points = [];
  for (const index of indices) {
    const arc = index >= 0 ? arcs[index] : arcs[~index].slice().reverse();
    points.push(...(points.length ? arc.slice(1) : arc));
  }
  return points;
}

function nearGermany(points) {
  const lons = points.map((p) => p[0]), lats = points.map((p) => p[1]);
  return Math.max(...lons) >= view.west && Math.min(...lons) <= view.east &&
         Math.max(...lats) >= view.south && Math.min(...lats) <= view.north;
}

function encode(points) {
  const out = [];
  let lastX = 0, lastY = 0;
  for (const [lon, lat] of points) {
    const x = Math.round(lon * steps), y = Math.round(lat * steps);
    if (out.length && x === lastX && y === lastY) continue;
    out.push(x - lastX, y - lastY);
    lastX = x;
    lastY = y;
  }
  return out;
}

const countries = [];
for (const geometry of topology.objects.countries.geometries) {
  const polygons = geometry.type === 'Polygon' ? [geometry.arcs]
                 : geometry.type === 'MultiPolygon' ? geometry.arcs : [];
  const rings = polygons.flat().map(ring).filter(nearGermany).map(encode)
                        .filter((encoded) => encoded.length >= 6);
  if (rings.length) countries.push({ name: geometry.properties.name, id: geometry.id, rings });
}
if (!countries.some((country) => country.name === 'Germany'))
  throw new Error(`${source}: no Germany among the countries`);
writeFileSync(target, JSON.stringify({ stepsPerDegree: steps, countries }));
