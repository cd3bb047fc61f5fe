// SPDX-License-Identifier: MIT
#include "fitting/fit_file.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "fitting/fit_texts.h"
#include "fitting/json_value.h"

namespace tolvex::fitting {

namespace {

using Kind = JsonValue::Kind;

// The layout FieldReader::pair() takes back: an array of exactly two numbers, so 3 and 4 become
// one bracketed pair with a comma between. Both numbers go through appendJsonNumber(), as do the
// other measured values of the file.
void appendPair(std::string &out, double first, double second) {
    out += '[';
    appendJsonNumber(out, first);
    out += ", ";
    appendJsonNumber(out, second);
    out += ']';
}

// The JSON spelling, in lower case and without quotes, so that the value reads back as a boolean
// and not as a string, which flag() would refuse.
const char *boolean(bool value) { return value ? "true" : "false"; }

// Reads the fields of a file; each check that fails names its field and
// leaves `problem` set.
class FieldReader {
public:
    // Keeps a reference, not a copy: the caller's string must outlive the reader, and it is
    // written only when a check fails.
    explicit FieldReader(std::string &problem) : problem_(problem) {}

    // Always gives false, so that a check can report and leave in one return statement. A second
    // call would overwrite the first message; callers therefore stop at the first failure.
    bool fail(const std::string &path, const std::string &what) {
        problem_ = path + ": " + what;
        return false;
    }

    // An object with exactly the members `names`.
    bool object(const JsonValue &value, const std::string &path,
                std::initializer_list<const char *> names) {
        // Two passes: first each wanted name must be there, then each member must be a wanted one.
        // An object with both faults is reported for the missing field. Once this gives true,
        // callers may dereference member() for these names without testing for null.
        if (value.kind != Kind::object) return fail(path, "expected an object");
        for (const char *name : names)
            if (!value.member(name)) return fail(path, std::string("the field \"") + name + "\" is missing");
        // The member by its pair: clang 14 (the web build's) cannot capture
        // a structured binding in a lambda.
        for (const auto &entry : value.members) {
            const std::string &key = entry.first;
            if (std::none_of(names.begin(), names.end(), [&](const char *name) { return key == name; }))
                return fail(path, "an unknown field \"" + key + "\"");
        }
        return true;
    }

    // `out` is written on success only; on failure the caller's value stays as it was.
    bool number(const JsonValue &value, const std::string &path, double &out) {
        if (value.kind != Kind::number) return fail(path, "expected a number");
        out = value.number;
        return true;
    }

    bool flag(const JsonValue &value, const std::string &path, bool &out) {
        if (value.kind != Kind::boolean) return fail(path, "expected true or false");
        out = value.boolean;
        return true;
    }

    // The length is tested before the items are touched, so items[0] and items[1] exist below.
    // When the second number fails, `first` has already been written; the callers here then give
    // up the whole file.
    bool pair(const JsonValue &value, const std::string &path, double &first, double &second) {
        if (value.kind != Kind::array || value.items.size() != 2)
            return fail(path, "expected two numbers");
        // The && stops at the first bad element, and the index joins the path: a string as the
        // second source number of the third point is reported under "points[2].source[1]".
        return number(value.items[0], path + "[0]", first) &&
               number(value.items[1], path + "[1]", second);
    }

    bool flags(const JsonValue &value, const std::string &path, bool &first, bool &second) {
        if (value.kind != Kind::array || value.items.size() != 2)
            return fail(path, "expected two of true or false");
        return flag(value.items[0], path + "[0]", first) && flag(value.items[1], path + "[1]", second);
    }

private:
    std::string &problem_;
};

// Fills `point` from one element of the points array. `robust` is the file's own flag, so it has
// to be read before any point. On failure `point` may be partly filled and must not be used.
bool readPoint(FieldReader &reader, const JsonValue &value, const std::string &path,
               bool robust, IdenticalPoint &point) {
    if (!reader.object(value, path, {"id", "source", "target", "weights", "excluded", "rejected"}))
        return false;
    const JsonValue &id = *value.member("id");
    if (id.kind != Kind::string || id.text.empty())
        return reader.fail(path + ".id", "expected the point's ID, a string not empty");
    point.id = id.text;
    if (!reader.pair(*value.member("source"), path + ".source", point.sourceX, point.sourceY) ||
        !reader.pair(*value.member("target"), path + ".target", point.targetX, point.targetY) ||
        !reader.pair(*value.member("weights"), path + ".weights", point.weightX, point.weightY) ||
        !reader.flags(*value.member("excluded"), path + ".excluded", point.excludedX,
                      point.excludedY) ||
        !reader.flag(*value.member("rejected"), path + ".rejected", point.rejected))
        return false;
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // weights; `weight <= 0.0` would let it pass.
    if (!(point.weightX > 0.0) || !(point.weightY > 0.0))
        return reader.fail(path + ".weights", "expected two positive numbers");
    if (point.rejected && !robust)
        return reader.fail(path + ".rejected", "true in a fit without the robust search");
    return true;
}

}  // namespace

// Builds the text by hand in a fixed order. The reader looks members up by name, so only the order
// of the points carries meaning. report.parameters must hold a value for each name of
// parameterNames(), in the same order.
std::string fitFileText(const LocalFit &fit) {
    const FitReport &report = fit.report;
    std::string out = "{\n  \"format\": ";
    appendJsonString(out, fitFileFormat);
    out += ",\n  \"version\": " + std::to_string(fitFileVersion) + ",\n  \"model\": ";
    appendJsonString(out, modelName(report.model));
    out += ",\n  \"robust\": ";
    out += boolean(report.robust);
    out += ",\n  \"flag_threshold\": ";
    appendJsonNumber(out, report.flagThreshold);
    out += ",\n  \"parameters\": {";
    const std::vector<std::string> &names = parameterNames(report.model);
    // The separator goes before each entry except the first, which leaves no trailing comma; JSON
    // allows none.
    for (std::size_t k = 0; k < names.size(); ++k) {
        out += k ? ", " : "";
        appendJsonString(out, names[k]);
        out += ": ";
        appendJsonNumber(out, report.parameters[k].value);
    }
    out += "},\n  \"points\": [";
    for (std::size_t i = 0; i < fit.points.size(); ++i) {
        const IdenticalPoint &point = fit.points[i];
        out += i ? ",\n    {\"id\": " : "\n    {\"id\": ";
        appendJsonString(out, point.id);
        out += ", \"source\": ";
        appendPair(out, point.sourceX, point.sourceY);
        out += ", \"target\": ";
        appendPair(out, point.targetX, point.targetY);
        out += ", \"weights\": ";
        appendPair(out, point.weightX, point.weightY);
        out += ", \"excluded\": [";
        out += boolean(point.excludedX);
        out += ", ";
        out += boolean(point.excludedY);
        out += "], \"rejected\": ";
        out += boolean(point.rejected);
        out += '}';
    }
    out += "\n  ]\n}\n";
    return out;
}

// Works from the outside in: syntax, kind and version, the set of fields, their values, then a new
// fit that the stored parameters must match. The first failure ends it with `problem` set. The fit
// returned is the new one; the stored parameters serve only as a check.
std::optional<LocalFit> readFitFile(std::string_view text, std::string &problem) {
    std::string syntax;
    const std::optional<JsonValue> document = parseJson(text, syntax);
    if (!document) {
        problem = "not JSON: " + syntax;
        return std::nullopt;
    }
    FieldReader reader(problem);
    const JsonValue &root = *document;
    // The format and version before the rest: a file of another kind or a
    // later version is named as such, not by its first unknown field.
    if (root.kind != Kind::object) {
        reader.fail("the file", "expected an object");
        return std::nullopt;
    }
    // Looked up before object() has vouched for the members, so the pointer may be null and is
    // tested first.
    const JsonValue *format = root.member("format");
    if (!format || format->kind != Kind::string || format->text != fitFileFormat) {
        reader.fail("format", std::string("expected \"") + fitFileFormat +
                                  "\": this is no fit file of tolvex");
        return std::nullopt;
    }
    const JsonValue *version = root.member("version");
    if (!version || version->kind != Kind::number || version->number != fitFileVersion) {
        reader.fail("version", "expected 1, the version this program reads");
        return std::nullopt;
    }
    if (!reader.object(root, "the file",
                       {"format", "version", "model", "robust", "flag_threshold", "parameters",
                        "points"}))
        return std::nullopt;
    const JsonValue &modelField = *root.member("model");
    // A model that is not a string takes the same way out as an unknown name, and modelNamed() is
    // called for strings only.
    const std::optional<FitModel> model =
        modelField.kind == Kind::string ? modelNamed(modelField.text) : std::nullopt;
    if (!model) {
        reader.fail("model", "expected \"similarity\" or \"affine\"");
        return std::nullopt;
    }
    FitRequest request;
    request.model = *model;
    bool robust = false;
    if (!reader.flag(*root.member("robust"), "robust", robust) ||
        !reader.number(*root.member("flag_threshold"), "flag_threshold", request.flagThreshold))
        return std::nullopt;
    // Negated for the same reason as the weights: a NaN fails too.
    if (!(request.flagThreshold > 0.0)) {
        reader.fail("flag_threshold", "expected a positive number");
        return std::nullopt;
    }
    const std::vector<std::string> &names = parameterNames(*model);
    const JsonValue &parameters = *root.member("parameters");
    // Held in the order of parameterNames(), whatever order the file lists them in; the indices
    // used further down rely on this.
    std::vector<double> stored(names.size(), 0.0);
    // Equal counts, together with finding every name below, rule out an extra parameter without a
    // search for unknown names.
    if (parameters.kind != Kind::object || parameters.members.size() != names.size()) {
        reader.fail("parameters", std::string("expected the ") + modelName(*model) +
                                      " parameters and no other");
        return std::nullopt;
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        const JsonValue *value = parameters.member(names[k]);
        if (!value) {
            reader.fail("parameters", "the parameter \"" + names[k] + "\" is missing");
            return std::nullopt;
        }
        if (!reader.number(*value, "parameters." + names[k], stored[k])) return std::nullopt;
    }
    const JsonValue &pointList = *root.member("points");
    if (pointList.kind != Kind::array) {
        reader.fail("points", "expected an array");
        return std::nullopt;
    }
    // Sized in advance and filled in place, so the points keep the file's order and the index in a
    // message is the position in the array. An empty array passes here and is left to the fit to
    // judge.
    std::vector<IdenticalPoint> points(pointList.items.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!readPoint(reader, pointList.items[i], "points[" + std::to_string(i) + "]", robust,
                       points[i]))
            return std::nullopt;

    // The fit anew, as the points take part now: the search that chose
    // the rejections is not run again.
    FitOutcome outcome = fitLocalTransformation(points, request);
    if (!outcome.fit) {
        problem = "points: " + describeFailure(outcome.failure, *model, points, MessageLanguage::english);
        return std::nullopt;
    }
    LocalFit &fit = *outcome.fit;
    // The request did not carry the stored flag, so it is put into the report here; saving the fit
    // again then writes the same value, and its rejected points stay readable.
    fit.report.robust = robust;
    // Starting from 1.0 keeps the tolerance at 1e-12 or more when all targets lie near the origin.
    // With a largest target coordinate of 5,000,000 it is 5e-6. Excluded and rejected points count
    // towards the magnitude too.
    double magnitude = 1.0;
    for (const IdenticalPoint &point : points)
        magnitude = std::max({magnitude, std::fabs(point.targetX), std::fabs(point.targetY)});
    const double tolerance = 1e-12 * magnitude;
    // The stored parameters, evaluated as stated (local_fit.h), against
    // the fit made anew, at every identical point.
    const bool similarity = *model == FitModel::similarity;
    // A similarity stores a, b, tx, ty and its second row is b, a; an affine model stores a, b, c,
    // d, tx, ty. The shifts are the last two in both, hence the indices from the end. For a
    // similarity with a = 2, b = 1, tx = 10, ty = 20, the source (3, 4) gives X = 6 - 4 + 10 = 12
    // and Y = 3 + 8 + 20 = 31.
    const double a = stored[0], b = stored[1];
    const double c = similarity ? stored[1] : stored[2], d = similarity ? stored[0] : stored[3];
    const double tx = stored[names.size() - 2], ty = stored[names.size() - 1];
    for (const IdenticalPoint &point : points) {
        const double x = point.sourceX, y = point.sourceY;
        const double X = similarity ? a * x - b * y + tx : a * x + b * y + tx;
        const double Y = c * x + d * y + ty;
        double fittedX = 0.0, fittedY = 0.0;
        applyLinear(fit.transformation.linear(), x, y, fittedX, fittedY);
        // A NaN on either side makes the comparison false and so refuses the file. The distance in
        // the message is the straight line between both places, while the test is made for each
        // axis.
        if (!(std::fabs(X - fittedX) <= tolerance) || !(std::fabs(Y - fittedY) <= tolerance)) {
            problem = "parameters: they do not follow from the points (at point " + point.id +
                      " they give a place " + std::to_string(std::sqrt((X - fittedX) * (X - fittedX) + (Y - fittedY) * (Y - fittedY))) +
                      " away from the fit of the points); the file was changed after it was saved";
            return std::nullopt;
        }
    }
    // `fit` refers into `outcome`, so the robust flag set above travels with the move. The
    // explicit std::move is needed because a member of a local object is otherwise copied on
    // return.
    return std::move(outcome.fit);
}

}  // namespace tolvex::fitting
