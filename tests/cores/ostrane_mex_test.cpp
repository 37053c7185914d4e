// ostrane.mexa64 loaded by the embedded host and called as MATLAB calls it.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mex_harness.h"
#include "vectors.h"

using embedded::ArrayPtr;
using embedded::makeDoubles;
using embedded::makeInt32s;

namespace {

// Runs the ostrane MEX function from outside, comparing its outputs with reference values and
// closed-form results, and its failures with their exact text. Apart from the reference test, each
// test starts from the four inputs of validCall, changes what it needs and passes the pointers to
// callMex. Rejected calls sit in one table that two parameterised tests share, one for each way
// the host raises an error. Matrices are listed column by column, so the first input holds the
// points (0, 0), (1, 0) and (0, 1), and the third holds the triples (0, 1, 2) and (0, 2, 1).
std::vector<ArrayPtr> validCall() {
    std::vector<ArrayPtr> in;
    in.push_back(makeDoubles(2, 3, {0, 0, 1, 0, 0, 1}));
    in.push_back(makeDoubles(2, 2, {0, 0, 2, 1}));
    in.push_back(makeInt32s(3, 2, {0, 1, 2, 0, 2, 1}));
    in.push_back(makeDoubles(0, 0));
    return in;
}

// The shape is compared apart from the values because a flat list of doubles cannot tell a 3 x 2
// matrix from a 2 x 3 one. ASSERT_FALSE leaves the test on a failed call, before its outputs are
// indexed.
TEST(Ostrane, ReproducesTheReferenceCalls) {
    for (const ReferenceCase& c : loadReferenceCases("ostrane")) {
        SCOPED_TRACE(c.label);
        const embedded::CallResult r = callMex("ostrane", 2, c.inputPointers());
        ASSERT_FALSE(r.failed) << r.error;
        for (int o = 0; o < 2; ++o) {
            EXPECT_EQ(mxGetM(r.outputs[o].get()), static_cast<size_t>(c.outputs[o].rows));
            EXPECT_EQ(mxGetN(r.outputs[o].get()), static_cast<size_t>(c.outputs[o].cols));
            EXPECT_TRUE(sameDoubles(embedded::doublesOf(r.outputs[o].get()), c.outputs[o].values));
        }
    }
}

TEST(Ostrane, TheFourthInputIsNeverRead) {
    const std::vector<std::function<ArrayPtr()>> fourths{
        [] { return embedded::makeText("anything"); }, [] { return embedded::makeSparse(4, 4, 1); },
        [] { return makeInt32s(7, 2); }};
    // Each candidate is a factory, so every pass builds its own array and the other three inputs
    // start fresh from validCall.
    for (const auto& makeFourth : fourths) {
        std::vector<ArrayPtr> in = validCall();
        in[3] = makeFourth();
        const embedded::CallResult r = callMex("ostrane", 2, pointersOf(in));
        ASSERT_FALSE(r.failed) << r.error;
        // The three points form a right triangle with legs of 1, and h is the sine of its 45
        // degree angles. Both triples name the same points in opposite order, so the second column
        // repeats the first with its signs reversed.
        const double h = 1.0 / std::sqrt(2.0);
        EXPECT_TRUE(sameDoubles(embedded::doublesOf(r.outputs[0].get()), {-h, -h, -1.0, h, h, 1.0}));
        // The second output has 3 rows and a column for each ordered triple of points: 2 * 2 * 2 =
        // 8 columns, 24 values. With only two points, every triple repeats one.
        EXPECT_EQ(embedded::doublesOf(r.outputs[1].get()), std::vector<double>(24, -10.0));  // 2 points: 8 sentinels
    }
}

TEST(Ostrane, EmptyInputsGiveEmptyOutputs) {
    std::vector<ArrayPtr> in = validCall();
    in[0] = makeDoubles(2, 0);
    in[1] = makeDoubles(2, 1, {3, 4});
    // The triples have to be emptied along with the points. Any index left here would be refused
    // with "should hold no indices", as the TIndexIntoNoPoints case shows.
    in[2] = makeInt32s(3, 0);
    embedded::CallResult r = callMex("ostrane", 2, pointersOf(in));
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 3u);
    EXPECT_EQ(mxGetN(r.outputs[0].get()), 0u);
    // One point still makes one triple, (0, 0, 0), hence a single column of three sentinels.
    EXPECT_EQ(embedded::doublesOf(r.outputs[1].get()), std::vector<double>(3, -10.0));

    // Only the second input changes now. With no points there are no triples, but the output keeps
    // its 3 rows and becomes 3 x 0.
    in[1] = makeDoubles(2, 0);
    r = callMex("ostrane", 2, pointersOf(in));
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(mxGetM(r.outputs[1].get()), 3u);
    EXPECT_EQ(mxGetN(r.outputs[1].get()), 0u);
}

class OstraneErrors : public ::testing::TestWithParam<RejectedCall> {};

TEST_P(OstraneErrors, RaisesTheFirstFailureAndCreatesNothing) {
    expectRejected("ostrane", validCall(), 2, GetParam());
}

// A longjmp runs no C++ destructors on its way out, unlike a thrown exception, so the whole table
// is run again to compare the messages on that path.
TEST_P(OstraneErrors, GivesTheSameTextWhenTheHostLongJumps) {
    expectRejected("ostrane", validCall(), 2, GetParam(), embedded::RaiseMode::LongJump);
}

// Each case edits a valid call and states the full message, newline included. The limit of 1290
// points follows from the cube of the point count: 1290^3 = 2146689000 fits in an int32, 1291^3 =
// 2151685171 does not. The 4294967297 columns are 2^32 + 1, which would pass as 1 column if cut to
// 32 bits before the check. With three points, the valid indices are 0 to 2, so 3 is the first one
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, OstraneErrors,
    ::testing::Values(
        RejectedCall{"ThreeInputs", [](auto& in, int&) { in.pop_back(); }, "4 input arguments required.\n"},
        RejectedCall{"FiveInputs", [](auto& in, int&) { in.push_back(makeDoubles(0, 0)); },
                  "4 input arguments required.\n"},
        RejectedCall{"NoOutput", [](auto&, int& nlhs) { nlhs = 0; }, "2 output arguments required.\n"},
        RejectedCall{"OneOutput", [](auto&, int& nlhs) { nlhs = 1; }, "2 output arguments required.\n"},
        RejectedCall{"ThreeOutputs", [](auto&, int& nlhs) { nlhs = 3; }, "2 output arguments required.\n"},
        RejectedCall{"P1ThreeRows", replaceInput(0, [] { return makeDoubles(3, 2); }), "argument number 1 should have 2 rows.\n"},
        RejectedCall{"P1Int32", replaceInput(0, [] { return makeInt32s(2, 3); }), "argument number 1 should be double.\n"},
        RejectedCall{"P2OneRow", replaceInput(1, [] { return makeDoubles(1, 2); }), "argument number 2 should have 2 rows.\n"},
        RejectedCall{"P2Single", replaceInput(1, [] { return embedded::makeZeros(mxSINGLE_CLASS, 2, 2); }),
                  "argument number 2 should be double.\n"},
        RejectedCall{"TTwoRows", replaceInput(2, [] { return makeInt32s(2, 3); }), "argument number 3 should have 3 rows.\n"},
        RejectedCall{"TDouble", replaceInput(2, [] { return makeDoubles(3, 2, {0, 1, 2, 0, 2, 1}); }),
                  "argument number 3 should be integer.\n"},
        RejectedCall{"FirstFailureWins",
                  [](auto& in, int&) {
                      // This input has the right 3 rows but the wrong class, while the next has
                      // the right class but 3 rows instead of 2. The message names argument 2, so
                      // the lower argument number wins, whatever the order of these assignments.
                      in[2] = makeDoubles(3, 1);
                      in[1] = makeDoubles(3, 1);
                  },
                  "argument number 2 should have 2 rows.\n"},
        RejectedCall{"TIndexPastThePoints", replaceInput(2, [] { return makeInt32s(3, 2, {0, 1, 2, 0, 3, 1}); }),
                  "argument number 3 should hold indices from 0 to 2.\n"},
        RejectedCall{"TNegativeIndex", replaceInput(2, [] { return makeInt32s(3, 1, {0, -1, 2}); }),
                  "argument number 3 should hold indices from 0 to 2.\n"},
        RejectedCall{"TIndexIntoNoPoints", replaceInput(0, [] { return makeDoubles(2, 0); }),
                  "argument number 3 should hold no indices.\n"},
        RejectedCall{"TooManyPointsInP2", replaceInput(1, [] { return makeDoubles(2, 1291); }),
                  "argument number 2 should have at most 1290 columns.\n"},
        RejectedCall{"P2BeyondTheInt32Range",
                  replaceInput(1, [] { return embedded::makeUnbacked(mxDOUBLE_CLASS, 2, 3000000000u); }),
                  "argument number 2 should have at most 2147483647 columns.\n"},
        RejectedCall{"RowsCheckedBeforeTheColumnLimit",
                  replaceInput(1, [] { return embedded::makeUnbacked(mxDOUBLE_CLASS, 3, 3000000000u); }),
                  "argument number 2 should have 2 rows.\n"},
        RejectedCall{"TColumnsBeyond32Bits",
                  replaceInput(2, [] { return embedded::makeUnbacked(mxINT32_CLASS, 3, 4294967297u); }),
                  "argument number 3 should have at most 2147483647 columns.\n"},
        RejectedCall{"ComplexP1", replaceInput(0, [] { return embedded::makeZeros(mxDOUBLE_CLASS, 2, 3, mxCOMPLEX); }),
                  "argument number 1 should not be complex.\n"},
        RejectedCall{"ComplexP2", replaceInput(1, [] { return embedded::makeZeros(mxDOUBLE_CLASS, 2, 2, mxCOMPLEX); }),
                  "argument number 2 should not be complex.\n"},
        RejectedCall{"ComplexT", replaceInput(2, [] { return embedded::makeZeros(mxINT32_CLASS, 3, 2, mxCOMPLEX); }),
                  "argument number 3 should not be complex.\n"},
        RejectedCall{"SparseP1", replaceInput(0, [] { return embedded::makeSparse(2, 3, 1); }),
                  "argument number 1 should not be sparse.\n"}),
    rejectedCallName);

}  // namespace
