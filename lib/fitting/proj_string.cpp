// SPDX-License-Identifier: MIT
#include "fitting/proj_string.h"

#include "fitting/fit_functions.h"
#include "fitting/json_value.h"

namespace tolvex::fitting {

namespace {

constexpr double arcSecondsPerRadian = 648000.0 / pi;

void appendParameter(std::string &out, const char *name, double value) {
    out += " +";
    out += name;
    out += '=';
    appendJsonNumber(out, value);
}

}  // namespace

std::string projString(const FitReport &report) {
    const std::vector<Estimate> &p = report.parameters;
    std::string out;
    if (report.model == FitModel::similarity) {
        out = "+proj=helmert";
        appendParameter(out, "x", p[2].value);
        appendParameter(out, "y", p[3].value);
        appendParameter(out, "s", report.scaleX.value);
        appendParameter(out, "theta", -report.rotation.value * arcSecondsPerRadian);
    } else {
        out = "+proj=affine";
        appendParameter(out, "xoff", p[4].value);
        appendParameter(out, "yoff", p[5].value);
        appendParameter(out, "s11", p[0].value);
        appendParameter(out, "s12", p[1].value);
        appendParameter(out, "s21", p[2].value);
        appendParameter(out, "s22", p[3].value);
    }
    return out;
}

}  // namespace tolvex::fitting
