# SPDX-License-Identifier: MIT
"""The QGIS plugin tolvex: a Processing provider whose algorithm
tolvex:convertlayer converts a vector layer with BeTA2007 (or a chain of
grids) through the tolvex package's geometry core, as the command-line tool
converts a GIS file.

The package rides inside this folder, as ``package``: QGIS puts its plugin
folders before the interpreter's own on sys.path and imports this folder as
``tolvex``, so a tolvex package installed on the system could not be
imported under its own name here, and must not be anyway: the bundled copy
is the one built with this plugin, native module and grid included.
"""


def classFactory(iface):  # noqa: N802 (QGIS's name)
    from .plugin import TolvexPlugin

    return TolvexPlugin()
