# SPDX-License-Identifier: MIT
"""The plugin object QGIS starts: it registers the Processing provider."""

from qgis.core import QgsApplication

from .provider import TolvexProvider


class TolvexPlugin:
    def __init__(self):
        self.provider = None

    def initProcessing(self):  # noqa: N802 (QGIS's names)
        # qgis_process calls this; the desktop calls initGui, which does too.
        if self.provider is None:
            self.provider = TolvexProvider()
            QgsApplication.processingRegistry().addProvider(self.provider)

    def initGui(self):  # noqa: N802
        self.initProcessing()

    def unload(self):
        if self.provider is not None:
            QgsApplication.processingRegistry().removeProvider(self.provider)
            self.provider = None
