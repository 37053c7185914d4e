// Each core against a plain transcription of its described loops
// (bench/cores/literal_cores.cpp), bit for bit, on sizes that are not multiples of
// any vector width, on M != N, on 1 x N and M x 1, and on the edge cases of
// the fast paths: an iterate that repeats, overflowing and underflowing edges.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "literal_cores.h"
#include "mex_harness.h"
#include "power_iteration.h"
#include "power_paths.h"
#include "random_walk.h"
#include "third_order_score.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// An M x N assignment with `perCandidate` random third-order entries per
// candidate (and lower-order lists of one and two entries per candidate).
struct Problem {
    // Each list has M * N * perCandidate entries, and an entry of order o takes o indices. A 2 x 3
    // problem with perCandidate 10 has 60 entries per list, and so 60, 120 and 180 indices.
    std::int32_t M, N;
    std::vector<double> X, val1, val2, val3;
    std::vector<std::int32_t> idx1, idx2, idx3;

    Problem(std::int32_t rows, std::int32_t cols, std::int32_t perCandidate, unsigned seed) : M(rows), N(cols) {
        // One generator feeds X and then the three lists in turn. Adding a draw or reordering the
        // fills changes the numbers that follow, and with them which seeds give the cycles that a
        // test below insists on finding.
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // M * N must be at least 1, because a distribution from 0 to -1 is not allowed. Empty
        // dimensions are therefore tested without this type.
        const std::int32_t K = M * N;
        std::uniform_int_distribution<std::int32_t> candidate(0, K - 1);
        // The added 0.01 keeps the start values strictly positive, so a problem from this
        // constructor has no zero row or column unless a test writes one.
        for (std::int32_t k = 0; k < K; ++k) X.push_back(unit(random) + 0.01);
        auto fill = [&](std::vector<std::int32_t>& idx, std::vector<double>& val, std::int32_t order) {
            // With perCandidate 0 the count is 0 and the lists stay empty, which is how a derived
            // problem supplies its own.
            const std::int32_t count = K * perCandidate;
            for (std::int32_t k = 0; k < order * count; ++k) idx.push_back(candidate(random));
            for (std::int32_t e = 0; e < count; ++e) val.push_back(unit(random));
        };
        fill(idx1, val1, 1);
        fill(idx2, val2, 2);
        fill(idx3, val3, 3);
    }
    std::int32_t count(const std::vector<double>& v) const { return static_cast<std::int32_t>(v.size()); }
    std::string name() const { return std::to_string(M) + " x " + std::to_string(N); }

    std::vector<double> walk(std::int32_t maxIter, double alpha) const {
        std::vector<double> out(X.size(), 0.0);
        randomWalkMatch(X.data(), M, N, idx1.data(), val1.data(), count(val1), idx2.data(), val2.data(),
                        count(val2), idx3.data(), val3.data(), count(val3), maxIter, alpha, out.data());
        return out;
    }
    // The transcription takes the third-order list alone, while walk() hands over all three
    // orders. Equal results therefore also show that the lower orders have no influence on the
    // walk.
    std::vector<double> literalWalk(std::int32_t maxIter, double alpha) const {
        std::vector<double> out(X.size(), 0.0);
        literalRandomWalkMatch(X.data(), M, N, idx3.data(), val3.data(), count(val3), maxIter, alpha,
                               out.data());
        return out;
    }
};

const std::vector<std::pair<std::int32_t, std::int32_t>> kShapes{
    {1, 1}, {1, 7}, {9, 1}, {2, 3}, {3, 2}, {5, 5}, {7, 13}, {13, 7}, {17, 17}, {31, 9}, {1, 33}, {33, 1}};

TEST(LiteralAgreement, RandomWalkOnOddShapes) {
    unsigned seed = 1;
    for (const auto& [M, N] : kShapes) {
        // A new seed per shape gives each one its own data. The alphas include both ends, 0 and 1,
        // and the limits run from a single iteration up to 100.
        const Problem p(M, N, 10, seed++);
        SCOPED_TRACE(p.name());
        for (const double alpha : {0.0, 0.2, 1.0})
            for (const std::int32_t maxIter : {1, 2, 7, 100})
                EXPECT_TRUE(sameDoubles(p.walk(maxIter, alpha), p.literalWalk(maxIter, alpha)))
                    << "alpha " << alpha << ", maxIter " << maxIter;
    }
}

// A 3 x 3 problem whose iterates settle into an exact alternation of two
// states after a few iterations; the run to any limit is known from the
// transcription, which has no shortcut.
struct Alternating : Problem {
    // The base is built with empty lists, and its random X is then replaced. M and N stay 3, so X
    // must keep nine values, the indices must stay within 0 to 8, and the five values need 15
    // indices.
    Alternating() : Problem(3, 3, 0, 0) {
        X = {0.9, 0.1, 0.3, 0.2, 0.8, 0.1, 0.4, 0.2, 0.7};
        idx3 = {0, 8, 1, 2, 0, 8, 0, 3, 6, 8, 7, 2, 5, 6, 0};
        val3 = {0.9, 0.5, 0.7, 0.3, 0.2};
    }
};

TEST(RepeatingIterate, EveryLimitGivesTheFullRunsIterate) {
    const Alternating p;
    // These two assertions establish the period: 300 and 301 differ while 300 and 302 agree, so it
    // is two and not one. If the numbers of the problem were changed and it settled, the checks
    // below could pass without meeting a repeating iterate.
    ASSERT_FALSE(sameDoubles(p.literalWalk(300, 0.5), p.literalWalk(301, 0.5)));
    ASSERT_TRUE(sameDoubles(p.literalWalk(300, 0.5), p.literalWalk(302, 0.5)));
    // The small limits cover the stretch before the alternation, its start and the steps after it.
    // A shortcut that is off by one step would return the other of the two states at some limit
    // here.
    for (std::int32_t maxIter = 1; maxIter <= 40; ++maxIter)
        EXPECT_TRUE(sameDoubles(p.walk(maxIter, 0.5), p.literalWalk(maxIter, 0.5))) << maxIter;
    for (const std::int32_t maxIter : {300, 301, 1001, 1002})
        EXPECT_TRUE(sameDoubles(p.walk(maxIter, 0.5), p.literalWalk(maxIter, 0.5))) << maxIter;
}

// The transcription cannot be run for two billion iterations, so its states at 300 and 301 stand
// in for the even and the odd limit. This rests on the period of two asserted in the test above.
// If walk() stopped noticing the repeat, this test would run for a very long time instead of
// failing.
TEST(RepeatingIterate, TheLargestLimitReturnsAtOnceWithTheParityOfTheLimit) {
    const Alternating p;
    // kInt32Max is odd: the full run ends on the odd state, one below on the even one.
    EXPECT_TRUE(sameDoubles(p.walk(kInt32Max, 0.5), p.literalWalk(301, 0.5)));
    EXPECT_TRUE(sameDoubles(p.walk(kInt32Max - 1, 0.5), p.literalWalk(300, 0.5)));
}

TEST(RepeatingIterate, SmallRandomProblemsThatCycleEndAtOnce) {
    // Small random problems as users met them: by iteration 300 most have
    // settled, some alternate between two or four states, which a limit of
    // kInt32Max would repeat for hours.
    std::vector<int> periods;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        // Odd seeds have three rows and even ones two; seeds divisible by 3 have two columns and
        // the others three. Seed 1 is thus 3 x 3, seed 3 is 3 x 2 and seed 6 is 2 x 2.
        const Problem p(seed % 2 ? 3 : 2, seed % 3 ? 3 : 2, 1, seed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<std::vector<double>> tail;  // iterates 300 .. 306 of the full run
        // The transcription starts afresh for each limit, so tail[q] is the iterate after 300 + q
        // iterations.
        for (std::int32_t maxIter = 300; maxIter <= 306; ++maxIter) tail.push_back(p.literalWalk(maxIter, 0.2));
        int period = 0;
        // The smallest distance at which iterate 300 returns is the period, and 1 means that the
        // problem has settled. Carrying the cycle on to huge limits relies on an iterate
        // determining the next one.
        for (int q = 1; q <= 6 && period == 0; ++q)
            if (sameDoubles(tail[0], tail[q])) period = q;
        if (period == 0) continue;  // no short cycle known: the limit would matter
        periods.push_back(period);
        // The distance from 300, modulo the period, picks the state. For period 4, kInt32Max - 300
        // leaves remainder 3, so tail[3] is expected. Four consecutive limits visit each state of
        // such a cycle once.
        for (const std::int32_t maxIter : {kInt32Max, kInt32Max - 1, kInt32Max - 2, kInt32Max - 3})
            EXPECT_TRUE(sameDoubles(p.walk(maxIter, 0.2), tail[(maxIter - 300) % period])) << maxIter;
    }
    // Without these checks the test would pass even if the seeds gave no cycle at all. The random
    // distributions may differ between standard libraries, so a failure here can mean that other
    // seeds are needed and not that the walk is wrong.
    EXPECT_NE(std::count(periods.begin(), periods.end(), 2), 0);
    EXPECT_NE(std::count(periods.begin(), periods.end(), 4), 0);
}

TEST(Tolerances, AreTheStatedPowersOfOneTenth) {
    // 0.1 has no exact binary form, and its powers carry that error, so they differ from the
    // literals 1e-12 and 1e-6 in the last bits. The inequalities below guard against tidying the
    // constants into literals, which could move the step at which a loop stops.
    EXPECT_EQ(kInnerTolerance, std::pow(0.1, 12));
    EXPECT_EQ(kOuterTolerance, std::pow(0.1, 6));
    EXPECT_NE(kInnerTolerance, 1e-12);
    EXPECT_NE(kOuterTolerance, 1e-6);
}

TEST(LiteralAgreement, PowerIterationOnOddShapesInEveryMode) {
    unsigned seed = 100;
    for (const auto& [M, N] : kShapes) {
        const Problem p(M, N, 3, seed++);
        SCOPED_TRACE(p.name());
        for (const std::int32_t weighted : {0, 1})
            for (const std::int32_t mode : {0, 1, 2}) {
                // The fast and the plain buffers start from different values, so an element or
                // score that neither side writes shows up as a mismatch.
                std::vector<double> fast(p.X.size(), -1.0), plain(p.X.size(), -2.0);
                double fastScore = -1.0, plainScore = -2.0;
                runPowerIteration(p.X.data(), M, N, p.idx1.data(), p.val1.data(), p.count(p.val1),
                                  p.idx2.data(), p.val2.data(), p.count(p.val2), p.idx3.data(),
                                  p.val3.data(), p.count(p.val3), weighted, mode, fast.data(), &fastScore);
                literalPowerIteration(p.X.data(), M, N, p.idx1.data(), p.val1.data(), p.count(p.val1),
                                      p.idx2.data(), p.val2.data(), p.count(p.val2), p.idx3.data(),
                                      p.val3.data(), p.count(p.val3), weighted, mode, plain.data(),
                                      &plainScore);
                EXPECT_TRUE(sameDoubles(fast, plain)) << "weighted " << weighted << ", mode " << mode;
                EXPECT_TRUE(sameDoubles({fastScore}, {plainScore})) << "weighted " << weighted << ", mode " << mode;
                // The entry point above picks its own path, so both are also forced here.
                // Otherwise a machine with AVX2 might not exercise the portable code.
                for (const bool avx2 : {false, true}) {
                    if (avx2 && !powerCpuHasAvx2()) continue;
                    std::vector<double> onPath(p.X.size(), -3.0);
                    double pathScore = -3.0;
                    runPowerIterationOnPath(p.X.data(), M, N, p.idx1.data(), p.val1.data(), p.count(p.val1),
                                            p.idx2.data(), p.val2.data(), p.count(p.val2), p.idx3.data(),
                                            p.val3.data(), p.count(p.val3), weighted, mode, onPath.data(),
                                            &pathScore, avx2);
                    EXPECT_TRUE(sameDoubles(onPath, plain)) << "mode " << mode << ", avx2 " << avx2;
                    EXPECT_TRUE(sameDoubles({pathScore}, {plainScore})) << "mode " << mode << ", avx2 " << avx2;
                }
            }
    }
}

// Groups whose norm is zero, NaN or infinite, and signed zeros: the sweeps'
// groups of blocks must keep, divide and sum exactly as pass after pass does.
TEST(LiteralAgreement, PowerIterationWithZeroNaNAndInfiniteGroups) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::int32_t M, N;
        std::vector<std::pair<std::int32_t, double>> set;  // element, value of X
        bool withEntries;
    };
    // The positions follow N. In the 11 x 5 case elements 5 to 9 are one run of N values, while in
    // the 9 x 4 case 1, 5, 9 up to 33 are nine values a step of N apart, one from each run. Mixed
    // signs of zero reveal a group that is rewritten where it should be kept, since 0.0 and -0.0
    // have different bits.
    const std::vector<Case> cases{
        {"a zero block in every sweep", 11, 5, {{5, 0.0}, {6, -0.0}, {7, 0.0}, {8, 0.0}, {9, -0.0}}, false},
        {"a zero stripe", 9, 4, {{1, 0.0}, {5, -0.0}, {9, 0.0}, {13, 0.0}, {17, 0.0}, {21, 0.0}, {25, 0.0},
                                 {29, 0.0}, {33, -0.0}}, false},
        {"a NaN", 10, 3, {{4, nan}}, false},
        {"an infinity", 3, 10, {{17, inf}}, false},
        {"a NaN and a zero block, with entries", 12, 7, {{3, nan}, {14, 0.0}, {15, 0.0}, {16, -0.0}, {17, 0.0},
                                                         {18, 0.0}, {19, 0.0}, {20, 0.0}}, true},
        {"everything zero", 9, 9, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p(c.M, c.N, 2, 77);
        // With the lists emptied, the awkward values of X reach the sweeps without contributions
        // from affinity entries. The last case before the all-zero one keeps its entries so that
        // NaN meets them as well.
        if (!c.withEntries) {
            p.idx1.clear(), p.val1.clear(), p.idx2.clear(), p.val2.clear(), p.idx3.clear(), p.val3.clear();
        }
        // An empty set marks the all-zero case. The fill has to come before the loop that writes
        // single elements, or it would erase them.
        if (c.set.empty() && !c.withEntries) std::fill(p.X.begin(), p.X.end(), 0.0);
        for (const auto& [k, value] : c.set) p.X[static_cast<std::size_t>(k)] = value;
        for (const std::int32_t mode : {0, 1, 2})
            for (const bool avx2 : {false, true}) {
                if (avx2 && !powerCpuHasAvx2()) continue;
                std::vector<double> fast(p.X.size(), -1.0), plain(p.X.size(), -2.0);
                double fastScore = -1.0, plainScore = -2.0;
                runPowerIterationOnPath(p.X.data(), c.M, c.N, p.idx1.data(), p.val1.data(), p.count(p.val1),
                                        p.idx2.data(), p.val2.data(), p.count(p.val2), p.idx3.data(),
                                        p.val3.data(), p.count(p.val3), 0, mode, fast.data(), &fastScore, avx2);
                literalPowerIteration(p.X.data(), c.M, c.N, p.idx1.data(), p.val1.data(), p.count(p.val1),
                                      p.idx2.data(), p.val2.data(), p.count(p.val2), p.idx3.data(),
                                      p.val3.data(), p.count(p.val3), 0, mode, plain.data(), &plainScore);
                EXPECT_TRUE(sameDoubles(fast, plain)) << "mode " << mode << ", avx2 " << avx2;
                // The scores go through sameDoubles because NaN is unequal to itself, so EXPECT_EQ
                // would fail on two matching NaN scores.
                EXPECT_TRUE(sameDoubles({fastScore}, {plainScore})) << "mode " << mode << ", avx2 " << avx2;
            }
    }
}

TEST(PowerIteration, AnEmptyDimensionReturnsAtOnce) {
    // 0 x kInt32Max: no candidate, so no pass may loop over the other dimension.
    for (const auto& [M, N] : std::vector<std::pair<std::int32_t, std::int32_t>>{{0, kInt32Max}, {kInt32Max, 0}}) {
        // The preset -1 shows that the score is written even when there is nothing to iterate on.
        // Null pointers will do, since 0 candidates and 0 entries leave nothing to read or store.
        double score = -1.0;
        runPowerIteration(nullptr, M, N, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 1, 2,
                          nullptr, &score);
        EXPECT_EQ(score, 0.0);
    }
}

TEST(LiteralAgreement, ThirdOrderScore) {
    for (const std::int32_t count : {1, 2, 3, 5, 8, 17, 1000, 4099}) {
        // A 1 x count problem with one entry per candidate has exactly count entries and count
        // elements in X. For count = 1 the indices are therefore all 0. The larger counts, such as
        // 4099 = 4096 + 3, leave a remainder after full vector groups.
        const Problem p(1, count, 1, static_cast<unsigned>(count));
        double fast = -1.0, plain = -2.0;
        thirdOrderScore(p.idx3.data(), p.val3.data(), count, p.X.data(), &fast);
        literalThirdOrderScore(p.idx3.data(), p.val3.data(), count, p.X.data(), &plain);
        EXPECT_TRUE(sameDoubles({fast}, {plain})) << count;
    }
}

// Points with repeated and NaN coordinates, edges of every scale.
std::vector<double> awkwardPoints(std::int32_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> points;
    for (std::int32_t p = 0; p < n; ++p) {
        points.push_back(unit(random));
        points.push_back(unit(random));
    }
    // Point p has its coordinates at 2p and 2p + 1, so elements 6 and 7 need a fourth point and
    // element 11, the y of point 5, needs a sixth. Smaller sets stay free of these special cases.
    if (n > 3) {
        points[6] = points[2];  // point 3 repeats point 1
        points[7] = points[3];
    }
    if (n > 5) points[11] = std::nan("");
    return points;
}

TEST(LiteralAgreement, DescribeTriplesForEveryCountUpToAFewVectorWidths) {
    for (std::int32_t n = 0; n <= 19; ++n) {
        // Squared lengths decide the scales. 1e155 squared is above the largest double, about
        // 1.8e308, and gives infinity; 1e-200 squared vanishes to 0. 1e154 and 1e-154 give squares
        // near 1e308 and 1e-308, right at the two ends, where some edges of one point set cross
        // over and others do not.
        for (const double scale : {1.0, 1e155, 1e-200, 1e154, 1e-154}) {
            std::vector<double> points = awkwardPoints(n, static_cast<unsigned>(n) + 1);
            for (double& c : points) c *= scale;
            const std::vector<std::int32_t> triangles{0, 1, 2, 2, 1, 0, 1, 1, 0};
            // The triangles refer to points 0 to 2, so they are used from three points on. The
            // third one names a point twice and so has an edge of length zero.
            const std::int32_t nT = n >= 3 ? 3 : 0;
            const std::size_t columns = static_cast<std::size_t>(n) * n * n;
            // The first pair of buffers starts from the same value because with nT = 0 there is no
            // triangle to write and the untouched contents must still compare equal. The second
            // pair starts differently, so a triple left out by both sides is noticed. For 19
            // points it holds 3 * 6859 = 20577 doubles.
            std::vector<double> fast1(9, -1.0), fast2(3 * columns, -1.0), plain1(9, -1.0), plain2(3 * columns, -2.0);
            describeTriples(points.data(), n, points.data(), n, triangles.data(), nT, fast1.data(), fast2.data());
            literalDescribeTriples(points.data(), points.data(), n, triangles.data(), nT, plain1.data(),
                                   plain2.data());
            EXPECT_TRUE(sameDoubles(fast1, plain1)) << n << " points, scale " << scale;
            EXPECT_TRUE(sameDoubles(fast2, plain2)) << n << " points, scale " << scale;
        }
    }
}

}  // namespace
