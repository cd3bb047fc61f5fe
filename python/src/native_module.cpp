// SPDX-License-Identifier: MIT
// tolvex._native: the engine as seen from Python.  The package's pure-Python
// layer (tolvex/__init__.py) turns inputs into float64 arrays and errors
// into exceptions; this layer only loads grids (NTv2 or GeoTIFF) and chains
// them, names systems and transforms whole arrays, with the interpreter
// lock released for all but small ones.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/grid_fit.h"
#include "engine/messages.h"
#include "engine/system_names.h"
#include "engine/transformer.h"
#include "geometry/system_srids.h"
#include "gridfiles/grid_files.h"
#include "fit_calls.h"
#include "geometry_calls.h"
#include "parallel_transform.h"
#include "shapely_bridge.h"
#include "transformation.h"

namespace py = pybind11;

namespace {

using tolvex::CoordinateSystem;
using tolvex::python::ChainHandle;
using tolvex::python::QuasigeoidHandle;
using tolvex::python::GeometryRequest;
using tolvex::python::SystemNumbers;
using tolvex::python::systemFrom;
using tolvex::python::Transformation;
using tolvex::python::UnlockedFor;

// A loaded grid, shared read-only by every transformation that uses it.
struct GridHandle {
    std::shared_ptr<const tolvex::Grid> grid;
    std::string path;
};

// Loads the grid file at `path` (file-system bytes), NTv2 or GeoTIFF by its
// content.  Returns the grid, or None, the library's error code (19 cannot
// open, 20 read error, 18 out of memory) and the reason where there is more
// to say than the code's text (a GeoTIFF's), else "".
std::tuple<std::optional<GridHandle>, int, std::string> loadGrid(const py::bytes &path) {
    const std::string pathBytes = path;
    std::shared_ptr<const tolvex::Grid> grid;
    tolvex::ErrorCode error;
    std::string problem;
    {
        py::gil_scoped_release unlocked;
        error = tolvex::loadGridFile(pathBytes, grid, &problem);
    }
    if (error != tolvex::ErrorCode::none) return {std::nullopt, static_cast<int>(error), problem};
    return {GridHandle{std::move(grid), pathBytes}, 0, ""};
}

ChainHandle makeChain(const std::vector<GridHandle> &grids) {
    if (grids.empty() || grids.size() > tolvex::GridChain::maxGrids)
        throw py::value_error("a chain holds 1 to 32767 grids");
    std::vector<std::shared_ptr<const tolvex::Grid>> loaded;
    for (const GridHandle &g : grids) loaded.push_back(g.grid);
    return ChainHandle{std::make_shared<const tolvex::GridChain>(std::move(loaded))};
}

// The numbers of the plan system `name` names (its height part aside), or
// None.
std::optional<std::tuple<std::string, int, int, int, bool>> findSystem(const std::string &name) {
    const tolvex::SystemLookup found = tolvex::lookUpSystem(name);
    if (!found.plan) return std::nullopt;
    const CoordinateSystem &s = found.system;
    return std::make_tuple(std::string(found.plan->name), int(s.coordSys), int(s.refSys),
                           int(s.strip), s.noStrip);
}

// The height part of `name` (0 none, 1 +h, 2 +dhhn2016) and why the name is
// refused ("" when it is not): a DHDN90 system with a height part.
std::tuple<int, std::string> findHeight(const std::string &name) {
    const tolvex::SystemLookup found = tolvex::lookUpSystem(name);
    return {static_cast<int>(found.system.height), found.refusal};
}

// What becomes of heights between two systems given as (numbers, height
// part): 0 copied, 1 zeta subtracted, 2 added, 3 refused.
int heightStepOf(const SystemNumbers &source, int sourceHeight, const SystemNumbers &target,
                 int targetHeight) {
    CoordinateSystem s = systemFrom(source), t = systemFrom(target);
    s.height = static_cast<tolvex::HeightSystem>(sourceHeight);
    t.height = static_cast<tolvex::HeightSystem>(targetHeight);
    return static_cast<int>(tolvex::heightStep(s, t));
}

// Loads the quasigeoid file at `path` (GeoTIFF, GTX or BKG's text by its
// content).  Returns it, or None, the error code and the reason.
std::tuple<std::optional<QuasigeoidHandle>, int, std::string> loadQuasigeoid(
    const py::bytes &path) {
    const std::string pathBytes = path;
    std::shared_ptr<const tolvex::VerticalGrid> grid;
    tolvex::ErrorCode error;
    std::string problem;
    {
        py::gil_scoped_release unlocked;
        error = tolvex::loadQuasigeoidFile(pathBytes, grid, problem);
    }
    if (error != tolvex::ErrorCode::none) return {std::nullopt, static_cast<int>(error), problem};
    return {QuasigeoidHandle{std::move(grid)}, 0, ""};
}

py::list namedSystems() {
    py::list systems;
    for (const tolvex::NamedSystem &entry : tolvex::namedSystems())
        systems.append(py::make_tuple(entry.name, entry.epsgCodes, entry.description,
                                      tolvex::isGeographic(entry.system)));
    return systems;
}

std::string errorText(int code, const std::string &language) {
    if (code < 0 || code > std::numeric_limits<uint16_t>::max())
        throw py::value_error("error codes are 0 to 65535");
    tolvex::MessageLanguage chosen;
    if (language == "en")
        chosen = tolvex::MessageLanguage::english;
    else if (language == "de")
        chosen = tolvex::MessageLanguage::german;
    else
        throw py::value_error("lang must be \"en\" or \"de\"");
    return tolvex::errorMessage(static_cast<uint16_t>(code), chosen);
}

using InArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The first grid of `grids` that cannot shift between the two systems, as
// (its index, the shift, why), or None: a Transformer refuses such a grid
// when it is made, not at every point.
std::optional<std::tuple<std::size_t, std::string, std::string>> findMisfit(
    const ChainHandle &grids, const SystemNumbers &source, const SystemNumbers &target) {
    const std::optional<tolvex::GridMisfit> misfit =
        tolvex::findGridMisfit(*grids.chain, systemFrom(source), systemFrom(target));
    if (!misfit) return std::nullopt;
    return std::make_tuple(misfit->grid, misfit->shift, misfit->reason);
}

using OutArray = py::array_t<double, py::array::c_style>;
using StatusArray = py::array_t<uint16_t, py::array::c_style>;
using GridArray = py::array_t<int16_t, py::array::c_style>;

// Transforms the float64 arrays x and y (any shape; copied first where
// they are not C-contiguous) into new arrays of their shape.  Failed points
// get NaN when `failNan`, else the engine's 0 and 0.  `threads` 0 means
// one per core for large arrays.  Here, unlike coordtransbeta(), a
// geographic latitude beyond a pole is no point: it fails with 6.  Returns
// (failed points, x, y, each point's status, each point's grid or None):
// status 0 or an error code, grid the index in the chain or -1 for none.
// With `z` (not None) the heights too: (failed, x, y, z, status, grid).
py::tuple transformArrays(const Transformation &t, const py::handle &x, const py::handle &y,
                          bool failNan, unsigned threads, bool withGrid,
                          const py::handle &z = py::none()) {
    const InArray xs = InArray::ensure(x);
    const InArray ys = InArray::ensure(y);
    if (!xs || !ys) throw py::type_error("x and y must be numpy arrays of numbers");
    const py::ssize_t count = xs.size();
    if (xs.ndim() != ys.ndim() || !std::equal(xs.shape(), xs.shape() + xs.ndim(), ys.shape()))
        throw py::value_error(py::str("x and y differ in shape: {} and {}")
                                  .format(xs.attr("shape"), ys.attr("shape")));
    const std::vector<py::ssize_t> shape(xs.shape(), xs.shape() + xs.ndim());
    std::optional<InArray> zs;
    if (!z.is_none()) {
        zs = InArray::ensure(z);
        if (!*zs) throw py::type_error("z must be a numpy array of numbers");
        if (zs->ndim() != xs.ndim() ||
            !std::equal(xs.shape(), xs.shape() + xs.ndim(), zs->shape()))
            throw py::value_error(py::str("x and z differ in shape: {} and {}")
                                      .format(xs.attr("shape"), zs->attr("shape")));
    }
    OutArray xOut(shape), yOut(shape);
    std::optional<OutArray> zOut;
    if (zs) zOut.emplace(shape);
    StatusArray status(shape);
    std::optional<GridArray> gridUsed;
    if (withGrid) gridUsed.emplace(shape);
    const tolvex::ParallelRequest request{t.source,
                                          t.target,
                                          t.grids,
                                          static_cast<std::size_t>(count),
                                          xs.data(),
                                          ys.data(),
                                          xOut.mutable_data(),
                                          yOut.mutable_data(),
                                          status.mutable_data(),
                                          failNan,
                                          threads,
                                          true,
                                          gridUsed ? gridUsed->mutable_data() : nullptr,
                                          zs ? zs->data() : nullptr,
                                          zOut ? zOut->mutable_data() : nullptr,
                                          t.quasigeoid};
    std::size_t failed = 0;
    {
        UnlockedFor unlocked(t, count);
        failed = tolvex::transformParallel(request);
    }
    py::object grids = gridUsed ? py::object(std::move(*gridUsed)) : py::object(py::none());
    if (zOut)
        return py::make_tuple(failed, std::move(xOut), std::move(yOut), std::move(*zOut),
                              std::move(status), grids);
    return py::make_tuple(failed, std::move(xOut), std::move(yOut), std::move(status), grids);
}

// One point, without the arrays' set-up: a scalar call from Python costs a
// fraction of the array path's.  Returns (x, y, status, grid).
std::tuple<double, double, int, int> transformPoint(const Transformation &t, double x, double y,
                                                    bool failNan) {
    double xOut = 0.0, yOut = 0.0;
    tolvex::ErrorCode error;
    int grid = -1;
    {
        UnlockedFor unlocked(t, 1);
        tolvex::Transformer transformer(t.grids);
        transformer.setRefuseImpossibleCoordinates(true);
        error = transformer.transform(t.source, t.target, x, y, xOut, yOut);
        grid = transformer.gridUsed();
    }
    if (error != tolvex::ErrorCode::none && failNan)
        xOut = yOut = std::numeric_limits<double>::quiet_NaN();
    return {xOut, yOut, static_cast<int>(error), grid};
}

// One point with its height: (x, y, z, status, grid).
std::tuple<double, double, double, int, int> transformPoint3d(const Transformation &t, double x,
                                                              double y, double z, bool failNan) {
    double xOut = 0.0, yOut = 0.0, zOut = 0.0;
    tolvex::ErrorCode error;
    int grid = -1;
    {
        UnlockedFor unlocked(t, 1);
        tolvex::Transformer transformer(t.grids);
        transformer.setRefuseImpossibleCoordinates(true);
        transformer.setQuasigeoid(t.quasigeoid);
        error = transformer.transform(t.source, t.target, x, y, z, xOut, yOut, zOut);
        grid = transformer.gridUsed();
    }
    if (error != tolvex::ErrorCode::none && failNan)
        xOut = yOut = zOut = std::numeric_limits<double>::quiet_NaN();
    return {xOut, yOut, zOut, static_cast<int>(error), grid};
}

// The meridian convergence (degrees) and point scale factor of the exact
// projection of `target` (projected) at the float64 arrays x and y given in
// it, as new arrays of their shape; NaN where a point does not read.
py::tuple gridFactors(const std::tuple<int, int, int, bool> &target, const py::handle &x,
                      const py::handle &y) {
    const InArray xs = InArray::ensure(x);
    const InArray ys = InArray::ensure(y);
    if (!xs || !ys) throw py::type_error("x and y must be numpy arrays of numbers");
    if (xs.size() != ys.size()) throw py::value_error("x and y differ in size");
    const std::vector<py::ssize_t> shape(xs.shape(), xs.shape() + xs.ndim());
    OutArray convergence(shape), scale(shape);
    {
        py::gil_scoped_release unlocked;
        tolvex::gridFactors(systemFrom(target), static_cast<std::size_t>(xs.size()), xs.data(),
                            ys.data(), convergence.mutable_data(), scale.mutable_data());
    }
    return py::make_tuple(std::move(convergence), std::move(scale));
}

// The output form of transform_wkb(): type codes 0 as the input, 1 ISO,
// 2 EWKB; byte order 0 as the input, 1 little-endian, 2 big-endian.
GeometryRequest geometryRequest(int codes, int byteOrder, bool failedAsEmpty, unsigned threads) {
    if (codes < 0 || codes > 2 || byteOrder < 0 || byteOrder > 2)
        throw py::value_error("codes and byte_order are 0, 1 or 2");
    return {{static_cast<tolvex::WkbCodes>(codes), static_cast<tolvex::WkbByteOrder>(byteOrder)},
            threads,
            failedAsEmpty};
}

py::tuple transformWkb(const Transformation &t, const py::list &geometries, int codes,
                       int byteOrder, bool failedAsEmpty, unsigned threads) {
    return tolvex::python::transformWkb(t, geometries,
                                        geometryRequest(codes, byteOrder, failedAsEmpty, threads));
}

py::tuple transformShapely(const Transformation &t, const tolvex::python::GeosFunctions &geos,
                           const py::list &geometries, const py::tuple &classes,
                           bool failedAsEmpty, unsigned threads) {
    return tolvex::python::transformShapely(t, geos, geometries, classes,
                                            geometryRequest(0, 0, failedAsEmpty, threads));
}

}  // namespace

PYBIND11_MODULE(_native, module) {
    module.doc() = "Native core of the tolvex package; use the tolvex module instead.";

    py::class_<GridHandle>(module, "Grid")
        .def_property_readonly("path", [](const GridHandle &g) { return py::bytes(g.path); })
        .def_property_readonly("nodes_on_file",
                               [](const GridHandle &g) { return g.grid->nodesOnFile(); });

    py::class_<ChainHandle>(module, "GridChain");
    py::class_<QuasigeoidHandle>(module, "Quasigeoid");
    module.def("load_quasigeoid", &loadQuasigeoid, py::arg("path"));
    module.def("find_height", &findHeight, py::arg("name"));
    module.def("height_step", &heightStepOf, py::arg("source"), py::arg("source_height"),
               py::arg("target"), py::arg("target_height"));

    module.def("load_grid", &loadGrid, py::arg("path"));
    module.def("make_chain", &makeChain, py::arg("grids"));
    module.def("find_misfit", &findMisfit, py::arg("grids"), py::arg("source"), py::arg("target"));
    module.def("find_system", &findSystem, py::arg("name"));
    module.def("named_systems", &namedSystems);
    module.def("error_text", &errorText, py::arg("code"), py::arg("lang"));
    module.def("default_threads", &tolvex::defaultThreadCount);
    module.def("grid_factors", &gridFactors, py::arg("target"), py::arg("x"), py::arg("y"));
    py::class_<Transformation>(module, "Transformation")
        .def(py::init<const std::tuple<int, int, int, bool> &,
                      const std::tuple<int, int, int, bool> &, const std::optional<ChainHandle> &,
                      const std::optional<QuasigeoidHandle> &, int, int>(),
             py::arg("source"), py::arg("target"), py::arg("grids").none(true),
             py::arg("quasigeoid").none(true) = py::none(), py::arg("source_height") = 0,
             py::arg("target_height") = 0)
        .def("transform", &transformArrays, py::arg("x"), py::arg("y"), py::arg("fail_nan"),
             py::arg("threads"), py::arg("with_grid"), py::arg("z") = py::none())
        .def("transform_point", &transformPoint, py::arg("x"), py::arg("y"), py::arg("fail_nan"))
        .def("transform_point_3d", &transformPoint3d, py::arg("x"), py::arg("y"), py::arg("z"),
             py::arg("fail_nan"))
        .def("transform_wkb", &transformWkb, py::arg("geometries"), py::arg("codes"),
             py::arg("byte_order"), py::arg("failed_as_empty"), py::arg("threads"))
        .def("transform_shapely", &transformShapely, py::arg("geos"), py::arg("geometries"),
             py::arg("classes"), py::arg("failed_as_empty"), py::arg("threads"));

    // The SRIDs of systems (lib/geometry/system_srids.h).
    module.def("srid_of", [](const SystemNumbers &system) { return tolvex::sridOf(systemFrom(system)); },
               py::arg("system"));
    module.def("srid_fits_source",
               [](int32_t srid, const SystemNumbers &source) {
                   return tolvex::sridFitsSource(srid, systemFrom(source));
               },
               py::arg("srid"), py::arg("source"));
    // GEOS by the addresses of its functions in the library shapely 1.x
    // loaded (tolvex/geopandas.py takes them from shapely's ctypes handle).
    py::class_<tolvex::python::GeosFunctions>(module, "GeosFunctions");
    module.def("geos_functions", &tolvex::python::geosFunctions, py::arg("addresses"));
    // Local transformations fitted on identical points (tolvex.fit).
    tolvex::python::addFitCalls(module);
}
