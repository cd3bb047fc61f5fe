// SPDX-License-Identifier: MIT
#include "gis/gis_run.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <optional>

#include "engine/grid_chain.h"
#include "gis/checked_files.h"
#include "gis/database_layers.h"
#include "gis/gdal_messages.h"
#include "gis/layer_copy.h"
#include "gis/layer_systems.h"
#include "gis/output_file.h"
#include "platform/io.h"
#include "progress.h"
#include "texts.h"

namespace tolvex::cli::gis {

namespace {

constexpr int usageError = 2;
// As many as ogr2ogr groups: a GeoPackage commits each group once.
constexpr uint64_t featuresPerTransaction = 100000;
// In KiB, negative as SQLite takes a size in KiB.
constexpr const char *geoPackageCache = "PRAGMA cache_size = -65536";

void complain(const std::string &text) { writeAll(standardError, "tolvex: " + text + "\n"); }

// GDAL 3.6's DXF writer puts an empty point at 0, 0 and leaves out an empty
// line; its FlatGeobuf writer leaves out every feature without geometry.
// There a feature that failed is left out, and the summary says so.
bool holdsEmptyGeometries(const std::string &format) {
    return format != "DXF" && format != "FlatGeobuf";
}

std::string summaryText(MessageLanguage language, uint64_t failed, uint64_t features,
                        const std::string &format) {
    const bool german = language == MessageLanguage::german;
    std::string text = std::to_string(failed) + (german ? " von " : " of ") +
                       std::to_string(features) +
                       (german ? " Objekten nicht transformiert (" : " features not transformed (");
    if (holdsEmptyGeometries(format))
        return text + (german ? "ohne Geometrie geschrieben)" : "written without geometry)");
    return text + (german ? "ausgelassen: " + format + " kennt keine Objekte ohne Geometrie)"
                          : "left out: " + format + " holds no feature without geometry)");
}

std::string leftOutText(MessageLanguage language, uint64_t leftOut, uint64_t features,
                        const std::string &format) {
    return language == MessageLanguage::german
               ? std::to_string(leftOut) + " von " + std::to_string(features) +
                     " Objekten ausgelassen: ihre Geometrie ist leer oder fehlt, und " + format +
                     " kennt keine Objekte ohne Geometrie"
               : std::to_string(leftOut) + " of " + std::to_string(features) +
                     " features left out: their geometry is empty or absent, and " + format +
                     " holds no feature without geometry";
}

std::string noGeometryText(const std::string &input, const std::string &format) {
    const std::string text = "no layer of " + input + " has a geometry field";
    if (format != "CSV") return text + ": there is nothing to convert";
    return text + " (GDAL's CSV format reads geometries from a WKT column): without --format, "
                  "tolvex converts its coordinate columns as a text file";
}

// A layer's natural strip or zone has no CRS of its own.
std::string naturalTargetText(const CoordinateSystem &target) {
    return target.coordSys == 3
               ? "--to utm is each point's own zone, and a layer has one CRS: name the "
                 "zone, utm32 or utm33"
               : "--to gk is each point's own strip, and a layer has one CRS: name the "
                 "strip, gk2, gk3, gk4 or gk5";
}

// GDAL's vector format `name`, or null after a message.
GDALDriver *vectorFormat(const std::string &name, bool forWriting) {
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(name.c_str());
    if (!driver || !driver->GetMetadataItem(GDAL_DCAP_VECTOR)) {
        complain("GDAL has no vector format \"" + name + "\"");
        return nullptr;
    }
    if (forWriting && !driver->GetMetadataItem(GDAL_DCAP_CREATE)) {
        complain("GDAL cannot write " + name + " files");
        return nullptr;
    }
    return driver;
}

CPLStringList optionList(const std::vector<std::string> &options) {
    CPLStringList list;
    for (const std::string &option : options) list.AddString(option.c_str());
    return list;
}

struct PlannedLayer {
    OGRLayer *layer;
    std::vector<CoordinateSystem> sources;  // per geometry field
    GeometryColumns columns;                // a CSV layer's
};

struct CopyOutcome {
    int status = 0;
    // The output holds what the run meant to write: every feature, or
    // those before the one that stopped a --strict run.
    bool written = true;
};

// Every feature of every layer, in the order of the input.  `gridNames`
// name the grids of the chain, for the count of points per grid.
CopyOutcome copyFeatures(std::vector<std::unique_ptr<LayerCopy>> &copies, GDALDataset &output,
                         const OutputFile &outputFile, const Options &options,
                         const std::vector<std::string> &gridNames, GdalMessages &messages) {
    std::optional<ProgressBar> bar;
    if (!options.quiet && isTerminal(standardError)) {
        uint64_t total = 0;
        for (const auto &copy : copies)
            total += static_cast<uint64_t>(std::max<GIntBig>(0, copy->source().GetFeatureCount()));
        bar.emplace(standardError, total, "features");
        messages.useProgressBar(&*bar);
    }
    const std::string &input = options.files[0];
    const std::string format = output.GetDriver()->GetDescription();
    const bool keepFailed = holdsEmptyGeometries(format);
    const bool transactions = output.TestCapability(ODsCTransactions) != 0;
    uint64_t features = 0, failed = 0, pending = 0;
    bool stopped = false;
    auto fail = [&](const std::string &text) {
        messages.takeAwayBar();
        complain(outputFile.inOwnNames(text));
        return CopyOutcome{1, false};
    };
    if (transactions && output.StartTransaction() != OGRERR_NONE)
        return fail("cannot write " + options.outputPath + ": " + GdalMessages::lastError());
    for (auto &copy : copies) {
        OGRLayer &source = copy->source();
        source.ResetReading();
        CPLErrorReset();
        while (OGRFeatureUniquePtr feature{source.GetNextFeature()}) {
            ++features;
            const std::string failure = copy->convert(*feature, options.conversion.language);
            if (!failure.empty()) {
                ++failed;
                messages.takeAwayBar();
                writeAll(standardError, input + ":" + source.GetName() + ":" +
                                            std::to_string(feature->GetFID()) + ": " + failure +
                                            "\n");
                if (options.strict) {
                    stopped = true;
                    break;
                }
            }
            std::string error;
            if ((failure.empty() || keepFailed) && !copy->write(error))
                return fail("cannot write feature " + std::to_string(feature->GetFID()) +
                            " of layer \"" + source.GetName() + "\" to " + options.outputPath +
                            ": " + error);
            if (!firstWriteFailure().empty())
                return fail("cannot write " + options.outputPath + ": " + firstWriteFailure());
            if (transactions && ++pending == featuresPerTransaction) {
                pending = 0;
                if (output.CommitTransaction() != OGRERR_NONE ||
                    output.StartTransaction() != OGRERR_NONE)
                    return fail("cannot write " + options.outputPath + ": " +
                                GdalMessages::lastError());
            }
            if (bar) bar->update(features, features);
        }
        if (stopped) break;
        if (CPLGetLastErrorType() == CE_Failure)
            return fail("cannot read layer \"" + std::string(source.GetName()) + "\" of " +
                        input + ": " + GdalMessages::lastError());
    }
    if (transactions && output.CommitTransaction() != OGRERR_NONE)
        return fail("cannot write " + options.outputPath + ": " + GdalMessages::lastError());
    messages.takeAwayBar();
    messages.useProgressBar(nullptr);
    uint64_t leftOut = 0;
    std::vector<uint64_t> pointsByGrid;
    for (const auto &copy : copies) {
        leftOut += copy->featuresLeftOut();
        const std::vector<uint64_t> &points = copy->pointsByGrid();
        pointsByGrid.resize(std::max(pointsByGrid.size(), points.size()), 0);
        for (std::size_t i = 0; i < points.size(); ++i) pointsByGrid[i] += points[i];
    }
    // As the text path counts them: after a run that was not stopped.
    if (!stopped && !pointsByGrid.empty())
        writeAll(standardError,
                 gridSummaryText(options.conversion.language, gridNames, pointsByGrid) + "\n");
    if (leftOut != 0)
        writeAll(standardError,
                 leftOutText(options.conversion.language, leftOut, features, format) + "\n");
    if (stopped) return {1, true};
    if (failed != 0) {
        writeAll(standardError,
                 summaryText(options.conversion.language, failed, features, format) + "\n");
        return {1, true};
    }
    return {};
}

// The CSV reader keeps the columns it reads geometries from, so that a
// row's text is there when it makes no geometry; the output leaves them out
// (it would carry the old coordinates beside the new) unless the user's
// KEEP_GEOM_COLUMNS=YES keeps them.
CPLStringList inputOptions(const std::string &format, const Options &options) {
    CPLStringList openOptions = optionList(options.openOptions);
    if (format == "CSV") openOptions.SetNameValue("KEEP_GEOM_COLUMNS", "YES");
    return openOptions;
}

void findGeometryColumns(const std::string &input, GDALDataset &in, const Options &options,
                         std::vector<PlannedLayer> &planned) {
    std::vector<GeometryColumns> columns =
        csvGeometryColumns(input, in, inputOptions("CSV", options));
    const bool keptByUser =
        CPLTestBool(optionList(options.openOptions).FetchNameValueDef("KEEP_GEOM_COLUMNS", "NO"));
    for (std::size_t i = 0; i < columns.size() && i < planned.size(); ++i) {
        planned[i].columns = std::move(columns[i]);
        if (keptByUser) planned[i].columns.fields.clear();
    }
}

// An output the run gives up is never closed: GDAL would finish it (write
// its header, build its index) only for it to be removed, and its DXF
// writer, finishing a file whose writes failed, reads its own partial file
// back and overruns a buffer.  The process ends soon after; held here, the
// dataset is no leak to a leak checker.
struct AbandonUnlessClosed {
    GDALDatasetUniquePtr &dataset;
    ~AbandonUnlessClosed() {
        static std::vector<GDALDataset *> abandoned;
        if (dataset) abandoned.push_back(dataset.release());
    }
};

// Whether GDAL's format writes files (and not a database's tables).
bool writesFiles(GDALDriver &driver) { return driver.GetMetadataItem(GDAL_DCAP_VIRTUALIO) != nullptr; }

// Whether GDAL writes the format's files through the handler that notes
// failed writes.  SQLite (a GeoPackage) reports its own write errors, and
// on such a name GDAL would take its files off the system's locking.
bool checksWrites(const std::string &format) { return format != "GPKG" && format != "SQLite"; }

// The input, opened with its own format's driver only; null after a message.
GDALDatasetUniquePtr openInput(const std::string &input, const std::string &format,
                               const Options &options) {
    const CPLStringList openOptions = inputOptions(format, options);
    const char *const onlyFormat[] = {format.c_str(), nullptr};
    GDALDatasetUniquePtr in(GDALDataset::Open(
        input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, onlyFormat,
        openOptions.List()));
    if (!in)
        complain("cannot open " + input + " as " + format + ": " + GdalMessages::lastError());
    return in;
}

// Every layer's source systems, one per geometry field, before anything is
// written; false after a message.  `shifted` receives a source system whose
// datum is not the target's, when there is one; `heightsConverted` whether
// any field's heights go through the quasigeoid.
bool planLayers(GDALDataset &in, const std::string &format, const Options &options,
                std::vector<PlannedLayer> &planned, std::optional<CoordinateSystem> &shifted,
                bool &heightsConverted) {
    const NamedSystem *given =
        options.sourceGiven ? namedSystemOf(options.conversion.source) : nullptr;
    for (OGRLayer *layer : in.GetLayers()) {
        OGRFeatureDefn *defn = layer->GetLayerDefn();
        PlannedLayer plan{layer, {}, {}};
        for (int i = 0; i < defn->GetGeomFieldCount(); ++i) {
            const SourceChoice choice =
                chooseSource(layer->GetName(), defn->GetGeomFieldDefn(i)->GetSpatialRef(),
                             format == "GeoJSON", given);
            if (!choice.system) {
                complain(choice.reason);
                return false;
            }
            // The heights as the layer's CRS declares them (a compound CRS
            // with DHHN2016, ETRS89's 3D CRS), else as --from names them.
            // A target without a height part copies Z as it always has.
            CoordinateSystem source = choice.system->system;
            const OGRSpatialReference *crs = defn->GetGeomFieldDefn(i)->GetSpatialRef();
            const HeightSystem declared = options.conversion.target.height == HeightSystem::none
                                              ? HeightSystem::none
                                              : heightOfCrs(crs);
            const HeightSystem named = options.conversion.source.height;
            if (declared != HeightSystem::none && options.sourceGiven &&
                named != HeightSystem::none && named != declared) {
                complain(std::string("--from ") + heightSuffix(named) +
                         " contradicts the heights of the CRS of layer \"" + layer->GetName() +
                         "\", " + crsDescription(*crs));
                return false;
            }
            source.height = declared != HeightSystem::none ? declared : named;
            const HeightStep step = heightStep(source, options.conversion.target);
            if (step == HeightStep::refused) {
                complain(std::string("layer \"") + layer->GetName() + "\": heights from " +
                         choice.system->name + heightSuffix(source.height) + " to " +
                         (namedSystemOf(options.conversion.target)
                              ? namedSystemOf(options.conversion.target)->name
                              : "the target") +
                         heightSuffix(options.conversion.target.height) +
                         " cannot be converted: both need a height part (+h, +dhhn2016; a "
                         "compound CRS with EPSG:7837 or EPSG:4937 gives the layer's), and a "
                         "DHDN90 system takes none; without height parts on either side Z is "
                         "copied unchanged");
                return false;
            }
            heightsConverted = heightsConverted || step == HeightStep::subtractAnomaly ||
                               step == HeightStep::addAnomaly;
            plan.sources.push_back(source);
            if (!sameDatum(choice.system->system, options.conversion.target))
                shifted = choice.system->system;
        }
        planned.push_back(std::move(plan));
    }
    return true;
}

}  // namespace

int convertGisFile(const Options &options, GridLoader loadGrid, QuasigeoidLoader loadQuasigeoid) {
    if (options.files.size() != 1 || options.files[0] == "-") {
        complain("a GIS file is converted on its own: give one input file (not standard "
                 "input) and its output with -o");
        return usageError;
    }
    const std::string &input = options.files[0], &output = options.outputPath;
    if (output.empty()) {
        complain("a GIS file needs -o OUTPUT, a new file in the format its extension (or "
                 "--format) names");
        return usageError;
    }
    TargetSettings target;
    target.system = options.conversion.target;
    const NamedSystem *targetName = namedSystemOf(target.system);
    if (!targetName || !crsOf(*targetName, target.crs)) {
        complain(naturalTargetText(target.system));
        return usageError;
    }
    // The output declares the heights it holds.
    if (!crsWithHeightsOf(*targetName, target.system.height, target.crs)) {
        complain(std::string("the target ") + targetName->name +
                 heightSuffix(target.system.height) +
                 " has no EPSG CRS that a GIS file could declare: ellipsoidal heights (+h) go "
                 "with etrs89 (EPSG:4937), or take normal heights, " + targetName->name +
                 "+dhhn2016");
        return usageError;
    }
    std::string inputFormat = formatOfExtension(input), outputFormat = formatOfExtension(output);
    if (inputFormat.empty()) inputFormat = options.format;
    if (outputFormat.empty()) outputFormat = options.format;
    if (outputFormat.empty()) {
        complain("the extension of " + output + " names no GIS format: name it with --format");
        return usageError;
    }

    GDALAllRegister();
    GdalMessages messages;
    if (!options.format.empty() && !vectorFormat(options.format, false)) return usageError;
    target.driver = vectorFormat(outputFormat, true);
    if (!vectorFormat(inputFormat, false) || !target.driver) return usageError;
    // GDAL's writer would turn the results into WGS84 degrees, rounded to
    // 7 decimals: RFC 7946 allows no other CRS, and GDAL's layer declares
    // none that shows it.
    if (std::string(target.driver->GetDescription()) == "GeoJSON" &&
        CPLTestBool(optionList(options.layerOptions).FetchNameValueDef("RFC7946", "NO")) &&
        !isWgs84Geographic(target.system)) {
        complain(std::string("GeoJSON with RFC7946=YES holds WGS84 longitude and latitude only: "
                             "GDAL would turn the ") +
                 targetName->name +
                 " results into degrees; use --to wgs84 or --to etrs89, or leave out "
                 "RFC7946=YES");
        return usageError;
    }
    target.sourceIsShapefile = inputFormat == "ESRI Shapefile";
    target.holdsEmptyGeometries = holdsEmptyGeometries(target.driver->GetDescription());
    target.layerOptions = options.layerOptions;
    const GDALDatasetUniquePtr in = openInput(input, inputFormat, options);
    if (!in) return 1;
    std::vector<PlannedLayer> planned;
    std::optional<CoordinateSystem> shifted;
    bool heightsConverted = false;
    if (!planLayers(*in, inputFormat, options, planned, shifted, heightsConverted))
        return usageError;
    // A table without geometries beside layers with them (a GeoPackage's
    // attribute table) is copied as it is; an input of such tables only
    // would be copied whole, converted as nothing.
    if (std::all_of(planned.begin(), planned.end(),
                    [](const PlannedLayer &plan) { return plan.sources.empty(); })) {
        complain(noGeometryText(input, inputFormat));
        return usageError;
    }
    if (inputFormat == "CSV") findGeometryColumns(input, *in, options, planned);
    // GDAL would put the other layers into files of their own beside it,
    // under names nobody gave.
    const std::string severalLayers = output + " holds one layer, and " + input + " has " +
                                      std::to_string(planned.size()) +
                                      ": write a GeoPackage (.gpkg), or a directory with --format";
    if (planned.size() > 1 && holdsOneLayer(output)) {
        complain(severalLayers);
        return usageError;
    }
    if (planned.size() > 1 && !options.layerName.empty()) {
        complain("--nln names one output layer, and " + input + " has " +
                 std::to_string(planned.size()));
        return usageError;
    }
    target.layerName = options.layerName;
    if (heightsConverted) {
        Options forQuasigeoid = options;
        forQuasigeoid.layout.heights = true;
        if (!loadQuasigeoid(forQuasigeoid, target.quasigeoid)) return 1;
    }
    std::vector<std::string> gridNames;
    if (shifted) {
        Options forGrid = options;
        forGrid.conversion.source = *shifted;
        if (!loadGrid(forGrid, target.grids, gridNames)) return 1;
    }

    std::vector<std::string> inputFiles{input};
    const CPLStringList inputFileList(in->GetFileList());
    for (int i = 0; i < inputFileList.size(); ++i) inputFiles.push_back(inputFileList[i]);
    const bool toFiles = writesFiles(*target.driver);
    OutputFile outputFile(output, toFiles, checksWrites(outputFormat));
    if (const int status = outputFile.check(inputFiles, options.overwrite)) return status;
    if (!outputFile.begin()) return 1;
    forgetWriteFailures();
    const CPLStringList datasetOptions = optionList(options.datasetOptions);
    GDALDatasetUniquePtr out(target.driver->Create(outputFile.datasetName().c_str(), 0, 0, 0,
                                                   GDT_Unknown, datasetOptions.List()));
    if (!out) {
        complain("cannot create " + output + ": " +
                 outputFile.inOwnNames(GdalMessages::lastError()));
        return 1;
    }
    const AbandonUnlessClosed abandonUnlessClosed{out};
    if (!toFiles && !writesFiles(*in->GetDriver())) {
        for (const PlannedLayer &plan : planned) {
            const std::string refusal = inputLayerInTheWay(
                *in, *out, target.layerName.empty() ? plan.layer->GetName() : target.layerName,
                options.layerOptions);
            if (!refusal.empty()) {
                complain(refusal);
                return usageError;
            }
        }
    }

    // A GeoPackage builds its spatial index when it closes, reading its
    // pages again and again: in SQLite's default page cache of 2 MiB a
    // million points took 28 CPU seconds (10 of them in the kernel), in
    // 64 MiB 12.  A cache the user sets through GDAL stays.
    if (outputFormat == "GPKG" && !CPLGetConfigOption("OGR_SQLITE_CACHE", nullptr)) {
        if (OGRLayer *result = out->ExecuteSQL(geoPackageCache, nullptr, nullptr))
            out->ReleaseResultSet(result);
    }
    std::vector<std::unique_ptr<LayerCopy>> copies;
    std::vector<std::string> warnings;
    for (const PlannedLayer &plan : planned) {
        // The format says whether it holds another layer, where the name
        // of the output does not tell (a GeoJSON file without extension).
        if (!copies.empty() && !out->TestCapability(ODsCCreateLayer)) {
            complain(severalLayers);
            return usageError;
        }
        std::string error;
        copies.push_back(
            LayerCopy::create(*plan.layer, plan.sources, plan.columns, *out, target, warnings,
                              error));
        if (!copies.back()) {
            // Nothing was written: the output's temporary folder goes.
            complain(outputFile.inOwnNames(error));
            return 1;
        }
    }
    for (const std::string &warning : warnings) complain(warning);

    const CopyOutcome outcome =
        copyFeatures(copies, *out, outputFile, options, gridNames, messages);
    copies.clear();
    if (!outcome.written) return outcome.status;
    // GDAL finishes a file when it closes it: a GeoPackage builds its
    // spatial index, a FlatGeobuf writes its features in index order.
    CPLErrorReset();
    out.reset();
    if (CPLGetLastErrorType() == CE_Failure || !firstWriteFailure().empty()) {
        const std::string error = CPLGetLastErrorType() == CE_Failure
                                      ? outputFile.inOwnNames(GdalMessages::lastError())
                                      : firstWriteFailure();
        complain("cannot finish " + output + ": " + error);
        return 1;
    }
    if (const int status = outputFile.commit()) return status;
    return outcome.status;
}

}  // namespace tolvex::cli::gis

extern "C" __attribute__((visibility("default"))) int tolvex_convert_gis_file(
    const tolvex::cli::Options *options, tolvex::cli::gis::GridLoader loadGrid,
    tolvex::cli::gis::QuasigeoidLoader loadQuasigeoid) {
    return tolvex::cli::gis::convertGisFile(*options, loadGrid, loadQuasigeoid);
}
