# SPDX-License-Identifier: MIT
"""The algorithm tolvex:convertlayer: a vector layer's geometries through
the package's geometry core, a batch of features at a time."""

from qgis.core import (
    QgsCoordinateReferenceSystem,
    QgsFeatureRequest,
    QgsFeatureSink,
    QgsGeometry,
    QgsProcessing,
    QgsProcessingAlgorithm,
    QgsProcessingException,
    QgsProcessingFeatureSource,
    QgsProcessingOutputNumber,
    QgsProcessingParameterFeatureSink,
    QgsProcessingParameterFeatureSource,
    QgsProcessingParameterMultipleLayers,
    QgsProcessingParameterString,
)

from . import package, texts
from .layer_systems import choose_source, describe, is_natural
from .package import _native

# A batch ends at whichever comes first: the core gets enough points to
# spread over the cores, and a layer of huge polygons stays in bounded
# memory.
BATCH_FEATURES = 10000
BATCH_WKB_BYTES = 8 << 20


def _batches(features):
    """The features in lists, each with their geometries' WKB (None for a
    feature without geometry)."""
    batch, wkbs, size = [], [], 0
    for feature in features:
        wkb = bytes(feature.geometry().asWkb()) if feature.hasGeometry() else None
        batch.append(feature)
        wkbs.append(wkb)
        size += len(wkb) if wkb else 0
        if len(batch) == BATCH_FEATURES or size >= BATCH_WKB_BYTES:
            yield batch, wkbs
            batch, wkbs, size = [], [], 0
    if batch:
        yield batch, wkbs


class ConvertLayer(QgsProcessingAlgorithm):
    def name(self):
        return "convertlayer"

    def displayName(self):  # noqa: N802 (QGIS's names)
        return texts.text("algorithm")

    def shortHelpString(self):  # noqa: N802
        return texts.text("help")

    def createInstance(self):  # noqa: N802
        return ConvertLayer()

    def initAlgorithm(self, config=None):  # noqa: N802
        self.addParameter(QgsProcessingParameterFeatureSource(
            "INPUT", texts.text("input"), [QgsProcessing.TypeVectorAnyGeometry]))
        self.addParameter(QgsProcessingParameterString(
            "SOURCE", texts.text("source"), optional=True))
        self.addParameter(QgsProcessingParameterString("TARGET", texts.text("target")))
        self.addParameter(QgsProcessingParameterMultipleLayers(
            "GRIDS", texts.text("grids"), QgsProcessing.TypeFile, optional=True))
        self.addParameter(QgsProcessingParameterFeatureSink("OUTPUT", texts.text("output")))
        self.addOutput(QgsProcessingOutputNumber("FAILED", texts.text("failed_count")))

    def processAlgorithm(self, parameters, context, feedback):  # noqa: N802
        layer = self.parameterAsSource(parameters, "INPUT", context)
        if layer is None:
            raise QgsProcessingException(self.invalidSourceError(parameters, "INPUT"))
        target = self.parameterAsString(parameters, "TARGET", context).strip()
        given = self.parameterAsString(parameters, "SOURCE", context).strip() or None
        # An unset list comes as one empty name.
        grids = [path for path in self.parameterAsFileList(parameters, "GRIDS", context)
                 if path] or None
        if not target:
            raise QgsProcessingException(texts.text("no_target"))
        if is_natural(target):
            zone = target.lower().startswith("utm")
            raise QgsProcessingException(
                texts.text("natural_zone" if zone else "natural_strip", target=target))
        # The layer's CRS and the output's name plan systems only: heights
        # converted here would be declared as plan coordinates with their
        # old Z, or Z left in the wrong system.
        for name in (target, given):
            if name and any(_native.find_height(name)):
                raise QgsProcessingException(texts.text("heights_refused", system=name))
        source = choose_source(layer.sourceCrs(), given)
        try:
            transformer = package.Transformer(source, target, grids=grids)
        except (ValueError, OSError) as error:
            raise QgsProcessingException(str(error)) from None
        crs = QgsCoordinateReferenceSystem(f"EPSG:{transformer.srid}")
        sink, destination = self.parameterAsSink(parameters, "OUTPUT", context, layer.fields(),
                                                 layer.wkbType(), crs)
        if sink is None:
            raise QgsProcessingException(self.invalidSinkError(parameters, "OUTPUT"))
        feedback.pushInfo(texts.text("plan", source=transformer.source,
                                     target=transformer.target, crs=describe(crs)))
        for number, path in enumerate(transformer.grids, 1):
            feedback.pushInfo(texts.text("grid_used", number=number, path=path))

        lang = texts.language()
        total = layer.featureCount()
        # Converting changes no geometry's validity: invalid ones are
        # converted as they are, as the tool's GIS path does.
        features = layer.getFeatures(QgsFeatureRequest(),
                                     QgsProcessingFeatureSource.FlagSkipGeometryValidityChecks)
        done = failed = 0
        for batch, wkbs in _batches(features):
            if feedback.isCanceled():
                break
            try:
                converted, status, point = transformer.transform_wkb(
                    wkbs, errors="empty", return_status=True)
            except package.GeometryError as error:
                raise QgsProcessingException(texts.text(
                    "feature_refused", fid=batch[error.index].id(), reason=error.reason)) from None
            for feature, wkb, code, at in zip(batch, converted, status, point):
                if wkb is not None:
                    geometry = QgsGeometry()
                    geometry.fromWkb(wkb)
                    feature.setGeometry(geometry)
                if code:
                    failed += 1
                    feedback.reportError(texts.text(
                        "feature_failed", lang, fid=feature.id(), point=int(at), code=int(code),
                        reason=package.error_text(int(code), lang)))
            if not sink.addFeatures(batch, QgsFeatureSink.FastInsert):
                raise QgsProcessingException(self.writeFeatureError(sink, parameters, "OUTPUT"))
            done += len(batch)
            if total > 0:
                feedback.setProgress(100.0 * done / total)
        if failed:
            feedback.pushWarning(texts.text("summary", failed=failed, total=done))
        return {"OUTPUT": destination, "FAILED": failed}
