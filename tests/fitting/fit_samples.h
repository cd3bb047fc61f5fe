// SPDX-License-Identifier: MIT
// Identical points for the fit's tests: the target made from the source by
// known parameters, with noise and gross errors where a test wants them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fitting/local_fit.h"

namespace tolvex::testing {

// X = m11 x + m12 y + tx, Y = m21 x + m22 y + ty.
struct KnownLinear {
    double m11, m12, m21, m22, tx, ty;
};

inline KnownLinear similarityOf(double scale, double rotationRadians, double tx, double ty) {
    const double a = scale * std::cos(rotationRadians), b = scale * std::sin(rotationRadians);
    return {a, -b, b, a, tx, ty};
}

// `count` points scattered over a square of `side` at (x0, y0), through
// `known`, each target coordinate with normal noise of `noise`; ids 1001,
// 1002, ...
inline std::vector<fitting::IdenticalPoint> samplePoints(const KnownLinear &known, std::size_t count,
                                                         double x0, double y0, double side,
                                                         double noise, unsigned seed = 7) {
    std::mt19937_64 draw(seed);
    std::uniform_real_distribution<double> place(0.0, side);
    std::normal_distribution<double> error(0.0, 1.0);
    std::vector<fitting::IdenticalPoint> points;
    for (std::size_t i = 0; i < count; ++i) {
        fitting::IdenticalPoint point;
        point.id = std::to_string(1001 + i);
        point.sourceX = x0 + place(draw);
        point.sourceY = y0 + place(draw);
        point.targetX = known.m11 * point.sourceX + known.m12 * point.sourceY + known.tx;
        point.targetY = known.m21 * point.sourceX + known.m22 * point.sourceY + known.ty;
        if (noise > 0.0) {
            point.targetX += noise * error(draw);
            point.targetY += noise * error(draw);
        }
        points.push_back(point);
    }
    return points;
}

inline fitting::LocalFit fitOf(const std::vector<fitting::IdenticalPoint> &points,
                               fitting::FitModel model, bool robust = false) {
    fitting::FitRequest request;
    request.model = model;
    request.robust = robust;
    fitting::FitOutcome outcome = fitting::fitLocalTransformation(points, request);
    if (!outcome.fit) {
        ADD_FAILURE() << "the fit failed: problem " << static_cast<int>(outcome.failure.problem);
        return {};
    }
    return std::move(*outcome.fit);
}

}  // namespace tolvex::testing
