// sunmere.mexa64 loaded by the embedded host and called as MATLAB calls it.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mex_harness.h"
#include "vectors.h"

using embedded::ArrayPtr;
using embedded::makeDoubles;
using embedded::makeInt32s;
using embedded::makeScalar;

namespace {

// Runs the sunmere MEX function from outside: against reference values, through a table of
// rejected calls, and with unusual values in its control scalars. validCall supplies a 3 x 3
// assignment, three pairs of index list and values for entries of order 1, 2 and 3, and three
// scalars. Tests replace single inputs and let resultOf make the call and unpack both outputs, so
// two calls can be compared by value. Indices are zero-based positions in the assignment, here 0
// to 8.
std::vector<ArrayPtr> validCall() {
    std::vector<ArrayPtr> in;
    in.push_back(makeDoubles(3, 3, {0.9, 0.1, 0.3, 0.2, 0.8, 0.1, 0.4, 0.2, 0.7}));
    in.push_back(makeInt32s(2, 1, {0, 4}));
    in.push_back(makeDoubles(2, 1, {0.5, 0.25}));
    // Entries are rows while the values are listed by column, so this holds (1, 5), (2, 5) and (3,
    // 8), with the values 0.3, 0.6 and 0.2 below.
    in.push_back(makeInt32s(3, 2, {1, 2, 3, 5, 5, 8}));
    in.push_back(makeDoubles(3, 1, {0.3, 0.6, 0.2}));
    // Read the same way, the entries are (0, 4, 8), (1, 4, 8) and (2, 6, 0).
    in.push_back(makeInt32s(3, 3, {0, 1, 2, 4, 4, 6, 8, 8, 0}));
    in.push_back(makeDoubles(3, 1, {0.7, 0.4, 0.9}));
    in.push_back(makeScalar(0));
    in.push_back(makeScalar(1));
    in.push_back(makeScalar(2));
    return in;
}

struct Outputs {
    std::vector<double> X;
    double score = 0.0;
};

// Uses EXPECT because the ASSERT macros can only be used in functions returning void. A failed
// call is therefore recorded here and the caller goes on with an empty X and a score of 0.
Outputs resultOf(const std::vector<ArrayPtr>& in) {
    const embedded::CallResult r = callMex("sunmere", 2, pointersOf(in));
    EXPECT_FALSE(r.failed) << r.error;
    if (r.failed) return {};
    EXPECT_EQ(mxGetM(r.outputs[1].get()), 1u);
    EXPECT_EQ(mxGetN(r.outputs[1].get()), 1u);
    return {embedded::doublesOf(r.outputs[0].get()), embedded::doublesOf(r.outputs[1].get())[0]};
}

// The same cases are run on runPowerIteration directly in power_core_test.cpp, so a mismatch seen
// only here points to the passing of inputs and outputs rather than to the arithmetic.
TEST(Sunmere, ReproducesTheReferenceCalls) {
    for (const ReferenceCase& c : loadReferenceCases("sunmere")) {
        SCOPED_TRACE(c.label);
        const embedded::CallResult r = callMex("sunmere", 2, c.inputPointers());
        ASSERT_FALSE(r.failed) << r.error;
        ASSERT_EQ(mxGetM(r.outputs[0].get()), static_cast<size_t>(c.outputs[0].rows));
        ASSERT_EQ(mxGetN(r.outputs[0].get()), static_cast<size_t>(c.outputs[0].cols));
        EXPECT_TRUE(sameDoubles(embedded::doublesOf(r.outputs[0].get()), c.outputs[0].values));
        EXPECT_TRUE(sameDoubles(embedded::doublesOf(r.outputs[1].get()), c.outputs[1].values));
    }
}

class SunmereErrors : public ::testing::TestWithParam<RejectedCall> {};

TEST_P(SunmereErrors, RaisesTheFirstFailureAndCreatesNothing) {
    expectRejected("sunmere", validCall(), 2, GetParam());
}

TEST_P(SunmereErrors, GivesTheSameTextWhenTheHostLongJumps) {
    expectRejected("sunmere", validCall(), 2, GetParam(), embedded::RaiseMode::LongJump);
}

// The eighth input does not affect the result, yet it must still be a real 1 x 1 double. Nine
// candidates make 8 the last valid index, so 9 is refused. With an empty assignment no index is
// valid, and argument 2 is named because it is the first list that holds any.
INSTANTIATE_TEST_SUITE_P(
    Table, SunmereErrors,
    ::testing::Values(
        RejectedCall{"NineInputs", [](auto& in, int&) { in.pop_back(); }, "10 input arguments required.\n"},
        RejectedCall{"OneOutput", [](auto&, int& nlhs) { nlhs = 1; }, "2 output arguments required.\n"},
        RejectedCall{"NoOutput", [](auto&, int& nlhs) { nlhs = 0; }, "2 output arguments required.\n"},
        RejectedCall{"ThreeOutputs", [](auto&, int& nlhs) { nlhs = 3; }, "2 output arguments required.\n"},
        RejectedCall{"EighthInt32", replaceInput(7, [] { return makeInt32s(1, 1); }), "argument number 8 should be double.\n"},
        RejectedCall{"EighthRow", replaceInput(7, [] { return makeDoubles(1, 2); }), "argument number 8 should have 1 columns.\n"},
        RejectedCall{"WeightedColumn", replaceInput(8, [] { return makeDoubles(2, 1); }),
                  "argument number 9 should have 1 rows.\n"},
        RejectedCall{"ModeInt32", replaceInput(9, [] { return makeInt32s(1, 1); }), "argument number 10 should be double.\n"},
        RejectedCall{"Idx1PastTheCandidates", replaceInput(1, [] { return makeInt32s(2, 1, {0, 9}); }),
                  "argument number 2 should hold indices from 0 to 8.\n"},
        RejectedCall{"Idx2Negative", replaceInput(3, [] { return makeInt32s(3, 2, {1, 2, 3, 5, -5, 8}); }),
                  "argument number 4 should hold indices from 0 to 8.\n"},
        RejectedCall{"IndexIntoAnEmptyAssignment", replaceInput(0, [] { return makeDoubles(0, 0); }),
                  "argument number 2 should hold no indices.\n"},
        RejectedCall{"StandardChecksWinOverTheIndexRange",
                  [](auto& in, int&) {
                      // The negative indices are a fault in argument 2, the extra column one in
                      // argument 10. The later argument is reported, so class and shape are
                      // checked for all inputs before any index is looked at.
                      in[1] = makeInt32s(2, 1, {-1, -1});
                      in[9] = makeDoubles(1, 2);
                  },
                  "argument number 10 should have 1 columns.\n"},
        RejectedCall{"SparseMode", replaceInput(9, [] { return embedded::makeSparse(1, 1, 1); }),
                  "argument number 10 should not be sparse.\n"},
        RejectedCall{"ComplexEighth", replaceInput(7, [] { return embedded::makeZeros(mxDOUBLE_CLASS, 1, 1, mxCOMPLEX); }),
                  "argument number 8 should not be complex.\n"},
        RejectedCall{"ComplexMode", replaceInput(9, [] { return embedded::makeZeros(mxDOUBLE_CLASS, 1, 1, mxCOMPLEX); }),
                  "argument number 10 should not be complex.\n"}),
    rejectedCallName);

TEST(Sunmere, ControlScalarsAreTruncatedTowardZero) {
    const auto with = [](double weighted, double mode) {
        std::vector<ArrayPtr> in = validCall();
        in[8] = makeScalar(weighted);
        in[9] = makeScalar(mode);
        return resultOf(in);
    };
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const Outputs weighted2 = with(1, 2), plain2 = with(0, 2), plain0 = with(0, 0), plain1 = with(0, 1);
    // Shows that weighting changes this input's result; without that, the equalities below would
    // say nothing about how the ninth input is converted.
    EXPECT_FALSE(sameDoubles(weighted2.X, plain2.X));
    // 1.9 becomes 1 and 2.7 becomes 2. Rounding to nearest would give 2 and 3, which mean
    // unweighted and another mode.
    EXPECT_TRUE(sameDoubles(with(1.9, 2.7).X, weighted2.X));
    EXPECT_TRUE(sameDoubles(with(0.99, 2).X, plain2.X));
    // Truncation gives 0, where rounding down would give -1 and select the block pass.
    EXPECT_TRUE(sameDoubles(with(0, -0.5).X, plain0.X));
    // NaN gives 0; values beyond the int32 range clamp, which is "another mode".
    EXPECT_TRUE(sameDoubles(with(nan, nan).X, plain0.X));
    // Converting such a double straight to int32 is undefined in C++, hence the clamping. A
    // clamped weight is not 1, so it does not weigh, and a clamped mode is neither 0 nor 2, so it
    // acts as mode 1.
    EXPECT_TRUE(sameDoubles(with(inf, inf).X, plain1.X));
    EXPECT_TRUE(sameDoubles(with(-1e300, 1e300).X, plain1.X));
}

TEST(Sunmere, TheEighthInputHasNoEffect) {
    std::vector<ArrayPtr> in = validCall();
    const Outputs base = resultOf(in);
    for (double value : {std::nan(""), -1e308, 5.0}) {
        // The base call used 0 here. A NaN would spread through any arithmetic that touched it,
        // which makes it a strong probe for hidden use.
        in[7] = makeScalar(value);
        const Outputs other = resultOf(in);
        EXPECT_TRUE(sameDoubles(other.X, base.X));
        EXPECT_EQ(other.score, base.score);
    }
}

}  // namespace
