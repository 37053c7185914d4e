// randomWalkMatch and its helpers, called directly.
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "mex_harness.h"
#include "random_walk.h"
#include "vectors.h"

using namespace graphmatch;  // the cores

namespace {

const std::int32_t* int32s(const mxArray* a) { return static_cast<const std::int32_t*>(mxGetData(a)); }
std::int32_t rowsOf(const mxArray* a) { return static_cast<std::int32_t>(mxGetM(a)); }

// Runs the core on the nine inputs of a dravel call.
std::vector<double> runCore(const std::vector<const mxArray*>& in) {
    // X supplies both dimensions, and the length of each affinity list is read from the rows of
    // its index array, so the values arrays must have as many rows as their index arrays.
    const std::int32_t M = rowsOf(in[0]), N = static_cast<std::int32_t>(mxGetN(in[0]));
    std::vector<double> out(static_cast<std::size_t>(M) * N, 0.0);
    randomWalkMatch(mxGetPr(in[0]), M, N, int32s(in[1]), mxGetPr(in[2]), rowsOf(in[1]), int32s(in[3]),
                    mxGetPr(in[4]), rowsOf(in[3]), int32s(in[5]), mxGetPr(in[6]), rowsOf(in[5]),
                    static_cast<std::int32_t>(*mxGetPr(in[7])), *mxGetPr(in[8]), out.data());
    return out;
}

// A 3 x 3 problem with positive affinities that leaves candidate 4 unnamed.
struct Problem {
    std::int32_t M = 3, N = 3;
    std::vector<double> X{0.9, 0.1, 0.3, 0.2, 0.8, 0.1, 0.4, 0.2, 0.7};
    // The array is stored by columns, so entry e is the triple idx3[e], idx3[e + 5], idx3[e + 10].
    // Entry 0 is (0, 8, 7) and entry 4 is (0, 8, 0), which names one candidate twice. The values
    // are zero-based positions in the 3 x 3 matrix X.
    std::vector<std::int32_t> idx3{0, 8, 1, 2, 0,   // a
                                   8, 0, 3, 6, 8,   // b
                                   7, 2, 5, 6, 0};  // c
    std::vector<double> val3{0.9, 0.5, 0.7, 0.3, 0.2};
    std::int32_t count3() const { return static_cast<std::int32_t>(val3.size()); }

    std::vector<double> run(std::int32_t maxIter, double alpha,
                            const std::vector<std::int32_t>& idx1 = {},
                            const std::vector<double>& val1 = {}) const {
        std::vector<double> out(static_cast<std::size_t>(M * N), 0.0);
        randomWalkMatch(X.data(), M, N, idx1.data(), val1.data(), static_cast<std::int32_t>(val1.size()),
                        nullptr, nullptr, 0, idx3.data(), val3.data(), count3(), maxIter, alpha,
                        out.data());
        return out;
    }
};

TEST(NormalizeSum, SumsInIndexOrderAndDivides) {
    std::vector<double> v{0.1, 0.2, 0.3};
    const double s = ((0.0 + 0.1) + 0.2) + 0.3;  // differs from 0.3 + 0.2 + 0.1 in the last bit
    // Guards the test itself: if both orders gave the same sum, the comparison below could not
    // tell which one normalizeSum uses.
    ASSERT_NE(s, (0.3 + 0.2) + 0.1);
    normalizeSum(v.data(), 3);
    EXPECT_TRUE(sameDoubles(v, {0.1 / s, 0.2 / s, 0.3 / s}));

    std::vector<double> zeros{0.0, 0.0};
    normalizeSum(zeros.data(), 2);
    EXPECT_TRUE(std::isnan(zeros[0]) && std::isnan(zeros[1]));  // a zero total is not guarded

    std::vector<double> untouched{5.0};
    normalizeSum(untouched.data(), 0);
    EXPECT_EQ(untouched[0], 5.0);
}

TEST(InflateExp, DividesTheFactorByTheMaximumOnce) {
    const std::vector<double> src{0.1, 0.7, 0.3, 0.7, 0.0};
    std::vector<double> dst(src.size());
    EXPECT_EQ(maxValue(src.data(), 5), 0.7);
    inflateExp(src.data(), dst.data(), 5, 30.0);
    // The quotient is rounded once and then multiplied by each value. Computing 30.0 * s / 0.7
    // instead could round differently and fail the comparison below.
    const double f = 30.0 / 0.7;
    std::vector<double> expected;
    for (double s : src) expected.push_back(std::exp(f * s));
    EXPECT_TRUE(sameDoubles(dst, expected));
    EXPECT_EQ(dst[4], 1.0);
}

TEST(RandomWalkMatch, ReproducesTheReferenceCalls) {
    for (const ReferenceCase& c : loadReferenceCases("dravel")) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(sameDoubles(runCore(c.inputPointers()), c.outputs[0].values));
    }
}

TEST(RandomWalkMatch, ResultIsADistributionAndXIsNeverWritten) {
    const Problem p;
    const std::vector<double> X = p.X;
    const std::vector<double> out = p.run(100, 0.5);
    EXPECT_EQ(p.X, X);
    EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), 1.0, 1e-12);
    // The jump share at alpha 0.5 keeps even candidate 4 above zero, although no affinity leads to
    // it.
    for (double v : out) EXPECT_GT(v, 0.0);
}

TEST(RandomWalkMatch, NoIterationLeavesTheOutputZero) {
    const Problem p;
    // The lowest 32-bit integer is written as a difference because 2147483648 does not fit an int.
    // It checks that a negative limit is not taken for a huge one.
    for (std::int32_t limit : {0, -1, -2147483647 - 1})
        EXPECT_EQ(p.run(limit, 0.5), std::vector<double>(9, 0.0)) << limit;
}

TEST(RandomWalkMatch, TheLimitCapsTheIterations) {
    // This problem never settles: its iterates alternate between two states,
    // so only the limit ends the iteration.
    const Problem p;
    EXPECT_FALSE(sameDoubles(p.run(1, 0.5), p.run(2, 0.5)));
    // Limits of different parity still give different states after 300 steps, while the next line
    // finds the same state again two steps later.
    EXPECT_FALSE(sameDoubles(p.run(300, 0.5), p.run(301, 0.5)));
    EXPECT_TRUE(sameDoubles(p.run(300, 0.5), p.run(302, 0.5)));
}

TEST(RandomWalkMatch, ConvergenceEndsTheIterationBeforeTheLimit) {
    const std::vector<ReferenceCase> cases = loadReferenceCases("dravel");
    const ReferenceCase& settling = cases.at(2);
    // The case is picked by position, so its label is checked first; a reordered reference file
    // would otherwise test another problem.
    ASSERT_EQ(settling.label, "square, to convergence");
    std::vector<const mxArray*> in = settling.inputPointers();
    const std::vector<double> at50 = runCore(in);
    embedded::ArrayPtr larger = embedded::makeScalar(100000);
    // The list holds plain pointers, so `larger` has to stay alive until the call below has
    // returned.
    in[7] = larger.get();
    EXPECT_TRUE(sameDoubles(runCore(in), at50));
}

TEST(RandomWalkMatch, LowerOrderListsHaveNoEffect) {
    const Problem p;
    const std::vector<std::int32_t> idx1{0, 5, 7};
    // A value of 1e9 would swamp the third-order affinities, all below 1, if these lists entered
    // the result at all.
    const std::vector<double> val1{10.0, -3.0, 1e9};
    EXPECT_TRUE(sameDoubles(p.run(50, 0.3, idx1, val1), p.run(50, 0.3)));
}

TEST(RandomWalkMatch, ScalingXDoesNotChangeTheResult) {
    Problem p;
    const std::vector<double> base = p.run(30, 0.4);
    for (double& v : p.X) v *= 7.5;
    const std::vector<double> scaled = p.run(30, 0.4);
    for (std::size_t k = 0; k < base.size(); ++k) EXPECT_NEAR(scaled[k], base[k], 1e-12);
}

TEST(RandomWalkMatch, JumpOnlyResultHasColumnsSummingToOneOverN) {
    const Problem p;
    const std::vector<double> out = p.run(20, 0.0);
    // The output is stored by columns, so column j starts at 3 * j. Three equal column sums of 1/3
    // add up to the total of 1.
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(out[3 * j] + out[3 * j + 1] + out[3 * j + 2], 1.0 / 3.0, 1e-12) << j;
}

TEST(RandomWalkMatch, AnUnnamedCandidateKeepsAShareOnlyThroughTheJump) {
    const Problem p;  // candidate 4 is named by no entry
    EXPECT_GT(p.run(10, 0.5)[4], 0.0);
    // At alpha 1 nothing comes from the jump, so the share is exactly zero and needs no tolerance.
    EXPECT_EQ(p.run(10, 1.0)[4], 0.0);
}

TEST(RandomWalkMatch, OneCandidateGivesOneAfterOneIteration) {
    const double X = 0.3;
    const std::int32_t idx3[] = {0, 0, 0};
    const double val3[] = {2.5};
    double out = 0.0;
    randomWalkMatch(&X, 1, 1, nullptr, nullptr, 0, nullptr, nullptr, 0, idx3, val3, 1, 5, 0.5, &out);
    // The only candidate holds the whole total, and a number divided by itself is exactly 1,
    // whatever X and the affinity are.
    EXPECT_EQ(out, 1.0);
}

TEST(RandomWalkMatch, ZeroTotalsGiveNaNInsteadOfHanging) {
    Problem p;
    p.val3.assign(p.val3.size(), 0.0);  // all affinities zero: 0/0 in the normalisation
    // A NaN compares unequal even to itself, so the run has to come to an end without relying on
    // two iterates being equal.
    for (double v : p.run(100, 0.5)) EXPECT_TRUE(std::isnan(v));
    Problem empty;
    empty.idx3.clear();
    empty.val3.clear();
    for (double v : empty.run(100, 0.5)) EXPECT_TRUE(std::isnan(v));
}

TEST(RandomWalkMatch, EmptyAssignmentComputesNothing) {
    double sentinel = 42.0;
    randomWalkMatch(nullptr, 0, 5, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 10,
                    0.5, &sentinel);
    // The null inputs must not be read here, and the output must not be touched, not even to clear
    // it.
    EXPECT_EQ(sentinel, 42.0);
}

}  // namespace
