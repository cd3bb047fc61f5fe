#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The QGIS plugin's tolvex:convertlayer against QGIS's own native:reprojectlayer.

    bench/qgis_vs_reprojectlayer.py [--build DIR] [--parcels N] [--points N] [--repetitions N]

GeoPackages in Gauss-Krueger strip 3 (EPSG:31467) over Germany, to UTM
zone 32 (EPSG:25832): 200,000 points and 20,000 parcels of six corners,
each into a new GeoPackage, both algorithms run by qgis_process.bin
(offscreen) as a user runs them, its start included.  The plugin is
unpacked from DIR/tolvex_qgis.zip (cmake --workflow --preset qgis; default
build/qgis) into a private QGIS profile.  Times are medians of interleaved
repetitions of wall time.  The plugin's share that is the conversion
itself (the package's geometry core on the layer's WKB, in this process)
is printed too: the rest is QGIS reading and writing features.

Run with Debian's /usr/bin/python3, QGIS's interpreter.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import zipfile

from python_vs_pyproj import median_seconds

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "qgis"))
    parser.add_argument("--parcels", type=int, default=20_000)
    parser.add_argument("--points", type=int, default=200_000)
    parser.add_argument("--repetitions", type=int, default=5)
    return parser.parse_args()


def write_layers(path, np, points, parcels):
    """The layers punkte and flurstuecke of a new GeoPackage; their WKB."""
    from osgeo import ogr, osr

    ogr.UseExceptions()
    crs = osr.SpatialReference()
    crs.ImportFromEPSG(31467)
    dataset = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    rng = np.random.default_rng(200000)
    angles = np.linspace(0.0, 2.0 * np.pi, 7)
    shapes = {"punkte": (ogr.wkbPoint, points), "flurstuecke": (ogr.wkbPolygon, parcels)}
    wkbs = {}
    for name, (kind, count) in shapes.items():
        layer = dataset.CreateLayer(name, crs, kind)
        layer.CreateField(ogr.FieldDefn("nummer", ogr.OFTInteger))
        x = rng.uniform(3420000.0, 3580000.0, count)
        y = rng.uniform(5280000.0, 6000000.0, count)
        wkbs[name] = []
        layer.StartTransaction()
        for number, (cx, cy) in enumerate(zip(x, y)):
            if kind == ogr.wkbPoint:
                wkt = f"POINT ({cx!r} {cy!r})"
            else:
                corners = [f"{cx + 30.0 * np.cos(a)!r} {cy + 20.0 * np.sin(a)!r}"
                           for a in angles[:-1]]
                wkt = f"POLYGON (({','.join(corners + corners[:1])}))"
            geometry = ogr.CreateGeometryFromWkt(wkt)
            feature = ogr.Feature(layer.GetLayerDefn())
            feature.SetField("nummer", number)
            feature.SetGeometry(geometry)
            layer.CreateFeature(feature)
            wkbs[name].append(bytes(geometry.ExportToIsoWkb(ogr.wkbNDR)))
        layer.CommitTransaction()
    dataset = None
    return wkbs


def qgis_environment(home):
    """A private QGIS profile with the plugin from the zip, enabled."""
    plugins = os.path.join(home, "plugins")
    runtime = os.path.join(home, "runtime")
    os.makedirs(plugins)
    os.makedirs(runtime, mode=0o700)
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith(("TOLVEX_", "PYTHON"))}
    environment.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime,
                       QGIS_PLUGINPATH=plugins, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8")
    return environment, plugins


def qgis_process(environment, *arguments):
    run = subprocess.run(["qgis_process.bin", *arguments], env=environment, capture_output=True,
                         text=True, check=False)
    if run.returncode != 0:
        sys.exit(f"qgis_process.bin {' '.join(arguments)} failed: {run.stderr}")


def main():
    args = arguments()
    import numpy as np

    archive = os.path.join(os.path.abspath(args.build), "tolvex_qgis.zip")
    if not os.path.isfile(archive):
        sys.exit(f"{archive} is missing: cmake --workflow --preset qgis")
    with tempfile.TemporaryDirectory() as directory:
        environment, plugins = qgis_environment(os.path.join(directory, "home"))
        with zipfile.ZipFile(archive) as opened:
            opened.extractall(plugins)
        qgis_process(environment, "plugins", "enable", "tolvex")
        source = os.path.join(directory, "in.gpkg")
        wkbs = write_layers(source, np, args.points, args.parcels)

        sys.path.insert(0, plugins)
        from tolvex import package  # the plugin's bundled copy

        transformer = package.Transformer("gk3", "utm32")
        print(f"Gauss-Krueger strip 3 -> UTM 32, GeoPackage to GeoPackage through "
              f"qgis_process.bin; {os.cpu_count()} cores, load average "
              f"{os.getloadavg()[0]:.1f}\n")
        print(f"{'':24} {'tolvex s':>10} {'reproject s':>12} {'ratio':>8} {'core s':>8}")
        for name, count in (("punkte", args.points), ("flurstuecke", args.parcels)):
            layer = f"{source}|layername={name}"
            output = os.path.join(directory, "out.gpkg")

            def run(*algorithm):
                if os.path.exists(output):
                    os.remove(output)
                qgis_process(environment, "run", *algorithm[:1], "--", f"INPUT={layer}",
                             *algorithm[1:], f"OUTPUT={output}")

            seconds = median_seconds({
                "tolvex": lambda: run("tolvex:convertlayer", "TARGET=utm32"),
                "native": lambda: run("native:reprojectlayer", "TARGET_CRS=EPSG:25832"),
            }, args.repetitions)
            start = time.perf_counter()
            transformer.transform_wkb(wkbs[name])
            core = time.perf_counter() - start
            label = f"{count:,} {name}"
            print(f"{label:24} {seconds['tolvex']:10.2f} {seconds['native']:12.2f} "
                  f"{seconds['native'] / seconds['tolvex']:8.2f} {core:8.3f}")


if __name__ == "__main__":
    main()
