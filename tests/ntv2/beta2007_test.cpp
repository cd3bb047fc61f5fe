// SPDX-License-Identifier: MIT
// The BeTA2007 grid as Debian's proj-data installs it: the demonstration's
// three examples and the round trip DHDN90 -> ETRS89 -> DHDN90.  The grid is
// a test requirement (scripts/install-deps installs it): without it these
// tests fail.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdio>

#include "ntv2/grid_fixture.h"
#include "support/fresh_library.h"

namespace tolvex::testing {
namespace {

const char *const beta2007Path = "/usr/share/proj/BETA2007.gsb";

class Beta2007 : public FreshLibrary {
protected:
    void SetUp() override {
        FreshLibrary::SetUp();
        ASSERT_TRUE(std::filesystem::exists(beta2007Path))
            << beta2007Path << " is missing: install the Debian package proj-data";
        ASSERT_EQ(loadGrid(beta2007Path), 0);
        ASSERT_FALSE(gridOnFile());
    }
};

struct Example {
    const char *name;
    double xS, yS;
    uint16_t coordSysS, refSysS, stripS;
    int32_t noStripS;
    uint16_t coordSysT, refSysT, stripT;
    int32_t noStripT;
    double xT, yT;  // as the demonstration shows them, 4 decimals
};

const Example examples[] = {
    {"Gauss-Krueger strip 3 on DHDN90 to UTM on ETRS89", 2544876.5, 5471344.1, 2, 162, 0, 0, 3,
     163, 0, 0, 32327056.6691, 5472140.1458},
    {"Gauss-Krueger without strip digits to UTM zone 31 without zone digits", 544876.5,
     5471344.1, 2, 162, 2, 1, 3, 163, 31, 1, 762552.5826, 5475704.7757},
    {"geographic WGS84 to UTM on ETRS89, no datum shift", 9.3154, 51.9634, 6, 10, 0, 0, 3, 163, 0,
     0, 32521670.0093, 5757014.4460},
};

TEST_F(Beta2007, DemonstrationExamplesMatchToATenthOfAMillimetre) {
    for (const Example &e : examples) {
        SCOPED_TRACE(e.name);
        double x = 0.0, y = 0.0;
        ASSERT_EQ(coordtransbeta(e.xS, e.yS, e.coordSysS, e.refSysS, e.stripS, e.noStripS, &x, &y,
                                 e.coordSysT, e.refSysT, e.stripT, e.noStripT),
                  1)
            << "error " << libraryState.lastError;
        std::printf("  %s: %.6f %.6f\n", e.name, x, y);
        EXPECT_NEAR(x, e.xT, 0.0001);
        EXPECT_NEAR(y, e.yT, 0.0001);
    }
}

TEST_F(Beta2007, RoundTripAcrossGermanyReturnsStartWithinNanodegree) {
    // The grid spans 5.56 to 15.67 degrees east and 47 to 55.3 degrees north.
    double largestError = 0.0;
    int points = 0;
    for (double latitude = 47.05; latitude < 55.25; latitude += 0.1) {
        for (double longitude = 5.6; longitude < 15.6; longitude += 0.1) {
            const ShiftResult there = toEtrs89(longitude, latitude);
            ASSERT_EQ(there.ok, 1) << longitude << " " << latitude << " error " << there.error;
            // The shift itself is metres: the round trip below is not trivially exact.
            ASSERT_GT(std::fabs(there.latitude - latitude), 1e-6);
            const ShiftResult back = toDhdn90(there.longitude, there.latitude);
            ASSERT_EQ(back.ok, 1) << longitude << " " << latitude << " error " << back.error;
            largestError = std::fmax(largestError, std::fabs(back.longitude - longitude));
            largestError = std::fmax(largestError, std::fabs(back.latitude - latitude));
            ++points;
        }
    }
    std::printf("  %d points, largest round-trip error %.3g degrees\n", points, largestError);
    EXPECT_LT(largestError, 1e-9);
}

}  // namespace
}  // namespace tolvex::testing
