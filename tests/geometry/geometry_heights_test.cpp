// SPDX-License-Identifier: MIT
// The geometry core with heights: where the systems' height parts differ,
// every point's Z goes through the quasigeoid with the engine's bits, M and
// empty points stay; a point outside the quasigeoid fails its geometry, and
// a geometry without Z fails rather than being converted in plan only.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/grid_chain.h"
#include "engine/system_names.h"
#include "engine/transformer.h"
#include "geometry/geometry_transformer.h"
#include "geometry/wkb_format.h"
#include "support/quasigeoid_writer.h"
#include "support/scratch_directory.h"
#include "support/wkb_bytes.h"
#include "vgrid/vertical_formats.h"
#include "vgrid/vertical_grid.h"

namespace tolvex::testing {
namespace {

using namespace wkbcode;

const double nan = std::numeric_limits<double>::quiet_NaN();

CoordinateSystem system(const char *name) {
    const SystemLookup found = lookUpSystem(name);
    EXPECT_NE(found.plan, nullptr) << name;
    return found.system;
}

class GeometryHeights : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        writeGtx(dir_.file("q.gtx"), syntheticQuasigeoid());
        ASSERT_EQ(readGtxFile(dir_.file("q.gtx").c_str(), quasigeoid_, problem), ErrorCode::none)
            << problem;
    }

    // Converts the geometries and expects every point's x, y and z to be
    // the per-point engine's with heights, and the rest as it was.
    void expectHeightsConverted(const char *from, const char *to,
                                const std::vector<unsigned char> &input, unsigned threads) {
        GeometryTransformer transformer(nullptr, system(from), system(to));
        ASSERT_TRUE(transformer.convertsHeights());
        transformer.setQuasigeoid(quasigeoid_);
        transformer.setThreads(threads);
        GeometryBatch batch;
        const WkbView view{input.data(), input.size()};
        ASSERT_EQ(transformer.transform(&view, 1, batch), 0u)
            << describeResult(batch.results[0], MessageLanguage::english);

        ParsedGeometries in, out;
        GeometrySpan inSpan, outSpan;
        ASSERT_TRUE(readWkb(input.data(), input.size(), in, inSpan).ok());
        const auto written = batch.wkb(0);
        ASSERT_TRUE(readWkb(written.data(), written.size(), out, outSpan).ok());
        ASSERT_EQ(in.nodes.size(), out.nodes.size());
        ASSERT_EQ(in.x.size(), out.x.size());
        ASSERT_EQ(in.extras.size(), out.extras.size());

        Transformer alone(std::shared_ptr<const GridChain>{});
        alone.setQuasigeoid(quasigeoid_);
        std::size_t point = 0, extra = 0;
        for (const GeometryNode &node : in.nodes) {
            const unsigned perPoint = node.extraOrdinates();
            if (node.type == uint8_t(wkb::Type::point) && node.emptyPoint) {
                for (unsigned k = 0; k < 2 + perPoint; ++k, ++extra)
                    EXPECT_EQ(in.extras[extra], out.extras[extra]) << "empty point";
                continue;
            }
            const bool holds = node.type == GeometryNode::ring ||
                               node.type == uint8_t(wkb::Type::lineString) ||
                               node.type == uint8_t(wkb::Type::circularString);
            const std::size_t points =
                node.type == uint8_t(wkb::Type::point) ? 1 : holds ? node.count : 0;
            for (std::size_t k = 0; k < points; ++k, ++point, extra += perPoint) {
                SCOPED_TRACE("point " + std::to_string(point));
                double x = 0.0, y = 0.0, z = 0.0;
                ASSERT_EQ(alone.transform(system(from), system(to), in.x[point], in.y[point],
                                          std::bit_cast<double>(in.extras[extra]), x, y, z),
                          ErrorCode::none);
                EXPECT_EQ(std::bit_cast<uint64_t>(out.x[point]), std::bit_cast<uint64_t>(x));
                EXPECT_EQ(std::bit_cast<uint64_t>(out.y[point]), std::bit_cast<uint64_t>(y));
                EXPECT_EQ(out.extras[extra], std::bit_cast<uint64_t>(z));
                EXPECT_NE(out.extras[extra], in.extras[extra]) << "Z left unconverted";
                if (node.hasM) {
                    EXPECT_EQ(out.extras[extra + 1], in.extras[extra + 1]) << "M";
                }
            }
        }
    }

    ScratchDirectory dir_;
    std::shared_ptr<const VerticalGrid> quasigeoid_;
};

TEST_F(GeometryHeights, EveryZGetsTheEnginesHeightAndMAndEmptyPointsStay) {
    const double lon = 9.5, lat = 51.25;
    const std::vector<unsigned char> geographic = bytesOf(
        WkbBytes()
            .header(little, collection | Z | M)
            .u32(4)
            .header(big, point | Z | M)
            .point({lon, lat, 200.0, 7.0})
            .header(little, multiPoint | Z | M)
            .u32(2)
            .header(little, point | Z | M)
            .point({nan, nan, nan, nan})
            .header(little, point | Z | M)
            .point({lon + 0.1, lat, 150.0, 8.0})
            .header(little, polygon | Z | M)
            .u32(1)
            .u32(4)
            .point({lon, lat, 100.0, 1.0})
            .point({lon + 0.5, lat, 110.0, 2.0})
            .point({lon, lat + 0.5, 120.0, 3.0})
            .point({lon, lat, 100.0, 1.0})
            .header(little, compoundCurve | Z | M)
            .u32(1)
            .header(little, circularString | Z | M)
            .u32(3)
            .point({lon, lat, 1.0, 0.0})
            .point({lon + 0.01, lat + 0.01, 2.0, 0.0})
            .point({lon + 0.02, lat, 3.0, 0.0}));
    const std::vector<unsigned char> projected = bytesOf(WkbBytes()
                                                             .header(little, lineString + isoZ)
                                                             .u32(3)
                                                             .point({500000.0, 5650000.0, 120.0})
                                                             .point({510000.0, 5660000.0, 130.0})
                                                             .point({520000.0, 5670000.0, 0.0}));
    {
        SCOPED_TRACE("etrs89+h to utm32+dhhn2016");
        expectHeightsConverted("etrs89+h", "utm32+dhhn2016", geographic, 1);
    }
    {
        SCOPED_TRACE("utm32+dhhn2016 to etrs89+h");
        expectHeightsConverted("utm32+dhhn2016", "etrs89+h", projected, 1);
    }
    {
        SCOPED_TRACE("utm32+h to utm32+dhhn2016");
        expectHeightsConverted("utm32+h", "utm32+dhhn2016", projected, 1);
    }

    // Enough points for the threads to share them: the same bits.
    WkbBytes line;
    const uint32_t many = 2 * minimumPointsPerThread + 17;
    line.header(little, lineString | Z).u32(many);
    for (uint32_t i = 0; i < many; ++i)
        line.point({6.0 + 8.0 * i / many, 47.5 + 7.0 * i / many, 100.0 + i * 0.001});
    SCOPED_TRACE("threads");
    expectHeightsConverted("etrs89+h", "etrs89+dhhn2016", line.bytes, 4);
}

TEST_F(GeometryHeights, GeometriesThatCannotTakeTheirHeightsFailAloneSayingWhy) {
    struct Case {
        const char *what;
        std::vector<unsigned char> wkb;
        bool withQuasigeoid;
        GeometryStatus status;
        ErrorCode error;
        std::size_t point;
        const char *message;
    } cases[] = {
        {"a point outside the quasigeoid",
         bytesOf(WkbBytes()
                     .header(little, lineString | Z)
                     .u32(3)
                     .point({9.5, 51.25, 200.0})
                     .point({9.6, 51.25, 200.0})
                     .point({20.0, 51.0, 100.0})),
         true, GeometryStatus::pointFailed, ErrorCode(24), 2, "point 2: "},
        {"no quasigeoid", bytesOf(WkbBytes().header(little, point | Z).point({9.5, 51.25, 1.0})),
         false, GeometryStatus::pointFailed, ErrorCode::gridNotInitialised, 0, "point 0: "},
        {"a 2D point", bytesOf(WkbBytes().header(little, point).point({9.5, 51.25})), true,
         GeometryStatus::noHeights, ErrorCode::none, 0,
         "the geometry has no Z, and the conversion changes heights"},
        {"a 2D part beside a 3D one",
         bytesOf(WkbBytes()
                     .header(little, collection | Z)
                     .u32(2)
                     .header(little, point | Z)
                     .point({9.5, 51.25, 1.0})
                     .header(little, point | M)
                     .point({9.5, 51.25, 1.0})),
         true, GeometryStatus::noHeights, ErrorCode::none, 0,
         "the geometry has no Z, and the conversion changes heights"},
        {"a 2D empty line has no height to lose",
         bytesOf(WkbBytes().header(little, lineString).u32(0)), true, GeometryStatus::transformed,
         ErrorCode::none, 0, ""},
    };
    const std::vector<unsigned char> good =
        bytesOf(WkbBytes().header(little, point | Z).point({9.5, 51.25, 200.0}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GeometryTransformer transformer(nullptr, system("etrs89+h"), system("utm32+dhhn2016"));
        if (c.withQuasigeoid) transformer.setQuasigeoid(quasigeoid_);
        // The failing geometry between two good ones, which it must not touch.
        const std::vector<WkbView> views = {
            {good.data(), good.size()}, {c.wkb.data(), c.wkb.size()}, {good.data(), good.size()}};
        GeometryBatch batch;
        transformer.transform(views.data(), views.size(), batch);
        const GeometryResult &result = batch.results[1];
        EXPECT_EQ(int(result.status), int(c.status));
        EXPECT_EQ(int(result.error), int(c.error));
        if (c.status == GeometryStatus::pointFailed) {
            EXPECT_EQ(result.point, c.point);
        }
        EXPECT_EQ(describeResult(result, MessageLanguage::english).rfind(c.message, 0), 0u)
            << describeResult(result, MessageLanguage::english);
        if (c.status == GeometryStatus::noHeights) {
            EXPECT_TRUE(batch.wkb(1).empty());
        }
        const GeometryStatus good = c.withQuasigeoid ? GeometryStatus::transformed
                                                     : GeometryStatus::pointFailed;
        EXPECT_EQ(int(batch.results[0].status), int(good));
        EXPECT_EQ(int(batch.results[2].status), int(good));
        EXPECT_EQ(batch.wkb(0).size(), batch.wkb(2).size());
    }
}

TEST_F(GeometryHeights, SystemsWhoseHeightsCannotBeConvertedAreRefusedAndEqualPartsCopyZ) {
    // A DHDN90 system's names refuse a height part; the numbers may still have one.
    CoordinateSystem gkWithHeights = system("gk3");
    gkWithHeights.height = HeightSystem::dhhn2016;
    const struct {
        const char *what;
        CoordinateSystem source, target;
    } refused[] = {
        {"etrs89+h to utm32", system("etrs89+h"), system("utm32")},
        {"utm32 to etrs89+h", system("utm32"), system("etrs89+h")},
        {"etrs89+h to gk3 with DHHN2016", system("etrs89+h"), gkWithHeights},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(GeometryTransformer(nullptr, c.source, c.target), std::invalid_argument);
    }
    // Equal height parts: Z rides along, and 2D geometries pass.
    GeometryTransformer transformer(nullptr, system("utm32+h"), system("etrs89+h"));
    EXPECT_FALSE(transformer.convertsHeights());
    const std::vector<unsigned char> flat =
        bytesOf(WkbBytes().header(little, point).point({500000.0, 5650000.0}));
    const std::vector<unsigned char> high =
        bytesOf(WkbBytes().header(little, point | Z).point({500000.0, 5650000.0, 123.5}));
    const std::vector<WkbView> views = {{flat.data(), flat.size()}, {high.data(), high.size()}};
    GeometryBatch batch;
    ASSERT_EQ(transformer.transform(views.data(), views.size(), batch), 0u);
    ParsedGeometries out;
    GeometrySpan span;
    ASSERT_TRUE(readWkb(batch.wkb(1).data(), batch.wkb(1).size(), out, span).ok());
    EXPECT_EQ(out.extras.at(0), std::bit_cast<uint64_t>(123.5));
}

}  // namespace
}  // namespace tolvex::testing
