# SPDX-License-Identifier: MIT
"""What the plugin shows, in English and German: the language of QGIS's
user interface chooses (German for any German locale, else English)."""

from qgis.core import QgsApplication

# Each text as (English, German), with str.format() fields.
_TEXTS = {
    "provider": (
        "Tolvex: German survey coordinates with BeTA2007",
        "Tolvex: deutsche Vermessungskoordinaten mit BeTA2007",
    ),
    "algorithm": ("Convert layer (BeTA2007)", "Layer umrechnen (BeTA2007)"),
    "input": ("Input layer", "Eingabelayer"),
    "source": (
        "Source system (empty: the layer's CRS)",
        "Quellsystem (leer: das KBS des Layers)",
    ),
    "target": (
        "Target system (utm32, utm33, gk3, etrs89, EPSG:25832 ...)",
        "Zielsystem (utm32, utm33, gk3, etrs89, EPSG:25832 ...)",
    ),
    "grids": (
        "Grid files, first match first (empty: BeTA2007)",
        "Gitterdateien, die erste passende zuerst (leer: BeTA2007)",
    ),
    "output": ("Converted", "Umgerechnet"),
    "failed_count": ("Features not transformed", "Nicht umgerechnete Objekte"),
    "help": (
        "Converts the geometries of a vector layer between Gauss-Krueger on DHDN90, "
        "UTM on ETRS89 and geographic coordinates with the BeTA2007 datum shift, "
        "bit for bit as the command-line tool tolvex converts a GIS file.\n\n"
        "Source system: the layer's CRS when it is one of tolvex's "
        "(EPSG:31466 to 31469, 5676 to 5679, 25832, 25833, 4647, 5650, 4258, 4326, 4314); "
        "else, or for a layer without CRS, name it: gk3, utm32, EPSG:31467 ... "
        "gk takes each point's strip from its easting and agrees with every "
        "Gauss-Krueger CRS.\n\n"
        "Target system: gk2 to gk5, utm32, utm33, utm32z, utm33z, dhdn, etrs89, "
        "wgs84 or an EPSG code; the output layer gets its CRS. gk and utm put each "
        "point into its own strip or zone and are refused: a layer has one CRS.\n\n"
        "Grid files: NTv2 (.gsb) or GeoTIFF grids; each point is shifted by "
        "the first that covers it (a state's grid, then BeTA2007). Empty: the "
        "BeTA2007 grid that comes with the plugin.\n\n"
        "A feature with a point that cannot be converted (outside the grid, an "
        "invalid coordinate) keeps its attributes with an empty geometry and is "
        "named in the log with the reason. Z and M values are kept.",
        "Rechnet die Geometrien eines Vektorlayers zwischen Gauß-Krüger im DHDN90, "
        "UTM im ETRS89 und geographischen Koordinaten mit der Datumstransformation "
        "BeTA2007 um, bitgenau wie das Kommandozeilenprogramm tolvex eine GIS-Datei.\n\n"
        "Quellsystem: das KBS des Layers, wenn es eines der Systeme von tolvex "
        "ist (EPSG:31466 bis 31469, 5676 bis 5679, 25832, 25833, 4647, 5650, 4258, "
        "4326, 4314); sonst, oder für einen Layer ohne KBS, hier angeben: gk3, utm32, "
        "EPSG:31467 ... gk nimmt den Streifen jedes Punktes aus seinem Rechtswert und "
        "passt zu jedem Gauß-Krüger-KBS.\n\n"
        "Zielsystem: gk2 bis gk5, utm32, utm33, utm32z, utm33z, dhdn, etrs89, "
        "wgs84 oder ein EPSG-Code; der Ausgabelayer erhält sein KBS. gk und utm legen "
        "jeden Punkt in seinen eigenen Streifen oder seine eigene Zone und werden "
        "abgelehnt: ein Layer hat ein KBS.\n\n"
        "Gitterdateien: NTv2 (.gsb) oder GeoTIFF-Gitter; jeder Punkt wird mit "
        "dem ersten verschoben, das ihn abdeckt (das Gitter eines Landes, dann "
        "BeTA2007). Leer: das BeTA2007-Gitter, das dem Plugin beiliegt.\n\n"
        "Ein Objekt mit einem Punkt, der nicht umgerechnet werden kann (außerhalb des "
        "Gitters, eine ungültige Koordinate), behält seine Attribute mit leerer "
        "Geometrie und wird im Protokoll mit dem Grund genannt. Z- und M-Werte "
        "bleiben erhalten.",
    ),
    "plan": (
        "{source} to {target} ({crs})",
        "{source} nach {target} ({crs})",
    ),
    "grid_used": ("grid {number}: {path}", "Gitter {number}: {path}"),
    "feature_failed": (
        "feature {fid} cannot be transformed: point {point}: {reason} (error {code}); "
        "written with an empty geometry",
        "Objekt {fid} kann nicht umgerechnet werden: Punkt {point}: {reason} (Fehler {code}); "
        "mit leerer Geometrie geschrieben",
    ),
    "summary": (
        "{failed} of {total} features not transformed (written with an empty geometry)",
        "{failed} von {total} Objekten nicht umgerechnet (mit leerer Geometrie geschrieben)",
    ),
    "feature_refused": (
        "feature {fid} is refused: {reason}",
        "Objekt {fid} wird abgelehnt: {reason}",
    ),
    "heights_refused": (
        "{system!r} has a height part: this algorithm converts plan coordinates and keeps Z "
        "as it is; name the plan system (utm32, etrs89), or convert heights through the "
        "quasigeoid with the command-line tool",
        "{system!r} hat einen Höhenteil: dieser Algorithmus rechnet Lagekoordinaten um und "
        "lässt Z, wie es ist; das Lagesystem angeben (utm32, etrs89), oder Höhen über das "
        "Quasigeoid mit dem Kommandozeilenwerkzeug umrechnen",
    ),
    "natural_zone": (
        "target {target!r} is each point's own zone, and a layer has one CRS: name the "
        "zone, utm32 or utm33",
        "Ziel {target!r} ist die eigene Zone jedes Punktes, und ein Layer hat ein KBS: "
        "die Zone angeben, utm32 oder utm33",
    ),
    "natural_strip": (
        "target {target!r} is each point's own strip, and a layer has one CRS: name the "
        "strip, gk2, gk3, gk4 or gk5",
        "Ziel {target!r} ist der eigene Streifen jedes Punktes, und ein Layer hat ein KBS: "
        "den Streifen angeben, gk2, gk3, gk4 oder gk5",
    ),
    "no_target": (
        "name the target system (utm32, gk3, EPSG:25832 ...)",
        "das Zielsystem angeben (utm32, gk3, EPSG:25832 ...)",
    ),
    "no_crs": (
        "the layer has no CRS: name its system as the source system",
        "der Layer hat kein KBS: sein System als Quellsystem angeben",
    ),
    "not_converted": (
        "the layer is in {crs}, which is not one of the systems tolvex converts",
        "der Layer ist in {crs}, das keines der Systeme ist, die tolvex umrechnet",
    ),
    "not_recognised": (
        "the layer's CRS, {crs}, is not one tolvex recognises: name its system as the "
        "source system",
        "das KBS des Layers, {crs}, erkennt tolvex nicht: sein System als Quellsystem "
        "angeben",
    ),
    "contradicts": (
        "source system {source!r} contradicts the layer's CRS, {crs}",
        "das Quellsystem {source!r} widerspricht dem KBS des Layers, {crs}",
    ),
}


def language():
    """``"de"`` where QGIS speaks German, else ``"en"``."""
    return "de" if QgsApplication.locale().lower().startswith("de") else "en"


def text(key, lang=None, **fields):
    """The text ``key`` in ``lang`` (default: QGIS's language) with its
    fields filled in."""
    english, german = _TEXTS[key]
    chosen = german if (lang or language()) == "de" else english
    return chosen.format(**fields) if fields else chosen
