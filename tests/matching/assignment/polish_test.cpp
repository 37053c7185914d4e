// The geometric polish: a swap under a noisy similarity undone (dense and
// sparse reassignment), outliers of set 1 left out only where the data show
// them, a warp left to the search, and the orientation choice untouched.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "assignment/polish.h"
#include "experiment/synthetic.h"
#include "point_set_matching.h"

using namespace matching;

namespace {

// n points on a jittered grid of spacing 1, and their image under a
// similarity (scale 2, a quarter turn, shifted) with Gaussian noise.
struct Fixture {
    PointSet first, second;
    std::vector<int> truth;  // identity: point i of set 1 is point i of set 2
};

Fixture gridFixture(int side, double noise, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    std::normal_distribution<double> gauss(0.0, noise);
    Fixture f;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double x = c + jitter(random), y = r + jitter(random);
            f.first.xy.insert(f.first.xy.end(), {x, y});
            f.second.xy.insert(f.second.xy.end(), {-2 * y + 5 + 2 * gauss(random), 2 * x - 3 + 2 * gauss(random)});
            f.truth.push_back(static_cast<int>(f.truth.size()));
        }
    return f;
}

std::vector<int> withSwaps(std::vector<int> match, const std::vector<std::pair<int, int>>& swaps) {
    for (const auto& [i, j] : swaps) std::swap(match[i], match[j]);
    return match;
}

TEST(Polish, UndoesSwapsUnderANoisySimilarity) {
    // 8 x 8 points: the dense assignment; 75 x 75: the sparse one over the
    // nearest points (5625^2 pairs are too many to hold).
    for (const int side : {8, 75}) {
        const Fixture f = gridFixture(side, 0.05, 3);
        const int n = side * side;
        const std::vector<int> start = withSwaps(f.truth, {{0, 1}, {n / 2, n / 2 + side}, {n - 2, n - 1}});
        const PolishedMatching p = polishMatching(f.first, f.second, start, std::vector<double>(n, 0.5));
        EXPECT_EQ(p.match, f.truth) << side;
        EXPECT_EQ(p.leftOut, 0) << "no outliers in set 1";
        EXPECT_NEAR(std::hypot(p.fit.a, p.fit.b), 2.0, 0.01);
        EXPECT_NEAR(p.sigma, 0.1, 0.02) << "the noise, 2 x 0.05 per coordinate";
        EXPECT_LT(p.residual, 0.5 * p.spacing);
        for (const double c : p.confidence) EXPECT_TRUE(c >= 0.0 && c <= 1.0);
    }
}

TEST(Polish, ConfidenceFollowsTheMargin) {
    // Noise of about 0.1; point 0's partner has another set-2 point 0.15
    // beside it, point 1's none within 5.
    const PointSet first{{0, 0, 10, 0, 0, 10, 10, 10, 5, 5}};
    const PointSet second{{0.1, 0, 10, 0.1, -0.1, 10, 10, 9.9, 5.1, 5.1, 0.25, 0.0}};
    const PolishedMatching p = polishMatching(first, second, {0, 1, 2, 3, 4}, std::vector<double>(5, 1.0));
    EXPECT_EQ(p.match, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_LT(p.confidence[0], p.confidence[1]);
    EXPECT_LT(p.confidence[0], 0.99);
}

TEST(Polish, LeavesOutSetOneOutliersOnlyWhereTheDataShowThem) {
    // Set 1: the 36 grid points and 4 points of its own; set 2: the grid's
    // image and 10 points of its own, none near the images of set 1's.
    Fixture f = gridFixture(6, 0.03, 5);
    const std::vector<double> own1{0.5, 8.0, 8.0, 2.5, -3.0, 2.5, 2.5, -4.0};
    const std::vector<double> own2{-20, 20, -21, 20, -22, 20, -20, 22, 20, -20, 21, -20, 22, -20, 20, -22, 25, 25, -25, -25};
    PointSet first = f.first, second = f.second;
    first.xy.insert(first.xy.end(), own1.begin(), own1.end());
    second.xy.insert(second.xy.end(), own2.begin(), own2.end());
    std::vector<int> start = f.truth;
    for (int k = 0; k < 4; ++k) start.push_back(36 + k);  // paired to set 2's own points
    const PolishedMatching p = polishMatching(first, second, start, std::vector<double>(40, 0.5));
    EXPECT_EQ(std::vector<int>(p.match.begin(), p.match.begin() + 36), f.truth);
    EXPECT_EQ(std::vector<int>(p.match.begin() + 36, p.match.end()), std::vector<int>(4, -1));
    EXPECT_EQ(p.leftOut, 4);

    // Outliers in set 2 alone: every set-1 point keeps its partner.
    const PolishedMatching q = polishMatching(f.first, second, f.truth, std::vector<double>(36, 0.5));
    EXPECT_EQ(q.match, f.truth);
    EXPECT_EQ(q.leftOut, 0);
}

TEST(Polish, KeepsTheInliersWhereSetOneOutliersLieAmongSetTwos) {
    // 20 inliers and 10 outliers in each set, over the same area, at noise
    // 0.01 (normalised, as the pipeline polishes them), with the search's
    // matching: every inlier right, each outlier paired with one of set 2's.
    // The gate follows the noise of the pairs it keeps. Measured in the
    // first estimate, which holds the outliers' distances, it was so wide
    // that outliers took the partners of 5 inliers and pushed them far.
    const PointSet first{{-1.22024, 0.636341, 0.418564, 0.950689, 0.229848, 0.8525, 0.0802587, -0.370467,
                          0.797899, -0.120736, -1.2932, 0.712615, -0.840263, 1.08315, -0.56254, -0.698716,
                          1.21663, -0.71226, 0.261746, 0.548259, -1.25158, 0.377746, 0.593396, 0.140662,
                          1.13599, -0.303765, -0.723057, 0.403812, 0.350072, -0.629005, -0.86217, -1.21556,
                          -0.25643, 0.46586, 0.675665, 0.222331, -0.197598, -1.03349, -0.15753, -0.500115,
                          -0.171025, -0.544119, 0.3317, 1.12037, 1.02734, -0.703989, -0.162205, 1.01204,
                          -0.255956, -0.679429, -0.157805, -0.21817, -0.654013, 0.321934, 1.13445, -0.766361,
                          0.581302, 0.681299, -0.0692534, -1.03342}};
    const PointSet second{{0.382439, -0.365146, -0.971497, -0.964728, -1.01111, 0.215101, 0.857299, -0.0604291,
                           -0.984124, -0.863478, 0.41933, 0.577419, -0.312204, -0.72869, -0.662326, -0.246391,
                           0.915823, -0.51534, -0.048551, -0.58478, 0.00859234, -0.676499, 1.06709, 0.568707,
                           0.717126, -0.621384, -0.461063, -0.0222312, 0.677366, 0.978596, -1.01308, 1.01099,
                           0.424103, 0.125885, -0.941426, -1.01231, 0.777592, 1.01798, 0.275341, 0.509489,
                           0.40546, -0.0499083, -0.374408, 0.931844, 0.368537, -0.719845, 0.936502, 0.694594,
                           -0.720055, 0.0304558, -0.954202, 1.1106, -0.755474, -0.590861, -0.927472, -0.59418,
                           0.838299, -0.0657306, 1.06609, 0.910256}};
    const std::vector<int> search{14, 12, 20, 13, 6,  18, 11, 21, 17, 0,  29, 9, 26, 5,  7,
                                  15, 16, 10, 27, 28, 24, 8,  4,  3,  25, 23, 19, 1, 22, 2};
    const std::vector<int> truth{14, 12, -1, 13, 6,  18, 11, -1, 17, 0,  -1, 9,  -1, 5,  7,
                                 15, 16, 10, -1, -1, -1, 8,  4,  3,  -1, -1, 19, 1,  -1, 2};
    const std::vector<double> confidence{0.088, 0.487, 0,     0.784, 0.783, 0.112, 0.55,  0.533, 0.181, 0.845,
                                         0,     0.479, 0,     0.374, 0.688, 0.182, 0.643, 0.48,  0,     0,
                                         0,     0.529, 0,     0.066, 0,     0,     0.288, 0.0596, 0.73, 0.312};
    const PolishedMatching p = polishMatching(first, second, search, confidence);
    int inliersKept = 0, outliersLeftOut = 0;
    for (int i = 0; i < 30; ++i) {
        if (truth[i] >= 0) inliersKept += p.match[i] == truth[i];
        else outliersLeftOut += p.match[i] < 0;
    }
    EXPECT_EQ(inliersKept, 20);
    EXPECT_GE(outliersLeftOut, 8);
    EXPECT_EQ(p.leftOut, outliersLeftOut) << "no inlier left out";
}

struct ExplainsCase {
    const char* name;
    double residual, polishedScore;
    bool expected;
};

TEST(Polish, ExplainsTheMatchesOnlyWithASmallResidualAndTheScoreKept) {
    // Spacing 1, the search's score 100.
    const ExplainsCase cases[] = {
        {"close fit, score kept", 0.3, 98, true},
        {"close fit, score higher", 0.3, 120, true},
        {"at the residual bound", kPolishResidual, 100, true},
        {"residual beyond a spacing and a half", 1.6, 100, false},
        {"score lost", 0.3, 85, false},
        {"no fit at all", HUGE_VAL, 100, false},
    };
    for (const ExplainsCase& c : cases) {
        PolishedMatching p;
        p.spacing = 1.0;
        p.residual = c.residual;
        EXPECT_EQ(polishExplains(p, c.polishedScore, 100.0), c.expected) << c.name;
    }
}

SyntheticProblem gaussianProblem(int inliers, int outliers, double noise, bool both, std::mt19937_64& random) {
    SyntheticParameters sp;
    sp.inliers = inliers;
    sp.outliers = outliers;
    sp.noise = noise;
    sp.outliersInBoth = both;
    sp.gaussianPoints = true;
    return makeSyntheticProblem(sp, random);
}

PointSetMatch matched(const SyntheticProblem& problem, PipelineParameters p, bool polish, std::uint64_t seed) {
    p.polish = polish;
    std::mt19937_64 random(seed);
    return matchProblem(describeProblem(problem.first, problem.second, p, random), Method::RandomWalk, p);
}

TEST(PolishInThePipeline, MatchesMoreInliersUnderNoise) {
    // Noise 0.15 on 20 Gaussian points: the search misplaces a few points
    // that the polish puts right.
    int without = 0, with = 0, polished = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        std::mt19937_64 random(seed);
        const SyntheticProblem problem = gaussianProblem(20, 0, 0.15, false, random);
        const PointSetMatch off = matched(problem, {}, false, seed), on = matched(problem, {}, true, seed);
        EXPECT_FALSE(off.polished);
        polished += on.polished;
        without += static_cast<int>(std::lround(20 * accuracy(off.matching.match, problem.truth, 20)));
        with += static_cast<int>(std::lround(20 * accuracy(on.matching.match, problem.truth, 20)));
    }
    EXPECT_GE(polished, 5);
    EXPECT_GE(with, without);
}

TEST(PolishInThePipeline, LeavesAWarpToTheSearch) {
    // A smooth warp of three spacings over three spreads of set 2: the
    // similarity explains the search's pairs badly and its nearest partners
    // lose score, so the search's matching stays.
    std::mt19937_64 random(1000);
    SyntheticProblem problem = gaussianProblem(40, 0, 0.0, false, random);
    PointSet& two = problem.second;
    const double spacing = medianSpacing(two);
    double cx = 0, cy = 0, spread = 0;
    for (int q = 0; q < two.size(); ++q) cx += two.xy[2 * q] / two.size(), cy += two.xy[2 * q + 1] / two.size();
    for (int q = 0; q < two.size(); ++q)
        spread += (std::pow(two.xy[2 * q] - cx, 2) + std::pow(two.xy[2 * q + 1] - cy, 2)) / two.size();
    const double k = 2 * M_PI / (3 * std::sqrt(spread));
    for (int q = 0; q < two.size(); ++q) {
        const double x = two.xy[2 * q], y = two.xy[2 * q + 1];
        two.xy[2 * q] = x + 3 * spacing * std::sin(k * (y - cy) + 1.0);
        two.xy[2 * q + 1] = y + 3 * spacing * std::sin(k * (x - cx) + 2.0);
    }
    const PointSetMatch off = matched(problem, {}, false, 7), on = matched(problem, {}, true, 7);
    EXPECT_FALSE(on.polished);
    EXPECT_EQ(on.matching.match, off.matching.match);
    EXPECT_EQ(on.matching.confidence, off.matching.confidence);
}

TEST(PolishInThePipeline, DoesNotDecideTheOrientation) {
    // With allowMirror the orientations' scores decide before the polish:
    // the orientation is the same with it and without, on set 2 as given and
    // mirrored.
    for (const bool mirror : {false, true})
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            std::mt19937_64 random(seed);
            SyntheticProblem problem = gaussianProblem(15, 0, 0.1, false, random);
            if (mirror)
                for (int q = 0; q < problem.second.size(); ++q) problem.second.xy[2 * q] = -problem.second.xy[2 * q];
            PipelineParameters p;
            p.allowMirror = true;
            const PointSetMatch off = matched(problem, p, false, seed), on = matched(problem, p, true, seed);
            EXPECT_EQ(off.mirrored, mirror) << seed;
            EXPECT_EQ(on.mirrored, off.mirrored) << seed;
            EXPECT_TRUE(on.polished) << seed;
        }
}

}  // namespace
