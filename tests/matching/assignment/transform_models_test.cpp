// The models beyond a similarity: each fit recovers its own transformation
// on a small fixture (an affine map, a homography of a tilted plane, a
// smooth warp); the choice keeps the similarity on similar sets, bit for bit,
// and takes a richer model where the data need it; the report carries it.
#include "assignment/transform_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "geometry/plane_map.h"
#include "pipeline/match_point_sets.h"

using namespace matching;

namespace {

using Map = std::function<void(double, double, double&, double&)>;

// A jittered side x side grid of spacing 1 around the origin and its image
// under `map` with Gaussian noise; point i of set 1 is point i of set 2.
struct Fixture {
    PointSet first, second;
    std::vector<int> truth;
};

Fixture fixture(int side, const Map& map, double noise, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> jitter(-0.25, 0.25);
    std::normal_distribution<double> gauss(0.0, noise);
    Fixture f;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double x = c - 0.5 * (side - 1) + jitter(random), y = r - 0.5 * (side - 1) + jitter(random);
            double u, v;
            map(x, y, u, v);
            f.first.xy.insert(f.first.xy.end(), {x, y});
            f.second.xy.insert(f.second.xy.end(), {u + gauss(random), v + gauss(random)});
            f.truth.push_back(static_cast<int>(f.truth.size()));
        }
    return f;
}

const Map kSimilarity = [](double x, double y, double& u, double& v) {
    u = 1.5 * (0.8 * x - 0.6 * y) + 2.0;
    v = 1.5 * (0.6 * x + 0.8 * y) - 1.0;
};
// A strong shear and unequal scales: no similarity takes it within a spacing.
const Map kAffine = [](double x, double y, double& u, double& v) {
    u = 1.4 * x + 0.7 * y + 1.0;
    v = -0.2 * x + 0.6 * y + 3.0;
};
// A plane tilted away from the camera: points farther up come closer together.
const Map kTiltedPlane = [](double x, double y, double& u, double& v) {
    const double w = 0.09 * y + 0.02 * x + 1.0;
    u = (1.2 * x + 0.1 * y) / w;
    v = (0.1 * x + 1.1 * y) / w;
};
// A smooth bend of about a spacing at the edges of the grid.
const Map kWarp = [](double x, double y, double& u, double& v) {
    u = x + 0.9 * std::sin(0.5 * y);
    v = y + 0.9 * std::sin(0.5 * x);
};

double largestError(const PlaneMap& map, const Fixture& f, const Map& truth) {
    double largest = 0.0;
    for (int i = 0; i < f.first.size(); ++i) {
        double x, y, u, v;
        map.apply(f.first.xy[2 * i], f.first.xy[2 * i + 1], x, y);
        truth(f.first.xy[2 * i], f.first.xy[2 * i + 1], u, v);
        largest = std::max(largest, std::hypot(x - u, y - v));
    }
    return largest;
}

std::vector<std::pair<std::int32_t, std::int32_t>> truePairs(const Fixture& f) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (int i = 0; i < f.first.size(); ++i) pairs.emplace_back(i, f.truth[i]);
    return pairs;
}

struct ModelCase {
    const char* name;
    TransformModel kind;
    const Map* map;
    double tolerance;  // of the fit's largest error, in spacings
};

const ModelCase kModelCases[] = {
    {"affine map", TransformModel::Affine, &kAffine, 0.05},
    {"homography of a tilted plane", TransformModel::Homography, &kTiltedPlane, 0.05},
    {"smooth warp", TransformModel::Warp, &kWarp, 0.15},
};

TEST(TransformModels, EachFitRecoversItsOwnTransformation) {
    for (const ModelCase& c : kModelCases) {
        const Fixture f = fixture(8, *c.map, 0.01, 5);
        const PlaneMap fitted = fitPlaneMapTrimmed(c.kind, f.first, f.second, truePairs(f));
        EXPECT_EQ(fitted.kind, c.kind) << c.name;
        EXPECT_LT(largestError(fitted, f, *c.map), c.tolerance) << c.name;
        // The data need the model: the similarity misses by far more.
        const PlaneMap similar = planeMapOf(fitSimilarityTrimmed(f.first, f.second, truePairs(f)));
        EXPECT_GT(largestError(similar, f, *c.map), 4 * c.tolerance) << c.name;
    }
}

std::vector<int> withSwaps(std::vector<int> match) {
    const int n = static_cast<int>(match.size());
    for (const auto& [i, j] : {std::pair{0, 1}, std::pair{n / 2, n / 2 + 1}, std::pair{n - 2, n - 1}})
        std::swap(match[i], match[j]);
    return match;
}

TEST(TransformModels, ReassignmentUnderEachModelUndoesSwaps) {
    for (const ModelCase& c : kModelCases) {
        const Fixture f = fixture(8, *c.map, 0.01, 7);
        const std::vector<double> confidence(f.truth.size(), 0.5);
        for (const TransformModel asked : {c.kind, TransformModel::Auto}) {
            const ModelMatching m = fitTransformModel(f.first, f.second, withSwaps(f.truth), confidence, asked);
            EXPECT_EQ(m.match, f.truth) << c.name << " asked " << transformModelName(asked);
            EXPECT_NE(m.model, TransformModel::Similarity) << c.name << " asked " << transformModelName(asked);
        }
    }
}

TEST(TransformModels, SimilarSetsKeepTheSimilarity) {
    for (const double noise : {0.0, 0.02, 0.1}) {
        const Fixture f = fixture(8, kSimilarity, noise, 11);
        const ModelMatching m = fitTransformModel(f.first, f.second, f.truth, std::vector<double>(f.truth.size(), 0.5),
                                                  TransformModel::Auto);
        EXPECT_TRUE(m.match.empty()) << noise;
        EXPECT_EQ(m.model, TransformModel::Similarity) << noise;
    }
}

MatchedPointSets matched(const Fixture& f, TransformModel model) {
    MatchRequest request;
    request.parameters.transformModel = static_cast<int>(model);
    return matchPointSets(f.first, f.second, request);
}

TEST(TransformModels, PipelineKeepsTodaysMatchingOnSimilarSets) {
    // Bit for bit: the same pairs and confidences as with the similarity alone.
    for (const double noise : {0.0, 0.05}) {
        const Fixture f = fixture(6, kSimilarity, noise, 13);
        const MatchedPointSets automatic = matched(f, TransformModel::Auto);
        const MatchedPointSets similar = matched(f, TransformModel::Similarity);
        EXPECT_EQ(automatic.matching.match, similar.matching.match) << noise;
        EXPECT_EQ(automatic.matching.confidence, similar.matching.confidence) << noise;
        EXPECT_EQ(automatic.report.score, similar.report.score) << noise;
        EXPECT_STREQ(automatic.report.model, "similarity") << noise;
        EXPECT_TRUE(automatic.report.modelMatrix.empty());
        EXPECT_EQ(automatic.report.modelResidual, automatic.report.residual);
    }
}

// The report's applyModel takes each caller's point of set 1 onto its
// partner, through whatever model was kept, on a mirror image too (which
// the report sees as mirrored, or an affine part takes). Scattered points,
// which no turn of a grid maps onto themselves.
TEST(TransformModels, ReportsMapTakesSetOneOntoItsPartners) {
    struct Case {
        const char* name;
        TransformModel kind;
        const Map* map;
        double tolerance;  // in spacings
    };
    const Case cases[] = {{"similarity", TransformModel::Similarity, &kSimilarity, 1e-9},
                          {"affine map", TransformModel::Affine, &kAffine, 1e-6},
                          {"homography", TransformModel::Homography, &kTiltedPlane, 1e-6},
                          {"warp", TransformModel::Warp, &kWarp, 0.1}};
    for (const Case& c : cases)
        for (const bool mirrored : {false, true}) {
            const std::string name = std::string(c.name) + (mirrored ? " mirrored" : "");
            std::mt19937_64 random(31);
            std::uniform_real_distribution<double> place(-5.0, 5.0);
            Fixture f;
            for (int i = 0; i < 20; ++i) {
                const double x = place(random), y = place(random);
                double u, v;
                (*c.map)(x, mirrored ? -y : y, u, v);
                f.first.xy.insert(f.first.xy.end(), {x, y});
                f.second.xy.insert(f.second.xy.end(), {u, v});
                f.truth.push_back(i);
            }
            MatchRequest request;
            request.parameters.transformModel = static_cast<int>(c.kind);
            request.parameters.allowMirror = mirrored;
            const MatchedPointSets m = matchPointSets(f.first, f.second, request);
            ASSERT_STREQ(m.report.model, transformModelName(c.kind)) << name;
            ASSERT_EQ(m.matching.match, f.truth) << name;
            if (c.kind == TransformModel::Similarity) {
                EXPECT_EQ(m.report.mirrored, mirrored);
            }
            for (int i = 0; i < f.first.size(); ++i) {
                double x, y;
                m.report.applyModel(f.first.xy[2 * i], f.first.xy[2 * i + 1], x, y);
                EXPECT_NEAR(x, f.second.xy[2 * i], c.tolerance) << name << ", point " << i;
                EXPECT_NEAR(y, f.second.xy[2 * i + 1], c.tolerance) << name << ", point " << i;
            }
        }
}

TEST(TransformModels, ReportCarriesTheModel) {
    // An affine map: its matrix in the caller's coordinates.
    {
        const Fixture f = fixture(6, kAffine, 0.0, 17);
        const MatchedPointSets m = matched(f, TransformModel::Affine);
        ASSERT_STREQ(m.report.model, "affine");
        ASSERT_EQ(m.report.modelMatrix.size(), 9u);
        const double expected[9] = {1.4, 0.7, 1.0, -0.2, 0.6, 3.0, 0, 0, 1};
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(m.report.modelMatrix[k], expected[k], 1e-6) << k;
        EXPECT_LT(m.report.modelResidual, 1e-6);
        EXPECT_GT(m.report.residual, 0.1) << "the similarity's residual beside it";
    }
    // A homography: its matrix, scaled to a last entry of 1, takes each
    // point of set 1 onto its partner in the caller's coordinates.
    {
        const Fixture f = fixture(6, kTiltedPlane, 0.0, 23);
        const MatchedPointSets m = matched(f, TransformModel::Homography);
        ASSERT_STREQ(m.report.model, "homography");
        ASSERT_EQ(m.report.modelMatrix.size(), 9u);
        const std::vector<double>& h = m.report.modelMatrix;
        EXPECT_EQ(h[8], 1.0);
        EXPECT_EQ(m.matching.match, f.truth);
        for (int i = 0; i < f.first.size(); ++i) {
            const double x = f.first.xy[2 * i], y = f.first.xy[2 * i + 1], w = h[6] * x + h[7] * y + h[8];
            EXPECT_NEAR((h[0] * x + h[1] * y + h[2]) / w, f.second.xy[2 * i], 1e-6) << i;
            EXPECT_NEAR((h[3] * x + h[4] * y + h[5]) / w, f.second.xy[2 * i + 1], 1e-6) << i;
        }
    }
    // A warp: its size beyond the similarity, no matrix.
    {
        const Fixture f = fixture(6, kWarp, 0.0, 19);
        const MatchedPointSets m = matched(f, TransformModel::Warp);
        ASSERT_STREQ(m.report.model, "warp");
        EXPECT_TRUE(m.report.modelMatrix.empty());
        EXPECT_GT(m.report.warpLargest, 0.3);
        EXPECT_LE(m.report.warpMedian, m.report.warpLargest);
        EXPECT_GT(m.report.warpMedian, 0.0);
        EXPECT_LT(m.report.modelResidual, m.report.residual);
    }
}

}  // namespace
