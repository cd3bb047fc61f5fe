// SPDX-License-Identifier: MIT
#include "support/quasigeoid_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>

namespace tolvex::testing {

namespace {

void putBigEndian(std::string &out, uint64_t bits, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
}

}  // namespace

double syntheticAnomaly(double lon, double lat) {
    return 43.0 + 1.2 * (lon - 10.0) - 0.8 * (lat - 51.0) + 0.9 * std::sin(0.7 * lon) * std::cos(0.5 * lat);
}

Quasigeoid syntheticQuasigeoid() {
    Quasigeoid q;
    q.west = 5.5;
    q.south = 47.0;
    q.lonSpacing = 0.25;
    q.latSpacing = 1.0 / 6.0;
    q.columns = 41;
    q.rows = 52;
    for (uint32_t row = 0; row < q.rows; ++row)
        for (uint32_t column = 0; column < q.columns; ++column)
            q.anomalies.push_back(static_cast<float>(
                syntheticAnomaly(q.west + column * q.lonSpacing, q.south + row * q.latSpacing)));
    return q;
}

double interpolatedAnomaly(const Quasigeoid &q, double lon, double lat) {
    const double x = (lon - q.west) / q.lonSpacing, y = (lat - q.south) / q.latSpacing;
    const double i = std::min(std::floor(x), q.columns - 2.0), j = std::min(std::floor(y), q.rows - 2.0);
    const double fx = x - i, fy = y - j;
    auto node = [&](double c, double r) {
        return double{q.anomalies[static_cast<std::size_t>(r) * q.columns + static_cast<std::size_t>(c)]};
    };
    return (1 - fx) * (1 - fy) * node(i, j) + fx * (1 - fy) * node(i + 1, j) +
           (1 - fx) * fy * node(i, j + 1) + fx * fy * node(i + 1, j + 1);
}

void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeGtx(const std::string &path, const Quasigeoid &q) {
    std::string out;
    for (double value : {q.south, q.west, q.latSpacing, q.lonSpacing}) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        putBigEndian(out, bits, 8);
    }
    putBigEndian(out, q.rows, 4);
    putBigEndian(out, q.columns, 4);
    for (float value : q.anomalies) {
        const float stored = std::isnan(value) ? -88.8888f : value;
        uint32_t bits;
        std::memcpy(&bits, &stored, 4);
        putBigEndian(out, bits, 4);
    }
    writeFile(path, out);
}

std::string bkgText(const Quasigeoid &q, bool shuffled, const char *lineEnd) {
    std::vector<std::size_t> order(q.anomalies.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        // BKG lists rows from the north.
        const std::size_t row = q.rows - 1 - i / q.columns, column = i % q.columns;
        order[i] = row * q.columns + column;
    }
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::string text;
    char line[120];
    for (std::size_t node : order) {
        const double lat = q.south + static_cast<double>(node / q.columns) * q.latSpacing;
        const double lon = q.west + static_cast<double>(node % q.columns) * q.lonSpacing;
        const float value = q.anomalies[node];
        std::snprintf(line, sizeof line, "%12.6f %11.6f %10.4f%s", lat, lon,
                      std::isnan(value) ? 999999.0 : double{value}, lineEnd);
        text += line;
    }
    return text;
}

}  // namespace tolvex::testing
