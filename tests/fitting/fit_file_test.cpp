// SPDX-License-Identifier: MIT
// The fit file: written and read back to the bits, and each way of
// damaging or editing it refused with the field it concerns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fitting/fit_file.h"
#include "fitting/json_value.h"
#include "fitting/local_fit.h"
#include "fitting/fit_samples.h"

namespace tolvex::testing {
namespace {

using fitting::FitModel;

std::vector<fitting::IdenticalPoint> filePoints() {
    auto points = samplePoints(similarityOf(1.00002, 0.003, 17.5, -8.25), 5, 3544000, 5712000, 400,
                               0.01, 2);
    points[1].weightX = 2.5;
    points[3].excludedY = true;
    return points;
}

TEST(FitFile, ReadsBackWhatItWroteToTheBits) {
    for (const bool robust : {false, true}) {
        for (const FitModel model : {FitModel::similarity, FitModel::affine}) {
            SCOPED_TRACE(fitting::modelName(model));
            auto points = filePoints();
            points.push_back(points[0]);
            points.back().id = "Br\xC3\xBC" "cke \"Nord\"";  // UTF-8, a quote
            points.back().targetX += 1.0;                    // a gross error, for the search
            points.back().sourceX += 3.0;
            const fitting::LocalFit fit = fitOf(points, model, robust);
            const std::string text = fitting::fitFileText(fit);
            std::string problem;
            const std::optional<fitting::LocalFit> read = fitting::readFitFile(text, problem);
            ASSERT_TRUE(read.has_value()) << problem;
            EXPECT_EQ(fitting::fitFileText(*read), text);
            ASSERT_EQ(read->points.size(), fit.points.size());
            for (std::size_t i = 0; i < fit.points.size(); ++i) {
                EXPECT_EQ(read->points[i].id, fit.points[i].id);
                EXPECT_EQ(read->points[i].sourceX, fit.points[i].sourceX);
                EXPECT_EQ(read->points[i].targetY, fit.points[i].targetY);
                EXPECT_EQ(read->points[i].rejected, fit.points[i].rejected);
                EXPECT_EQ(read->report.points[i].x.residual, fit.report.points[i].x.residual);
            }
            EXPECT_EQ(read->points.back().rejected, robust);
            EXPECT_EQ(read->report.robust, robust);
            for (std::size_t k = 0; k < fit.report.parameters.size(); ++k) {
                EXPECT_EQ(read->report.parameters[k].value, fit.report.parameters[k].value);
                EXPECT_EQ(read->report.parameters[k].sigma, fit.report.parameters[k].sigma);
            }
        }
    }
}

// An ID in Windows-1252 (a German file read as bytes) is written as the
// same letters in UTF-8, which JSON requires.
TEST(FitFile, WritesWindows1252IdsAsUtf8) {
    auto points = filePoints();
    points[0].id = "Br\xFC" "cke";
    const fitting::LocalFit fit = fitOf(points, FitModel::similarity);
    std::string problem;
    const auto read = fitting::readFitFile(fitting::fitFileText(fit), problem);
    ASSERT_TRUE(read.has_value()) << problem;
    EXPECT_EQ(read->points[0].id, "Br\xC3\xBC" "cke");
}

struct Damage {
    const char *name;
    std::string from, to;  // the first `from` in the file becomes `to`
    const char *problem;
};

TEST(FitFile, RefusesEachDamage) {
    const fitting::LocalFit fit = fitOf(filePoints(), FitModel::similarity);
    const std::string good = fitting::fitFileText(fit);
    std::string sourceOfFirst;
    fitting::appendJsonNumber(sourceOfFirst, fit.points[0].sourceX);
    std::string movedFirst;  // a centimetre away
    fitting::appendJsonNumber(movedFirst, fit.points[0].sourceX + 0.01);
    std::string parameterA;
    fitting::appendJsonNumber(parameterA, fit.report.parameters[0].value);
    const Damage damages[] = {
        {"CutShort", good, good.substr(0, good.size() / 2),
         nullptr},  // the byte depends on the numbers: checked by its start below
        {"NotAFitFile", "\"tolvex local fit\"", "\"something else\"",
         "format: expected \"tolvex local fit\": this is no fit file of tolvex"},
        {"LaterVersion", "\"version\": 1", "\"version\": 2",
         "version: expected 1, the version this program reads"},
        {"UnknownField", "\"robust\"", "\"colour\": \"red\", \"robust\"",
         "the file: an unknown field \"colour\""},
        {"MissingField", "\"flag_threshold\": 3,", "",
         "the file: the field \"flag_threshold\" is missing"},
        {"UnknownModel", "\"similarity\"", "\"projective\"",
         "model: expected \"similarity\" or \"affine\""},
        {"RobustNotABoolean", "\"robust\": false", "\"robust\": 0", "robust: expected true or false"},
        {"ZeroThreshold", "\"flag_threshold\": 3", "\"flag_threshold\": 0",
         "flag_threshold: expected a positive number"},
        {"AffineParametersInASimilarity", "\"tx\"", "\"c\": 0, \"d\": 1, \"tx\"",
         "parameters: expected the similarity parameters and no other"},
        {"ParameterAsText", "\"a\": " + parameterA, "\"a\": \"" + parameterA + "\"",
         "parameters.a: expected a number"},
        {"EditedParameter", "\"a\": " + parameterA, "\"a\": 1.0001", nullptr},
        {"EditedCoordinate", "[" + sourceOfFirst, "[" + movedFirst, nullptr},
        {"ThreeCoordinates", "\"target\": [", "\"target\": [1, ",
         "points[0].target: expected two numbers"},
        {"ZeroWeight", "\"weights\": [1, 1]", "\"weights\": [0, 1]",
         "points[0].weights: expected two positive numbers"},
        {"ExcludedAsNumbers", "\"excluded\": [false, false]", "\"excluded\": [0, 0]",
         "points[0].excluded[0]: expected true or false"},
        {"RejectedWithoutTheSearch", "\"rejected\": false", "\"rejected\": true",
         "points[0].rejected: true in a fit without the robust search"},
        {"EmptyId", "\"id\": \"1001\"", "\"id\": \"\"",
         "points[0].id: expected the point's ID, a string not empty"},
        {"DuplicateId", "\"id\": \"1002\"", "\"id\": \"1001\"",
         "points: the point ID 1001 occurs twice"},
        {"UnknownPointField", "\"rejected\": false}", "\"rejected\": false, \"height\": 1}",
         "points[0]: an unknown field \"height\""},
        {"NumberBeyondDoubles", "\"flag_threshold\": 3", "\"flag_threshold\": 1e999", nullptr},
        {"DuplicateName", "\"robust\": false", "\"robust\": false, \"robust\": false", nullptr},
        {"TrailingText", "\n}\n", "\n}\n}", nullptr},
        {"NotUtf8", "\"1001\"", "\"10\xFF" "1\"", nullptr},
        {"LoneSurrogate", "\"1001\"", "\"\\ud800\"", nullptr},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string text = good;
        const std::size_t at = text.find(damage.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, damage.from.size(), damage.to);
        std::string problem;
        EXPECT_FALSE(fitting::readFitFile(text, problem).has_value());
        if (damage.problem) {
            EXPECT_EQ(problem, damage.problem);
        } else {
            EXPECT_FALSE(problem.empty());
        }
        SCOPED_TRACE(problem);
        const std::string name = damage.name;
        if (name == "CutShort" || name == "NumberBeyondDoubles" || name == "DuplicateName" ||
            name == "TrailingText" || name == "NotUtf8" || name == "LoneSurrogate") {
            EXPECT_EQ(problem.rfind("not JSON: byte ", 0), 0u);
        }
        if (name == "EditedParameter" || name == "EditedCoordinate") {
            EXPECT_EQ(problem.rfind("parameters: they do not follow from the points", 0), 0u);
        }
    }
}

TEST(Json, ReadsWhatTheStandardAllowsAndNothingElse) {
    struct Case {
        const char *text;
        bool valid;
    };
    const Case cases[] = {
        {"{\"a\": [1, -0.5e+3, 0, true, false, null, \"\\u00e4\\ud83d\\ude00\\n\"]}", true},
        {" [ ] ", true},
        {"01", false},
        {"+1", false},
        {".5", false},
        {"1.", false},
        {"[1,]", false},
        {"{\"a\" 1}", false},
        {"\"tab\there\"", false},
        {"nul", false},
        {"[\"\\x\"]", false},
        {"\"\xC0\xAF\"", false},  // an overlong '/'
        {"\"\xED\xA0\x80\"", false},  // a surrogate in UTF-8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        EXPECT_EQ(fitting::parseJson(c.text, problem).has_value(), c.valid) << problem;
    }
    std::string deep(fitting::maxJsonDepth + 1, '['), problem;
    deep += std::string(fitting::maxJsonDepth + 1, ']');
    EXPECT_FALSE(fitting::parseJson(deep, problem).has_value());
    EXPECT_EQ(problem, "byte 64: nested more than 64 deep");
    std::string text;
    fitting::appendJsonString(text, "a\"b\\c\x01");
    EXPECT_EQ(text, "\"a\\\"b\\\\c\\u0001\"");
}

}  // namespace
}  // namespace tolvex::testing
