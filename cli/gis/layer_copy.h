// SPDX-License-Identifier: MIT
// One layer of the input copied into the output: the output layer made with
// the source's fields and geometry fields in the target CRS, then each
// feature with its attributes, style and (where the output keeps them) FID,
// and its geometries converted by the engine.
#pragma once

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/coordinate_system.h"
#include "engine/messages.h"
#include "gis/engine_transformation.h"
#include "gis/geometry_columns.h"

namespace tolvex::cli::gis {

struct TargetSettings {
    CoordinateSystem system;
    OGRSpatialReference crs;  // easting or longitude first
    std::shared_ptr<const GridChain> grids;
    std::shared_ptr<const VerticalGrid> quasigeoid;  // null: no heights converted
    GDALDriver *driver = nullptr;            // the output's format
    std::vector<std::string> layerOptions;  // the user's --lco
    std::string layerName;  // --nln; empty: the source layer's
    bool sourceIsShapefile = false;
    // False where GDAL's writer cannot hold a feature without geometry or
    // with an empty one (DXF, FlatGeobuf): such a feature is left out.
    bool holdsEmptyGeometries = true;
};

class LayerCopy {
public:
    // Creates the output layer for `source`, whose geometry fields hold the
    // systems `sources` (one each), in `output`.  Returns null with `error`
    // set when the output cannot hold the layer; each field the output's
    // format cannot hold adds a text to `warnings` and is left out.  The
    // fields of `columns` are left out too; where a row's text there makes
    // no geometry, the output gets a field for such texts (named as the
    // column, or NAME_text where the output has that name already).
    static std::unique_ptr<LayerCopy> create(OGRLayer &source,
                                             const std::vector<CoordinateSystem> &sources,
                                             const GeometryColumns &columns,
                                             GDALDataset &output, const TargetSettings &target,
                                             std::vector<std::string> &warnings,
                                             std::string &error);

    OGRLayer &source() { return source_; }

    // Prepares the output feature of `feature`, taking its geometries.
    // Returns "" when every point converted, else the reason the first
    // point failed (the feature's geometries are then empty, of their type)
    // or "malformed geometry" for a text that made no geometry.
    std::string convert(OGRFeature &feature, MessageLanguage language);
    // Writes the feature convert() prepared; false with `error` set when the
    // output refuses it.  A feature without geometry, or with an empty one,
    // that the output's format cannot hold is left out and counted instead.
    bool write(std::string &error);
    uint64_t featuresLeftOut() const { return featuresLeftOut_; }
    // Over a chain of several grids, the points of the written features that
    // each grid shifted, in the chain's order; else empty.
    const std::vector<uint64_t> &pointsByGrid() const { return pointsByGrid_; }

private:
    struct GeometryField {
        int source, target;
        std::unique_ptr<EngineTransformation> transformation;
        int text = -1;      // the source field of its WKT, or -1
        int keptText = -1;  // the output field for a WKT that made no geometry, or -1
    };

    LayerCopy(OGRLayer &source, OGRLayer &target);

    OGRLayer &source_;
    OGRLayer &target_;
    std::vector<int> fieldMap_;  // per source field its output field, or -1
    std::vector<GeometryField> geometries_;
    bool keepFid_ = false;
    bool holdsEmptyGeometries_ = true;
    uint64_t featuresLeftOut_ = 0;
    std::vector<uint64_t> pointsByGrid_, featurePointsByGrid_;
    OGRFeatureUniquePtr feature_;
};

}  // namespace tolvex::cli::gis
