// SPDX-License-Identifier: MIT
#include "fit/fit_record.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fitting/fit_functions.h"
#include "fitting/proj_string.h"
#include "number_text.h"

namespace tolvex::cli {

namespace {

using fitting::FitModel;

// Decimals of the record's numbers.
constexpr int linearDecimals = 12;  // a, b, c, d
constexpr int lengthDecimals = 4;   // shifts, residuals, s0, rmse: the target's units
constexpr int ppmDecimals = 3;
constexpr int angleDecimals = 6;    // gon and degrees
constexpr int normalisedDecimals = 2;

// Characters as a terminal shows them: UTF-8 continuation bytes take no
// place of their own.
std::size_t shownWidth(const std::string &text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Columns aligned with two blanks between them, indented by two; right
// aligned where `right` says so.
std::string tableText(const std::vector<std::vector<std::string>> &rows,
                      const std::vector<bool> &right) {
    std::vector<std::size_t> widths;
    for (const auto &row : rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], shownWidth(row[c]));
    }
    std::string text;
    for (const auto &row : rows) {
        std::string line = " ";
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string padding(widths[c] - shownWidth(row[c]), ' ');
            line += ' ';
            line += c < right.size() && right[c] ? padding + row[c] : row[c] + padding;
            if (c + 1 < row.size()) line += ' ';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

class Writer {
public:
    Writer(MessageLanguage language, bool decimalComma)
        : de_(language == MessageLanguage::german), comma_(decimalComma) {}

    bool de() const { return de_; }

    std::string fixed(double value, int decimals) const {
        if (std::isnan(value)) return "-";
        if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
        std::string text;
        if (!appendFixed(text, value, decimals, comma_)) return "-";
        // No minus before a value that rounds to zero.
        if (text[0] == '-' && text.find_first_not_of("-0.,") == std::string::npos) text.erase(0, 1);
        return text;
    }

    std::string count(std::size_t n, const char *one, const char *many) const {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    }

private:
    bool de_, comma_;
};

std::string modelLines(const fitting::FitReport &report, std::size_t points, std::size_t taking,
                       const Writer &w) {
    const bool similarity = report.model == FitModel::similarity;
    std::string text;
    if (w.de()) {
        text = similarity ? "\xC3\x84hnlichkeitstransformation (Helmert, 4 Parameter)"
                          : "Affintransformation (6 Parameter)";
        text += " aus " + std::to_string(points) + " identischen Punkten";
        if (taking != points) text += ", davon " + std::to_string(taking) + " teilnehmend";
    } else {
        text = similarity ? "Similarity transformation (Helmert, 4 parameters)"
                          : "Affine transformation (6 parameters)";
        text += " fitted on " + w.count(points, "identical point", "identical points");
        if (taking != points) text += ", " + std::to_string(taking) + " of them taking part";
    }
    text += "\n  ";
    text += similarity ? "X = a x - b y + tx,  Y = b x + a y + ty"
                       : "X = a x + b y + tx,  Y = c x + d y + ty";
    text += w.de() ? "  (x, y die Spalten der Quelle, X, Y die des Ziels)\n"
                   : "  (x, y the source's columns, X, Y the target's)\n";
    if (report.robust) {
        std::size_t rejected = 0;
        for (const fitting::PointResult &point : report.points) rejected += point.rejected;
        text += w.de() ? "Robuste Suche nach groben Fehlern (d\xC3\xA4nisches Verfahren): " +
                             w.count(rejected, "Punkt", "Punkte") + " verworfen in " +
                             w.count(report.robustIterations, "Iteration", "Iterationen") + "\n"
                       : "Robust search for gross errors (Danish method): " +
                             w.count(rejected, "point", "points") + " rejected in " +
                             w.count(report.robustIterations, "iteration", "iterations") + "\n";
    }
    return text;
}

// "12.346 ppm +- 0.012 ppm (1.000012346)"
std::string scaleText(const fitting::Estimate &scale, const Writer &w) {
    return w.fixed((scale.value - 1.0) * 1e6, ppmDecimals) + " ppm \xC2\xB1 " +
           w.fixed(scale.sigma * 1e6, ppmDecimals) + " ppm (" + w.fixed(scale.value, 9) + ")";
}

// "0.007859 gon +- 0.000079 gon (0.007073°)"
std::string angleText(const fitting::Estimate &angle, const Writer &w) {
    return w.fixed(angle.value * fitting::gonPerRadian, angleDecimals) + " gon \xC2\xB1 " +
           w.fixed(angle.sigma * fitting::gonPerRadian, angleDecimals) + " gon (" +
           w.fixed(angle.value * fitting::degreesPerRadian, angleDecimals) + "\xC2\xB0)";
}

std::string parameterLines(const fitting::FitReport &report, const Writer &w) {
    const std::vector<std::string> &names = fitting::parameterNames(report.model);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const bool shift = names[k] == "tx" || names[k] == "ty";
        const int decimals = shift ? lengthDecimals : linearDecimals;
        rows.push_back({names[k], w.fixed(report.parameters[k].value, decimals), "\xC2\xB1",
                        w.fixed(report.parameters[k].sigma, decimals)});
    }
    std::string text = w.de() ? "Parameter (Wert \xC2\xB1 Standardabweichung):\n"
                              : "Parameters (value \xC2\xB1 standard deviation):\n";
    text += tableText(rows, {false, true, false, true});
    std::vector<std::vector<std::string>> derived;
    const std::string turned = w.de() ? ", x zu y hin gedreht" : ", x turned towards y";
    if (report.model == FitModel::similarity) {
        derived.push_back({w.de() ? "Ma\xC3\x9Fstab" : "scale", scaleText(report.scaleX, w)});
        derived.push_back({w.de() ? "Drehung" : "rotation", angleText(report.rotation, w) + turned});
    } else {
        derived.push_back({w.de() ? "Ma\xC3\x9Fstab x" : "scale x", scaleText(report.scaleX, w)});
        derived.push_back({w.de() ? "Ma\xC3\x9Fstab y" : "scale y", scaleText(report.scaleY, w)});
        derived.push_back(
            {w.de() ? "Drehung" : "rotation", angleText(report.rotation, w) + turned});
        derived.push_back({w.de() ? "Nichtorthogonalit\xC3\xA4t" : "non-orthogonality",
                           angleText(report.nonOrthogonality, w)});
    }
    return text + tableText(derived, {false, false});
}

std::string markOf(const fitting::PointResult &point, const Writer &w) {
    std::string mark = point.flagged ? "*" : "";
    const auto add = [&](const std::string &word) { mark += (mark.empty() ? "" : " ") + word; };
    if (point.rejected) add(w.de() ? "verworfen" : "rejected");
    else if (!point.x.takesPart && !point.y.takesPart) add(w.de() ? "ausgeschlossen" : "excluded");
    else if (!point.x.takesPart) add(w.de() ? "x ausgeschlossen" : "x excluded");
    else if (!point.y.takesPart) add(w.de() ? "y ausgeschlossen" : "y excluded");
    return mark;
}

std::string residualLines(const fitting::LocalFit &fit, const Writer &w) {
    const fitting::FitReport &report = fit.report;
    std::vector<std::vector<std::string>> rows;
    rows.push_back({w.de() ? "Punkt" : "ID", "vx", "vy", "wx", "wy"});
    bool flagged = false;
    for (std::size_t i = 0; i < fit.points.size(); ++i) {
        const fitting::PointResult &point = report.points[i];
        flagged = flagged || point.flagged;
        std::vector<std::string> row = {fit.points[i].id,
                                        w.fixed(point.x.residual, lengthDecimals),
                                        w.fixed(point.y.residual, lengthDecimals),
                                        w.fixed(point.x.normalised, normalisedDecimals),
                                        w.fixed(point.y.normalised, normalisedDecimals)};
        const std::string mark = markOf(point, w);
        if (!mark.empty()) row.push_back(mark);
        rows.push_back(std::move(row));
    }
    std::string text = w.de() ? "Restklaffen, berechnet minus Soll (vx, vy), und normierte "
                                "Verbesserungen (wx, wy):\n"
                              : "Residuals, computed minus target (vx, vy), and normalised "
                                "residuals (wx, wy):\n";
    text += tableText(rows, {false, true, true, true, true, false});
    const std::string threshold = w.fixed(report.flagThreshold, 1);
    text += w.de() ? "s0 " + w.fixed(report.s0, lengthDecimals) + " bei Redundanz " +
                         std::to_string(report.redundancy) + "; RMSE x " +
                         w.fixed(report.rmseX, lengthDecimals) + ", y " +
                         w.fixed(report.rmseY, lengthDecimals) + "\n"
                   : "s0 " + w.fixed(report.s0, lengthDecimals) + " with redundancy " +
                         std::to_string(report.redundancy) + "; rmse x " +
                         w.fixed(report.rmseX, lengthDecimals) + ", y " +
                         w.fixed(report.rmseY, lengthDecimals) + "\n";
    if (flagged)
        text += w.de() ? "* normierte Verbesserung \xC3\xBC" "ber " + threshold + "\n"
                       : "* normalised residual beyond " + threshold + "\n";
    return text;
}

}  // namespace

std::string fitRecordText(const fitting::LocalFit &fit, MessageLanguage language,
                          bool decimalComma) {
    const Writer w(language, decimalComma);
    std::size_t taking = 0;
    for (const fitting::PointResult &point : fit.report.points)
        taking += point.x.takesPart || point.y.takesPart;
    std::string text = modelLines(fit.report, fit.points.size(), taking, w);
    text += parameterLines(fit.report, w);
    text += residualLines(fit, w);
    text += w.de() ? "PROJ (ohne Restklaffenverteilung): " : "PROJ (without the residual distribution): ";
    text += fitting::projString(fit.report) + "\n";
    return text;
}

}  // namespace tolvex::cli
