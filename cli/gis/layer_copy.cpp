// SPDX-License-Identifier: MIT
#include "gis/layer_copy.h"

#include <cpl_string.h>

#include <algorithm>
#include <string_view>

#include "engine/grid_chain.h"
#include "gis/layer_systems.h"
#include "texts.h"

namespace tolvex::cli::gis {

namespace {

// Whether the format lists the layer-creation option `name`.
bool hasLayerOption(GDALDriver &driver, const std::string &name) {
    const char *list = driver.GetMetadataItem(GDAL_DS_LAYER_CREATIONOPTIONLIST);
    if (!list) return false;
    const std::string text(list);
    return text.find("name='" + name + "'") != std::string::npos ||
           text.find("name=\"" + name + "\"") != std::string::npos;
}

// NAME=VALUE, unless the user's --lco gave NAME.
void addDefault(CPLStringList &options, const char *name, const std::string &value) {
    if (options.FetchNameValue(name) == nullptr) options.SetNameValue(name, value.c_str());
}

// The encoding of a Shapefile output.  GDAL writes ISO-8859-1 unless told,
// and hands every input over in UTF-8: a Shapefile input keeps its own
// declaration (its .cpg, else its LDID byte), any other input is UTF-8.
std::string shapefileEncoding(OGRLayer &source, bool sourceIsShapefile) {
    if (!sourceIsShapefile) return "UTF-8";
    if (const char *cpg = source.GetMetadataItem("CPG_VALUE", "SHAPEFILE")) return cpg;
    if (const char *ldid = source.GetMetadataItem("LDID_VALUE", "SHAPEFILE"))
        return std::string("LDID/") + ldid;
    const char *read = source.GetMetadataItem("SOURCE_ENCODING", "SHAPEFILE");
    return read ? read : "";
}

std::string quoted(const char *name) { return std::string("\"") + name + "\""; }

// Whether a feature's text field holds more than blanks.
bool hasText(OGRFeature &feature, int field) {
    if (!feature.IsFieldSetAndNotNull(field)) return false;
    const std::string_view text = feature.GetFieldAsString(field);
    return text.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

std::string malformedText(MessageLanguage language) {
    return language == MessageLanguage::german ? "fehlerhafte Geometrie" : "malformed geometry";
}

// Per geometry field, whether a feature of `source` has text in the field
// `textOfGeometry` names and no geometry made of it.  Read before the layer
// is copied, so that the output gets a field for such texts only where
// there are some.
std::vector<bool> unreadableTexts(OGRLayer &source, const std::vector<int> &textOfGeometry) {
    const int geometries = source.GetLayerDefn()->GetGeomFieldCount();
    std::vector<bool> unreadable(static_cast<std::size_t>(geometries), false);
    std::size_t left = 0;
    for (std::size_t g = 0; g < unreadable.size() && g < textOfGeometry.size(); ++g)
        left += textOfGeometry[g] >= 0;
    if (left == 0) return unreadable;
    source.ResetReading();
    while (left != 0) {
        const OGRFeatureUniquePtr feature(source.GetNextFeature());
        if (!feature) break;
        for (std::size_t g = 0; g < unreadable.size() && g < textOfGeometry.size(); ++g) {
            if (unreadable[g] || textOfGeometry[g] < 0) continue;
            if (!feature->GetGeomFieldRef(static_cast<int>(g)) &&
                hasText(*feature, textOfGeometry[g])) {
                unreadable[g] = true;
                --left;
            }
        }
    }
    source.ResetReading();
    CPLErrorReset();
    return unreadable;
}

// An empty geometry has nothing to move, and it stays as it is.  GDAL's own
// transform() would hand an empty point to the engine as NaN, NaN (as a
// GeoPackage stores POINT EMPTY), which the engine refuses as invalid
// coordinates; an empty point may also be one part of a collection.
OGRErr transformGeometry(OGRGeometry &geometry, OGRCoordinateTransformation &transformation) {
    if (!geometry.IsEmpty()) {
        if (!OGR_GT_IsSubClassOf(wkbFlatten(geometry.getGeometryType()), wkbGeometryCollection))
            return geometry.transform(&transformation);
        for (OGRGeometry *part : *geometry.toGeometryCollection())
            if (const OGRErr result = transformGeometry(*part, transformation);
                result != OGRERR_NONE)
                return result;
    }
    geometry.assignSpatialReference(transformation.GetTargetCS());
    return OGRERR_NONE;
}

}  // namespace

LayerCopy::LayerCopy(OGRLayer &source, OGRLayer &target) : source_(source), target_(target) {}

std::unique_ptr<LayerCopy> LayerCopy::create(OGRLayer &source,
                                             const std::vector<CoordinateSystem> &sources,
                                             const GeometryColumns &columns,
                                             GDALDataset &output, const TargetSettings &target,
                                             std::vector<std::string> &warnings,
                                             std::string &error) {
    OGRFeatureDefn &defn = *source.GetLayerDefn();
    const int geometryCount = defn.GetGeomFieldCount();
    const std::string layerName = quoted(source.GetName());
    GDALDriver &driver = *target.driver;
    const std::string format = driver.GetDescription();

    CPLStringList options;
    for (const std::string &option : target.layerOptions) options.AddString(option.c_str());
    if (geometryCount == 1 && hasLayerOption(driver, "GEOMETRY_NAME") &&
        defn.GetGeomFieldDefn(0)->GetNameRef()[0] != '\0')
        addDefault(options, "GEOMETRY_NAME", defn.GetGeomFieldDefn(0)->GetNameRef());
    // A format that names its FID column keeps the source's FIDs, which the
    // messages about failed features name.
    const char *fidColumn = source.GetFIDColumn();
    const bool keepFid = fidColumn && fidColumn[0] != '\0' && hasLayerOption(driver, "FID");
    if (keepFid) addDefault(options, "FID", fidColumn);
    if (format == "ESRI Shapefile")
        addDefault(options, "ENCODING", shapefileEncoding(source, target.sourceIsShapefile));
    if (format == "CSV") addDefault(options, "GEOMETRY", "AS_WKT");

    // GDAL 3.6 takes the CRS by a pointer to non-const, and clones it.
    OGRSpatialReference crs(target.crs);
    OGRLayer *layer = output.CreateLayer(
        target.layerName.empty() ? source.GetName() : target.layerName.c_str(),
        geometryCount == 1 ? &crs : nullptr,
        geometryCount == 1 ? defn.GetGeomFieldDefn(0)->GetType() : wkbNone, options.List());
    if (!layer) {
        error = "cannot create the layer " + layerName + " in the output: " + CPLGetLastErrorMsg();
        return nullptr;
    }
    if (geometryCount == 1 && layer->GetSpatialRef() &&
        !holdsTheCrs(*layer->GetSpatialRef(), target.crs)) {
        error = format + " writes layer " + layerName + " in " +
                crsDescription(*layer->GetSpatialRef()) + ", not in " +
                crsDescription(target.crs) + " as --to asks";
        return nullptr;
    }
    if (geometryCount > 1) {
        if (!output.TestCapability(ODsCCreateGeomFieldAfterCreateLayer)) {
            error = "layer " + layerName + " has " + std::to_string(geometryCount) +
                    " geometry fields, and " + format + " holds one";
            return nullptr;
        }
        for (int i = 0; i < geometryCount; ++i) {
            OGRGeomFieldDefn field(defn.GetGeomFieldDefn(i));
            field.SetSpatialRef(&crs);
            if (layer->CreateGeomField(&field) != OGRERR_NONE) {
                error = "cannot create the geometry field " + quoted(field.GetNameRef()) +
                        " of layer " + layerName + ": " + CPLGetLastErrorMsg();
                return nullptr;
            }
        }
    }
    if (layer->GetLayerDefn()->GetGeomFieldCount() < geometryCount) {
        error = format + " cannot hold the geometries of layer " + layerName;
        return nullptr;
    }

    std::unique_ptr<LayerCopy> copy(new LayerCopy(source, *layer));
    copy->keepFid_ = keepFid;
    copy->holdsEmptyGeometries_ = target.holdsEmptyGeometries;
    OGRFeatureDefn &written = *layer->GetLayerDefn();
    auto createField = [&](OGRFieldDefn &field) {
        const int before = written.GetFieldCount();
        const bool created =
            layer->CreateField(&field, TRUE) == OGRERR_NONE && written.GetFieldCount() > before;
        if (!created)
            warnings.push_back(format + " cannot hold the field " + quoted(field.GetNameRef()) +
                               " of layer " + layerName + "; it is left out");
        CPLErrorReset();
        return created ? before : -1;
    };
    auto textOf = [&](int geometry) {
        const auto g = static_cast<std::size_t>(geometry);
        return g < columns.textOfGeometry.size() ? columns.textOfGeometry[g] : -1;
    };
    // Texts copied with their columns need no field of their own.
    const std::vector<bool> unreadable =
        columns.fields.empty() ? std::vector<bool>(static_cast<std::size_t>(geometryCount), false)
                               : unreadableTexts(source, columns.textOfGeometry);
    std::vector<int> keptText(static_cast<std::size_t>(geometryCount), -1);
    for (int i = 0; i < defn.GetFieldCount(); ++i) {
        OGRFieldDefn *field = defn.GetFieldDefn(i);
        const bool geometryColumn =
            std::find(columns.fields.begin(), columns.fields.end(), i) != columns.fields.end();
        if (geometryColumn) {
            // Written only for the rows whose text made no geometry, under
            // its own name unless the output has that name already (a CSV
            // output names its own WKT column so).
            for (int g = 0; g < geometryCount; ++g) {
                if (textOf(g) != i || !unreadable[static_cast<std::size_t>(g)]) continue;
                std::string name = field->GetNameRef();
                if (written.GetFieldIndex(name.c_str()) >= 0 ||
                    written.GetGeomFieldIndex(name.c_str()) >= 0)
                    name += "_text";
                OGRFieldDefn text(name.c_str(), OFTString);
                keptText[static_cast<std::size_t>(g)] = createField(text);
            }
            copy->fieldMap_.push_back(-1);
            continue;
        }
        // A format with fields of its own (DXF's Layer, Text, ...) takes the
        // source's fields of the same names into them.
        int index = written.GetFieldIndex(field->GetNameRef());
        if (index < 0) index = createField(*field);
        copy->fieldMap_.push_back(index);
    }
    for (int i = 0; i < geometryCount; ++i) {
        copy->geometries_.push_back(
            {i, i,
             std::make_unique<EngineTransformation>(target.grids, target.quasigeoid, sources[i],
                                                    target.system,
                                                    defn.GetGeomFieldDefn(i)->GetSpatialRef(),
                                                    target.crs),
             textOf(i), keptText[static_cast<std::size_t>(i)]});
    }
    if (target.grids && target.grids->size() > 1) {
        copy->pointsByGrid_.assign(target.grids->size(), 0);
        copy->featurePointsByGrid_.assign(target.grids->size(), 0);
    }
    copy->feature_.reset(OGRFeature::CreateFeature(layer->GetLayerDefn()));
    return copy;
}

std::string LayerCopy::convert(OGRFeature &feature, MessageLanguage language) {
    feature_->Reset();
    feature_->SetFieldsFrom(&feature, fieldMap_.data(), TRUE);
    if (keepFid_) feature_->SetFID(feature.GetFID());
    feature_->SetStyleString(feature.GetStyleString());
    std::string failure;
    std::fill(featurePointsByGrid_.begin(), featurePointsByGrid_.end(), 0);
    for (GeometryField &field : geometries_) {
        OGRGeometry *geometry = feature.StealGeometry(field.source);
        if (!geometry) {
            if (field.text >= 0 && hasText(feature, field.text)) {
                if (failure.empty()) failure = malformedText(language);
                if (field.keptText >= 0)
                    feature_->SetField(field.keptText, feature.GetFieldAsString(field.text));
                // The reader's complaint about it ("Unsupported WKB type")
                // names no row; this one does.
                CPLErrorReset();
            }
            continue;
        }
        field.transformation->startGeometry();
        // A geometry without Z has no height to convert: never converted
        // in plan only, its heights left in the wrong system.
        const bool withoutZ = field.transformation->convertsHeights() && !geometry->IsEmpty() &&
                              !geometry->Is3D();
        const OGRErr result =
            withoutZ ? OGRERR_NONE : transformGeometry(*geometry, *field.transformation);
        const ErrorCode pointError = field.transformation->firstFailure();
        const std::vector<uint64_t> &points = field.transformation->pointsByGrid();
        for (std::size_t i = 0; i < points.size() && i < featurePointsByGrid_.size(); ++i)
            featurePointsByGrid_[i] += points[i];
        if (withoutZ || result != OGRERR_NONE || pointError != ErrorCode::none) {
            if (failure.empty() && withoutZ) failure = noHeightsText(language);
            if (failure.empty() && pointError == ErrorCode::outsideGrid &&
                field.transformation->convertsHeights())
                failure = outsideQuasigeoidText(language);
            if (failure.empty() && pointError != ErrorCode::none)
                failure = errorMessage(static_cast<uint16_t>(pointError), language);
            if (failure.empty()) failure = CPLGetLastErrorMsg();
            if (failure.empty()) failure = "GDAL cannot transform this geometry";
            // Never the half-moved geometry, nor the engine's 0, 0.  GDAL's
            // factory makes the empty geometry flat: a Z or M layer gets one
            // of its own kind, as the geometry core writes it.
            const OGRwkbGeometryType type = geometry->getGeometryType();
            OGRGeometryFactory::destroyGeometry(geometry);
            geometry = OGRGeometryFactory::createGeometry(type);
            if (geometry) {
                geometry->set3D(OGR_GT_HasZ(type));
                geometry->setMeasured(OGR_GT_HasM(type));
            }
            // GDAL reported the failure too; it is ours to report.
            CPLErrorReset();
        }
        feature_->SetGeomFieldDirectly(field.target, geometry);
    }
    // A failed feature is written without its points.
    if (!failure.empty())
        std::fill(featurePointsByGrid_.begin(), featurePointsByGrid_.end(), 0);
    return failure;
}

bool LayerCopy::write(std::string &error) {
    if (!holdsEmptyGeometries_) {
        // DXF would write an empty point at NaN, NaN and leave out an empty
        // line, FlatGeobuf leaves out both, and neither would say so.
        bool hasCoordinates = false;
        for (int i = 0; i < feature_->GetGeomFieldCount(); ++i) {
            const OGRGeometry *geometry = feature_->GetGeomFieldRef(i);
            hasCoordinates = hasCoordinates || (geometry && !geometry->IsEmpty());
        }
        if (!hasCoordinates) {
            ++featuresLeftOut_;
            return true;
        }
    }
    if (target_.CreateFeature(feature_.get()) == OGRERR_NONE) {
        for (std::size_t i = 0; i < pointsByGrid_.size(); ++i)
            pointsByGrid_[i] += featurePointsByGrid_[i];
        return true;
    }
    error = CPLGetLastErrorMsg();
    return false;
}

}  // namespace tolvex::cli::gis
