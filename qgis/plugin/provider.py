# SPDX-License-Identifier: MIT
"""The Processing provider ``tolvex``."""

from qgis.core import QgsProcessingProvider

from . import texts
from .convert_layer import ConvertLayer


class TolvexProvider(QgsProcessingProvider):
    def id(self):
        return "tolvex"

    def name(self):
        return "Tolvex"

    def longName(self):  # noqa: N802 (QGIS's names)
        return texts.text("provider")

    def loadAlgorithms(self):  # noqa: N802
        self.addAlgorithm(ConvertLayer())
