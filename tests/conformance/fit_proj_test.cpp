// SPDX-License-Identifier: MIT
// A fit's PROJ string run through PROJ itself: PROJ's helmert and affine
// give the fit's own results within rounding, at the identical points and
// across their area, Gauss-Krueger magnitudes and all.
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <string>

#include "fitting/fit_samples.h"
#include "fitting/proj_string.h"

namespace tolvex::testing {
namespace {

using fitting::FitModel;

// Each case makes sample points from a known linear map, fits a model to them and turns the fit's
// report into a PROJ definition. PROJ and the fit's own transformation then map the same grid of
// points, and their outputs must match. The known map only feeds the samples: the results are
// never compared with it.
struct ProjCase {
    const char *name;
    FitModel model;
    KnownLinear known;
};

TEST(FitProjString, ProjGivesTheFitsResults) {
    const ProjCase cases[] = {
        {"SimilarityTurnedPositive", FitModel::similarity,
         similarityOf(1.0000123, 0.0021, -3000150.25, 1820.5)},
        {"SimilarityTurnedNegative", FitModel::similarity,
         similarityOf(0.99998, -0.75, 1250.0, -640.0)},
        {"Affine", FitModel::affine, {1.00003, 0.00041, -0.00037, 0.99994, -80.5, 45.25}},
    };
    PJ_CONTEXT *context = proj_context_create();
    // With the network off, PROJ cannot fetch remote resources, so the outcome rests on the
    // definition and the local installation.
    proj_context_set_enable_network(context, 0);
    for (const ProjCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = samplePoints(c.known, 8, 3544000, 5712000, 900, 0.02, 4);
        const fitting::LocalFit fit = fitOf(points, c.model);
        const std::string definition = fitting::projString(fit.report);
        SCOPED_TRACE(definition);
        PJ *operation = proj_create(context, definition.c_str());
        ASSERT_NE(operation, nullptr) << proj_context_errno_string(context, proj_context_errno(context));
        // Eleven steps in x, -200 to 1100 inclusive, by eight in y, ending at 990, give 88 points
        // per case.
        for (double dx = -200.0; dx <= 1100.0; dx += 130.0) {
            for (double dy = -200.0; dy <= 1100.0; dy += 170.0) {
                const double x = 3544000 + dx, y = 5712000 + dy;
                PJ_COORD in = proj_coord(x, y, 0, 0);
                const PJ_COORD out = proj_trans(operation, PJ_FWD, in);
                double X = 0.0, Y = 0.0;
                fit.transformation.transform(x, y, X, Y);
                // Near 5.7 million, neighbouring doubles lie about 1e-9 apart, so 1e-7 leaves room
                // for roughly a hundred such steps of rounding.
                EXPECT_NEAR(out.xy.x, X, 1e-7) << x << " " << y;
                EXPECT_NEAR(out.xy.y, Y, 1e-7) << x << " " << y;
            }
        }
        // The operation belongs to the context, so it goes first.
        proj_destroy(operation);
    }
    proj_context_destroy(context);
}

}  // namespace
}  // namespace tolvex::testing
