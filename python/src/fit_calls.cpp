// SPDX-License-Identifier: MIT
#include "fit_calls.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fitting/fit_file.h"
#include "fitting/fit_texts.h"
#include "fitting/local_fit.h"
#include "fitting/proj_string.h"

namespace tolvex::python {

namespace {

namespace py = pybind11;
using fitting::LocalFit;

using Pairs = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Flags = py::array_t<bool, py::array::c_style | py::array::forcecast>;
using Values = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A fit, shared read-only by every call that applies it.
struct FitHandle {
    // Copying a handle copies only the pointer. The fit is const from the moment it is wrapped,
    // which is what lets applyFit read it without holding the interpreter lock.
    std::shared_ptr<const LocalFit> fit;
};

// Point (value, standard deviation).
using Estimate = std::pair<double, double>;
// pybind11 hands a pair to Python as a tuple, so the engine's own type needs no binding.
Estimate estimate(const fitting::Estimate &e) { return {e.value, e.sigma}; }

// Guards the raw pointer walks in fitPoints, which would run past the end of a shorter array. The
// number of dimensions is tested first because shape(1) throws on a flat array. For three points
// only (3, 2) passes; a flat array of six values does not.
void checkPairs(const py::array &array, std::size_t count, const char *name) {
    if (array.ndim() != 2 || static_cast<std::size_t>(array.shape(0)) != count ||
        array.shape(1) != 2)
        throw py::value_error(std::string(name) + " must have the shape (n, 2) of the points");
}

// Fits `model` on the points.  Returns the fit, or None and the reason (in
// English) that the points give none.
std::tuple<std::optional<FitHandle>, std::string> fitPoints(
    const std::vector<std::string> &ids, const Pairs &source, const Pairs &target,
    const Pairs &weights, const Flags &excluded, const std::string &model, bool robust,
    double flagThreshold) {
    // The ids set the number of points that the four arrays must match. No ids with arrays of
    // shape (0, 2) pass these checks, and the fit itself decides what to make of them.
    const std::size_t count = ids.size();
    checkPairs(source, count, "source");
    checkPairs(target, count, "target");
    checkPairs(weights, count, "weights");
    checkPairs(excluded, count, "excluded");
    const std::optional<fitting::FitModel> named = fitting::modelNamed(model);
    // An unknown model name is a mistake of the caller and raises ValueError, whereas points that
    // give no fit are an ordinary result, returned as None with a reason.
    if (!named) throw py::value_error("model must be 'similarity' or 'affine', not '" + model + "'");
    std::vector<fitting::IdenticalPoint> points(count);
    // The array types force row-major order and the element type, converting other input into a
    // new array first. So the values of point i lie at 2 * i and 2 * i + 1: for point 1, X is s[2]
    // and Y is s[3].
    const double *s = source.data(), *t = target.data(), *w = weights.data();
    const bool *e = excluded.data();
    for (std::size_t i = 0; i < count; ++i) {
        // Everything is copied into C++ objects, so the fit below needs no Python memory.
        fitting::IdenticalPoint &p = points[i];
        p.id = ids[i];
        p.sourceX = s[2 * i];
        p.sourceY = s[2 * i + 1];
        p.targetX = t[2 * i];
        p.targetY = t[2 * i + 1];
        p.weightX = w[2 * i];
        p.weightY = w[2 * i + 1];
        p.excludedX = e[2 * i];
        p.excludedY = e[2 * i + 1];
    }
    fitting::FitRequest request;
    request.model = *named;
    request.robust = robust;
    request.flagThreshold = flagThreshold;
    fitting::FitOutcome outcome;
    {
        // Other Python threads may run during the fit. Nothing in this block may touch a Python
        // object; the lock is taken back where the block ends, also when the fit throws, before
        // the result is built.
        py::gil_scoped_release unlocked;
        outcome = fitting::fitLocalTransformation(points, request);
    }
    if (!outcome.fit)
        return {std::nullopt, fitting::describeFailure(outcome.failure, *named, points,
                                                       MessageLanguage::english)};
    // The fit is moved out of the outcome, not copied, and is read-only from here on. The empty
    // text stands for no problem.
    return {FitHandle{std::make_shared<const LocalFit>(std::move(*outcome.fit))}, ""};
}

// The fit a fit file's text holds, or None and the reason.
std::tuple<std::optional<FitHandle>, std::string> readFit(const py::bytes &text) {
    // Taken as bytes, the counterpart of what file_text returns, so Python neither decodes nor
    // encodes the text on the way.
    const std::string bytes = text;
    std::string problem;
    std::optional<LocalFit> fit = fitting::readFitFile(bytes, problem);
    // As in fitPoints, a text that holds no fit raises nothing: the caller gets None and the
    // reader's reason.
    if (!fit) return {std::nullopt, problem};
    return {FitHandle{std::make_shared<const LocalFit>(std::move(*fit))}, ""};
}

// An (n, 2) array of each point's two values of `field`.
template <typename T, typename Field>
py::array_t<T> perAxis(const LocalFit &fit, Field field) {
    // The count comes from the fit's points but the values from the report's, so both lists must
    // have the same length and order. Row i then belongs to the same point in each array the class
    // returns.
    const std::size_t count = fit.points.size();
    py::array_t<T> array({static_cast<py::ssize_t>(count), py::ssize_t{2}});
    T *out = array.mutable_data();
    for (std::size_t i = 0; i < count; ++i) {
        // Column 0 is the x axis and column 1 the y axis; `field` is asked once for each and picks
        // one member of the axis result.
        out[2 * i] = field(fit.report.points[i].x);
        out[2 * i + 1] = field(fit.report.points[i].y);
    }
    return array;
}

// The counterpart of perAxis for what went into the fit: here `field` gets the whole point and
// returns its x and y values together.
template <typename Field>
py::array_t<double> perPoint(const LocalFit &fit, Field field) {
    const std::size_t count = fit.points.size();
    py::array_t<double> array({static_cast<py::ssize_t>(count), py::ssize_t{2}});
    double *out = array.mutable_data();
    for (std::size_t i = 0; i < count; ++i) {
        const auto [x, y] = field(fit.points[i]);
        out[2 * i] = x;
        out[2 * i + 1] = y;
    }
    return array;
}

// Returns the points' X, Y and status (0, or a PointStatus: 1 not finite,
// 2 outside the fitted area, X and Y then NaN).
std::tuple<py::array_t<double>, py::array_t<double>, py::array_t<uint16_t>> applyFit(
    const FitHandle &handle, const Values &x, const Values &y, bool distribute, double exponent) {
    // Checked before any pointer is taken, as transform gets a single count for both inputs. Two
    // empty arrays pass and give three empty ones.
    if (x.ndim() != 1 || y.ndim() != 1 || x.shape(0) != y.shape(0))
        throw py::value_error("x and y must be flat arrays of one length");
    // Written as a negated range so that NaN is refused too, since every comparison with it is
    // false. Thus 2.0 passes, while 0, -1, infinity and NaN raise. Without `distribute` the
    // exponent is not checked at all.
    if (distribute && !(exponent > 0.0 && exponent < std::numeric_limits<double>::infinity()))
        throw py::value_error("the exponent must be a positive number");
    const py::ssize_t count = x.shape(0);
    // The results get arrays of their own, so the caller's x and y are not overwritten. The new
    // arrays start out unset and get their values from transform.
    py::array_t<double> X(count), Y(count);
    py::array_t<uint16_t> status(count);
    // All pointers are fetched while the interpreter lock is still held, because asking an array
    // for its data goes through the Python object.
    const double *xs = x.data(), *ys = y.data();
    double *Xs = X.mutable_data(), *Ys = Y.mutable_data();
    uint16_t *codes = status.mutable_data();
    {
        // From here to the end of the block only the plain pointers and the const fit are used.
        // The arrays and the handle outlive the block, as this call holds them.
        py::gil_scoped_release unlocked;
        handle.fit->transformation.transform(static_cast<std::size_t>(count), xs, ys, Xs, Ys,
                                             codes, {distribute, exponent});
    }
    return {X, Y, status};
}

}  // namespace

// The class gets no constructor, so Python obtains a Fit only from fit_points or read_fit. Its
// properties are read-only and build their lists and arrays anew at each access: changing a
// returned array leaves the fit as it was, and a loop does better to fetch it once.
void addFitCalls(py::module_ &module) {
    py::class_<FitHandle>(module, "Fit")
        .def_property_readonly("model",
                               [](const FitHandle &h) {
                                   return std::string(fitting::modelName(h.fit->report.model));
                               })
        .def_property_readonly("robust", [](const FitHandle &h) { return h.fit->report.robust; })
        .def_property_readonly("flag_threshold",
                               [](const FitHandle &h) { return h.fit->report.flagThreshold; })
        .def_property_readonly("parameter_names",
                               [](const FitHandle &h) {
                                   return fitting::parameterNames(h.fit->report.model);
                               })
        .def_property_readonly("parameters",
                               [](const FitHandle &h) {
                                   // A list of (value, standard deviation) tuples in the report's
                                   // order, its length depending on the parameters the report
                                   // holds.
                                   std::vector<Estimate> out;
                                   for (const fitting::Estimate &e : h.fit->report.parameters)
                                       out.push_back(estimate(e));
                                   return out;
                               })
        .def_property_readonly("scale_x",
                               [](const FitHandle &h) { return estimate(h.fit->report.scaleX); })
        .def_property_readonly("scale_y",
                               [](const FitHandle &h) { return estimate(h.fit->report.scaleY); })
        .def_property_readonly("rotation",
                               [](const FitHandle &h) { return estimate(h.fit->report.rotation); })
        .def_property_readonly(
            "non_orthogonality",
            [](const FitHandle &h) { return estimate(h.fit->report.nonOrthogonality); })
        .def_property_readonly("s0", [](const FitHandle &h) { return h.fit->report.s0; })
        .def_property_readonly("redundancy",
                               [](const FitHandle &h) { return h.fit->report.redundancy; })
        .def_property_readonly("rmse",
                               [](const FitHandle &h) {
                                   // A tuple with the x axis first.
                                   return std::make_pair(h.fit->report.rmseX, h.fit->report.rmseY);
                               })
        .def_property_readonly("robust_iterations",
                               [](const FitHandle &h) { return h.fit->report.robustIterations; })
        .def_property_readonly("ids",
                               [](const FitHandle &h) {
                                   // In the order of the fit's points, so ids[i] names row i of
                                   // source, target, weights and excluded.
                                   std::vector<std::string> ids;
                                   for (const auto &p : h.fit->points) ids.push_back(p.id);
                                   return ids;
                               })
        .def_property_readonly("source",
                               [](const FitHandle &h) {
                                   return perPoint(*h.fit, [](const fitting::IdenticalPoint &p) {
                                       return std::make_pair(p.sourceX, p.sourceY);
                                   });
                               })
        .def_property_readonly("target",
                               [](const FitHandle &h) {
                                   return perPoint(*h.fit, [](const fitting::IdenticalPoint &p) {
                                       return std::make_pair(p.targetX, p.targetY);
                                   });
                               })
        .def_property_readonly("weights",
                               [](const FitHandle &h) {
                                   return perPoint(*h.fit, [](const fitting::IdenticalPoint &p) {
                                       return std::make_pair(p.weightX, p.weightY);
                                   });
                               })
        .def_property_readonly("excluded",
                               [](const FitHandle &h) {
                                   // Filled by hand because perPoint returns doubles, and these
                                   // flags should reach Python as a bool array, the form in which
                                   // fit_points takes them.
                                   const std::size_t n = h.fit->points.size();
                                   py::array_t<bool> out({static_cast<py::ssize_t>(n), py::ssize_t{2}});
                                   bool *o = out.mutable_data();
                                   for (std::size_t i = 0; i < n; ++i) {
                                       o[2 * i] = h.fit->points[i].excludedX;
                                       o[2 * i + 1] = h.fit->points[i].excludedY;
                                   }
                                   return out;
                               })
        .def_property_readonly("residuals",
                               [](const FitHandle &h) {
                                   // From the report, not the input: one value for each axis of
                                   // each point, picked by the lambda and laid out by perAxis.
                                   return perAxis<double>(*h.fit, [](const fitting::AxisResult &a) {
                                       return a.residual;
                                   });
                               })
        .def_property_readonly("normalised_residuals",
                               [](const FitHandle &h) {
                                   return perAxis<double>(*h.fit, [](const fitting::AxisResult &a) {
                                       return a.normalised;
                                   });
                               })
        .def_property_readonly("redundancy_parts",
                               [](const FitHandle &h) {
                                   return perAxis<double>(*h.fit, [](const fitting::AxisResult &a) {
                                       return a.redundancyPart;
                                   });
                               })
        .def_property_readonly("taking_part",
                               [](const FitHandle &h) {
                                   // The element type is named so that the result is a bool array,
                                   // which NumPy can use directly as a mask on the residuals.
                                   return perAxis<bool>(*h.fit, [](const fitting::AxisResult &a) {
                                       return a.takesPart;
                                   });
                               })
        .def_property_readonly("rejected",
                               [](const FitHandle &h) {
                                   // One flag for the whole point, not one for each axis, so this
                                   // is a plain list of bools as long as ids.
                                   std::vector<bool> out;
                                   for (const auto &p : h.fit->report.points) out.push_back(p.rejected);
                                   return out;
                               })
        .def_property_readonly("flagged",
                               [](const FitHandle &h) {
                                   // Like rejected, one flag for each point in the report's order.
                                   std::vector<bool> out;
                                   for (const auto &p : h.fit->report.points) out.push_back(p.flagged);
                                   return out;
                               })
        .def("proj_string", [](const FitHandle &h) { return fitting::projString(h.fit->report); })
        .def("file_text",
             [](const FitHandle &h) { return py::bytes(fitting::fitFileText(*h.fit)); })
        .def("transform", &applyFit, py::arg("x"), py::arg("y"), py::arg("distribute"),
             py::arg("exponent"));

    // The argument names allow calls by keyword. None has a default, so the caller must pass all
    // of them, the robust switch and the threshold included.
    module.def("fit_points", &fitPoints, py::arg("ids"), py::arg("source"), py::arg("target"),
               py::arg("weights"), py::arg("excluded"), py::arg("model"), py::arg("robust"),
               py::arg("flag_threshold"));
    module.def("read_fit", &readFit, py::arg("text"));
    module.def(
        "fit_status_text",
        [](uint16_t status, const std::string &lang) {
            // Only the exact text "de" selects German. Anything else, such as "DE" or "de_AT",
            // gives English and raises no error.
            return fitting::pointStatusText(
                status, lang == "de" ? MessageLanguage::german : MessageLanguage::english);
        },
        py::arg("status"), py::arg("lang"));
}

}  // namespace tolvex::python
