// runPowerIteration called directly.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mex_harness.h"
#include "power_iteration.h"
#include "vectors.h"

using namespace graphmatch;  // the cores

namespace {

struct Lists {
    std::vector<std::int32_t> idx1, idx2, idx3;
    std::vector<double> val1, val2, val3;
};

struct Result {
    std::vector<double> X;
    double score = -1.0;
};

Result run(const std::vector<double>& X, std::int32_t M, std::int32_t N, const Lists& l,
           std::int32_t weighted, std::int32_t mode) {
    Result r{std::vector<double>(X.size(), -7.0), -1.0};  // prior contents are never read
    runPowerIteration(X.data(), M, N, l.idx1.data(), l.val1.data(), static_cast<std::int32_t>(l.val1.size()),
                      l.idx2.data(), l.val2.data(), static_cast<std::int32_t>(l.val2.size()), l.idx3.data(),
                      l.val3.data(), static_cast<std::int32_t>(l.val3.size()), weighted, mode, r.X.data(),
                      &r.score);
    return r;
}

// Three lists over a 3 x 3 assignment, with a repeated candidate in one entry.
const std::vector<double> kX{0.9, 0.1, 0.3, 0.2, 0.8, 0.1, 0.4, 0.2, 0.7};
const Lists kLists{{0, 4},       {1, 2, 3, 5, 5, 8}, {0, 1, 2, 4, 4, 6, 8, 8, 0},
                   {0.5, 0.25},  {0.3, 0.6, 0.2},    {0.7, 0.4, 0.9}};

double norm(const std::vector<double>& v, std::size_t first, std::size_t count, std::size_t stride) {
    double s = 0.0;
    for (std::size_t i = 0; i < count; ++i) s += v[first + i * stride] * v[first + i * stride];
    return std::sqrt(s);
}

const std::int32_t* int32s(const mxArray* a) { return static_cast<const std::int32_t*>(mxGetData(a)); }
std::int32_t rowsOf(const mxArray* a) { return static_cast<std::int32_t>(mxGetM(a)); }

TEST(PowerIteration, ReproducesTheReferenceCalls) {
    for (const ReferenceCase& c : loadReferenceCases("sunmere")) {
        SCOPED_TRACE(c.label);
        const std::vector<const mxArray*> in = c.inputPointers();
        const std::int32_t M = rowsOf(in[0]), N = static_cast<std::int32_t>(mxGetN(in[0]));
        std::vector<double> X(static_cast<std::size_t>(M) * N);
        double score = -1.0;
        runPowerIteration(mxGetPr(in[0]), M, N, int32s(in[1]), mxGetPr(in[2]), rowsOf(in[1]), int32s(in[3]),
                          mxGetPr(in[4]), rowsOf(in[3]), int32s(in[5]), mxGetPr(in[6]), rowsOf(in[5]),
                          static_cast<std::int32_t>(*mxGetPr(in[8])),
                          static_cast<std::int32_t>(*mxGetPr(in[9])), X.data(), &score);
        EXPECT_TRUE(sameDoubles(X, c.outputs[0].values));
        EXPECT_TRUE(sameDoubles({score}, c.outputs[1].values));
    }
}

TEST(PowerIteration, WithoutAffinitiesTheResultIsXNormalised) {
    const std::vector<double> X{0.9, 0.1, 0.3, 0.2, 0.8, 0.1};
    const Result global = run(X, 2, 3, {}, 0, 0);
    const double n = norm(X, 0, 6, 1);
    std::vector<double> expected;
    for (double v : X) expected.push_back(v / n);
    EXPECT_TRUE(sameDoubles(global.X, expected));
    EXPECT_EQ(global.score, 0.0);

    const Result blocks = run(X, 2, 3, {}, 0, 1);
    const double n0 = norm(X, 0, 3, 1), n1 = norm(X, 3, 3, 1);
    EXPECT_TRUE(sameDoubles(blocks.X, {X[0] / n0, X[1] / n0, X[2] / n0, X[3] / n1, X[4] / n1, X[5] / n1}));
}

TEST(PowerIteration, OnlyWeightedEqualToOneWeighs) {
    const Result plain = run(kX, 3, 3, kLists, 0, 0);
    EXPECT_TRUE(sameDoubles(run(kX, 3, 3, kLists, 2, 0).X, plain.X));
    EXPECT_TRUE(sameDoubles(run(kX, 3, 3, kLists, -1, 0).X, plain.X));
    EXPECT_FALSE(sameDoubles(run(kX, 3, 3, kLists, 1, 0).X, plain.X));
}

TEST(PowerIteration, EveryModeOtherThanZeroAndTwoIsOneBlockPass) {
    const Result one = run(kX, 3, 3, kLists, 1, 1);
    for (std::int32_t mode : {3, -1, 2147483647, -2147483647 - 1}) {
        const Result other = run(kX, 3, 3, kLists, 1, mode);
        EXPECT_TRUE(sameDoubles(other.X, one.X)) << mode;
        EXPECT_EQ(other.score, one.score) << mode;
    }
    EXPECT_FALSE(sameDoubles(run(kX, 3, 3, kLists, 1, 0).X, one.X));
    EXPECT_FALSE(sameDoubles(run(kX, 3, 3, kLists, 1, 2).X, one.X));
}

TEST(PowerIteration, BlocksAreRunsOfNWhenMDiffersFromN) {
    const std::vector<double> X{0.9, 0.1, 0.3, 0.2, 0.8, 0.1};  // M = 2, N = 3
    const Lists l{{0, 5}, {1, 4}, {}, {0.5, 0.2}, {0.3}, {}};
    const Result r = run(X, 2, 3, l, 0, 1);
    EXPECT_NEAR(norm(r.X, 0, 3, 1), 1.0, 1e-15);  // {0, 1, 2}
    EXPECT_NEAR(norm(r.X, 3, 3, 1), 1.0, 1e-15);  // {3, 4, 5}
    EXPECT_GT(std::fabs(norm(r.X, 0, 2, 1) - 1.0), 1e-3);  // a column of the 2 x 3 matrix is not
}

TEST(PowerIteration, SweepsEndWithUnitStripes) {
    for (const auto& shape : {std::pair<int, int>{3, 3}, {4, 3}, {2, 5}}) {
        const std::size_t M = shape.first, N = shape.second;
        std::vector<double> X(M * N);
        for (std::size_t k = 0; k < X.size(); ++k) X[k] = 0.1 + 0.37 * static_cast<double>((k * 7) % 5);
        const Lists l{{0}, {1, static_cast<std::int32_t>(M * N - 1)}, {}, {0.4}, {0.6}, {}};
        const Result r = run(X, static_cast<std::int32_t>(M), static_cast<std::int32_t>(N), l, 0, 2);
        for (std::size_t j = 0; j < N; ++j) EXPECT_NEAR(norm(r.X, j, M, N), 1.0, 1e-15) << M << "x" << N;
    }
}

TEST(PowerIteration, AZeroBlockKeepsThePreviousIterate) {
    // In plain mode the order-1 entry adds -0.5 to y[0] every round, so block
    // {0, 1, 2} of the accumulator is always zero and keeps X's values.
    const std::vector<double> X{0.5, 0.0, 0.0, 0.3, 0.4, 0.1};
    const Lists l{{0}, {}, {}, {-0.5}, {}, {}};
    const Result r = run(X, 2, 3, l, 0, 1);
    const double n = norm(X, 3, 3, 1);
    EXPECT_TRUE(sameDoubles(r.X, {0.5, 0.0, 0.0, 0.3 / n, 0.4 / n, 0.1 / n}));
    EXPECT_EQ(r.score, 0.25);  // x[0]^2, from the iterate that entered the last round

    std::vector<double> nanBlock{NAN, 1.0, 0.0, 0.3, 0.4, 0.1};
    const Result withNaN = run(nanBlock, 2, 3, {}, 0, 1);
    EXPECT_TRUE(std::isnan(withNaN.X[0]));
    EXPECT_EQ(withNaN.X[1], 1.0);  // a NaN norm leaves the block alone too
}

TEST(PowerIteration, AZeroGlobalNormGivesNaN) {
    const Result r = run(std::vector<double>(4, 0.0), 2, 2, {{}, {0, 3}, {}, {}, {1.0}, {}}, 0, 0);
    for (double v : r.X) EXPECT_TRUE(std::isnan(v));
}

TEST(PowerIteration, TheScoreSumsSquaredIterateProductsNotAffinities) {
    // Plain order-1 entries add a constant to the accumulator, so every round
    // after the first starts from the same iterate, the returned one; the
    // score is then the sum of its squares at the listed candidates.
    const Lists l{{0, 4, 4}, {}, {}, {0.5, 3.0, 0.25}, {}, {}};
    const Result r = run(kX, 3, 3, l, 0, 0);
    const double expected = r.X[4] * r.X[4] + (r.X[4] * r.X[4] + (r.X[0] * r.X[0] + 0.0));
    EXPECT_EQ(r.score, expected);
}

TEST(PowerIteration, TheScoreComesFromTheIterateBeforeTheLastNormalisation) {
    // Two candidates, global normalisation, one weighted order-1 entry on
    // candidate 0 with affinity -3: y = (1 - 3 x0, 1), so the iterate swings
    // between two states and the last two iterates differ. Followed here
    // step by step, in the same order of operations.
    const std::vector<double> X{1.0, 1.0};
    double x0 = 1.0, x1 = 1.0, scoreBefore = 0.0;
    for (int t = 0; t < 100; ++t) {
        if (t == 99) scoreBefore = x0 * x0 + 0.0;
        const double y0 = x0 * -3.0 + 1.0, y1 = 1.0;
        const double norm = std::sqrt(0.0 + y0 * y0 + y1 * y1);
        x0 = y0 / norm;
        x1 = y1 / norm;
    }
    const Result r = run(X, 1, 2, {{0}, {}, {}, {-3.0}, {}, {}}, 1, 0);
    EXPECT_TRUE(sameDoubles(r.X, {x0, x1}));
    EXPECT_EQ(r.score, scoreBefore);
    EXPECT_GT(std::fabs(r.score - r.X[0] * r.X[0]), 0.1);  // not the returned iterate's
}

TEST(PowerIteration, AnOrderTwoEntryOnOneCandidateContributesTwice) {
    // Plain order-2 entry (0, 0): both of its updates land on y[0].
    double x0 = 1.0, x1 = 1.0, scoreBefore = 0.0;
    for (int t = 0; t < 100; ++t) {
        if (t == 99) scoreBefore = (x0 * x0 * (x0 * x0) + x0 * x0 * (x0 * x0)) + 0.0;
        double y0 = 1.0;
        y0 = x0 * -1.5 * 1.0 + y0;
        y0 = x0 * -1.5 * 1.0 + y0;
        const double y1 = 1.0;
        const double norm = std::sqrt(0.0 + y0 * y0 + y1 * y1);
        x0 = y0 / norm;
        x1 = y1 / norm;
    }
    const Result r = run({1.0, 1.0}, 1, 2, {{}, {0, 0}, {}, {}, {-1.5}, {}}, 0, 0);
    EXPECT_TRUE(sameDoubles(r.X, {x0, x1}));
    EXPECT_EQ(r.score, scoreBefore);
}

// The rounds that a caller may end early: never ended, they give the
// iterate of all 100 rounds; ended after round r, the iterate that round
// wrote, asked once per round.
TEST(PowerIteration, UntilSettledEndsWhereTheCallerSays) {
    const Lists order3{{}, {}, kLists.idx3, {}, {}, kLists.val3};
    for (const std::int32_t mode : {0, 1, 2})
        for (const int endAfter : {1, 7, 100, 1000}) {
            struct Asked {
                int endAfter, calls = 0;
                std::vector<double> last;
            } asked{endAfter};
            const PowerStop stop{[](const double* x, void* c) {
                                     auto& a = *static_cast<Asked*>(c);
                                     a.last.assign(x, x + 9);
                                     return ++a.calls == a.endAfter;
                                 },
                                 &asked};
            std::vector<double> out(9, -7.0);
            runPowerIterationUntil(kX.data(), 3, 3, order3.idx3.data(), order3.val3.data(), 3, 1, mode, out.data(),
                                   stop);
            SCOPED_TRACE("mode " + std::to_string(mode) + ", ended after " + std::to_string(endAfter));
            EXPECT_EQ(asked.calls, std::min(endAfter, 100));
            EXPECT_TRUE(sameDoubles(out, asked.last));
            if (endAfter >= 100) EXPECT_TRUE(sameDoubles(out, run(kX, 3, 3, order3, 1, mode).X));
        }
}

TEST(PowerIteration, EmptyAssignment) {
    double score = -1.0;
    runPowerIteration(nullptr, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 2,
                      nullptr, &score);
    EXPECT_EQ(score, 0.0);
}

}  // namespace
