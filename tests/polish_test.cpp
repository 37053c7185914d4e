// The geometric polish: a swap under a noisy similarity undone (dense and
// sparse reassignment), outliers of set 1 left out only where the data show
// them, a warp left to the search, and the orientation choice untouched.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "point_set_matching.h"
#include "polish.h"
#include "synthetic.h"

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
