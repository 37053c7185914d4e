// tolbin.mexa64 loaded by the embedded host and called as MATLAB calls it.
#include <functional>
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

// Runs the tolbin MEX function from outside: its score against reference values and a hand-written
// sum, its tolerance of odd shapes and surplus inputs, and the text of its failures. validCall
// gives an index list with one entry per row, a value for each entry and an assignment. Tests edit
// these and read the score through scoreOf, while a shared table of rejected calls goes through
// expectRejected under two ways of raising errors. Column-major order makes the entries (0, 2, 1)
// and (1, 3, 0), so the score is about 0.003 + 0.016 = 0.019.
std::vector<ArrayPtr> validCall() {
    std::vector<ArrayPtr> in;
    in.push_back(makeInt32s(2, 3, {0, 1, 2, 3, 1, 0}));
    in.push_back(makeDoubles(2, 1, {0.5, 2.0}));
    in.push_back(makeDoubles(2, 2, {0.1, 0.2, 0.3, 0.4}));
    return in;
}

double scoreOf(const std::vector<ArrayPtr>& in, int nlhs = 1) {
    const embedded::CallResult r = callMex("tolbin", nlhs, pointersOf(in));
    EXPECT_FALSE(r.failed) << r.error;
    // EXPECT does not leave the function, so this return keeps a failed call or an unset output
    // from being dereferenced. No test here expects -1, so the fallback cannot pass for a right
    // answer.
    if (r.failed || !r.outputs[0]) return -1.0;
    EXPECT_EQ(mxGetM(r.outputs[0].get()), 1u);
    EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
    return mxGetPr(r.outputs[0].get())[0];
}

TEST(Tolbin, ReproducesTheReferenceCalls) {
    for (const ReferenceCase& c : loadReferenceCases("tolbin")) {
        SCOPED_TRACE(c.label);
        const embedded::CallResult r = callMex("tolbin", 1, c.inputPointers());
        ASSERT_FALSE(r.failed) << r.error;
        // The two sets come from different multiplication orders, which round differently.
        // score_core_test.cpp ties the first to AssignmentFirst and the second to PairFirst, and
        // picks by pointer size in the same way.
        const auto& expected = sizeof(void*) == 8 ? c.outputs : c.outputs32;
        EXPECT_TRUE(sameDoubles(embedded::doublesOf(r.outputs[0].get()), expected[0].values));
    }
}

// An empty list ends the call before the class, sparse and shape checks: a double or sparse list
// passes here, though a filled double one is refused in the table below.
TEST(Tolbin, EmptyListScoresZeroWhateverTheOtherInputs) {
    const std::vector<std::function<ArrayPtr()>> emptyLists{
        [] { return makeInt32s(0, 3); }, [] { return makeDoubles(0, 0); }, [] { return embedded::makeText(""); },
        [] { return embedded::makeSparse(0, 5, 1); }};
    for (const auto& makeList : emptyLists) {
        std::vector<ArrayPtr> in;
        in.push_back(makeList());
        in.push_back(embedded::makeText("not read"));
        // An int32 assignment is an error when the list has entries, so getting 0 shows that this
        // input is not checked either.
        in.push_back(makeInt32s(0, 0));
        EXPECT_EQ(scoreOf(in), 0.0);
    }
}

// MATLAB gives a MEX function room for one output even when nlhs is 0, and shows it as ans. The
// expected sum is written as x[i] * v * x[j] * x[k], entry by entry from 0.0, because EXPECT_EQ is
// exact and another grouping may change the last bit.
TEST(Tolbin, SetsTheAnswerEvenWhenNoOutputIsRequested) {
    EXPECT_EQ(scoreOf(validCall(), 0), (0.0 + 0.1 * 0.5 * 0.3 * 0.2) + 0.2 * 2.0 * 0.4 * 0.1);
}

TEST(Tolbin, ShapesExtraColumnsExtraValuesAndExtraInputsDoNotMatter) {
    const double base = scoreOf(validCall());
    std::vector<ArrayPtr> in = validCall();
    // The first six numbers still fill the first three columns, so the entries stay the same. Both
    // -7 and 99 lie outside 0 to 3 and would be refused if the range check covered the fourth
    // column.
    in[0] = makeInt32s(2, 4, {0, 1, 2, 3, 1, 0, -7, 99});  // a fourth column is never read
    // Only the first two values belong to entries. Were the third one used, 1e300 would swamp the
    // score.
    in[1] = makeDoubles(1, 5, {0.5, 2.0, 1e300, -1.0, 3.0});
    // Indices count through the assignment column by column, so 4 x 1 and 2 x 2 hold the same
    // candidates.
    in[2] = makeDoubles(4, 1, {0.1, 0.2, 0.3, 0.4});
    in.push_back(embedded::makeText("ignored"));
    in.push_back(embedded::makeSparse(2, 2, 1));
    EXPECT_EQ(scoreOf(in), base);
}

class TolbinErrors : public ::testing::TestWithParam<RejectedCall> {};

TEST_P(TolbinErrors, RaisesBeforeCreatingTheOutput) {
    expectRejected("tolbin", validCall(), 1, GetParam());
}

// Repeats the table with errors leaving by longjmp, which skips C++ destructors, and expects the
// same text as the default mode.
TEST_P(TolbinErrors, GivesTheSameTextWhenTheHostLongJumps) {
    expectRejected("tolbin", validCall(), 1, GetParam(), embedded::RaiseMode::LongJump);
}

// Sizes are limited in more than one way. A 50000 x 50000 assignment has dimensions that fit in an
// int32, but its 2500000000 elements do not. A 0 x 4294967300 one has no elements, so only the
// column limit can catch it; cut to 32 bits, that count would look like 4. Four candidates allow
// indices 0 to 3, and two entries need at least two values.
INSTANTIATE_TEST_SUITE_P(
    Table, TolbinErrors,
    ::testing::Values(
        RejectedCall{"TwoInputs", [](auto& in, int&) { in.pop_back(); }, "3 input arguments required.\n"},
        RejectedCall{"NoInputs", [](auto& in, int&) { in.clear(); }, "3 input arguments required.\n"},
        RejectedCall{"DoubleIndices", [](auto& in, int&) { in[0] = makeDoubles(2, 3, {0, 1, 2, 3, 1, 0}); },
                  "argument number 1 should be integer.\n"},
        RejectedCall{"TwoColumns", [](auto& in, int&) { in[0] = makeInt32s(2, 2, {0, 1, 2, 3}); },
                  "argument number 1 should have at least 3 columns.\n"},
        RejectedCall{"Int32Values", [](auto& in, int&) { in[1] = makeInt32s(2, 1); }, "argument number 2 should be double.\n"},
        RejectedCall{"TooFewValues", [](auto& in, int&) { in[1] = makeScalar(1.0); },
                  "argument number 2 should have at least 2 elements.\n"},
        RejectedCall{"Int32Assignment", [](auto& in, int&) { in[2] = makeInt32s(2, 2); },
                  "argument number 3 should be double.\n"},
        RejectedCall{"SparseAssignment", [](auto& in, int&) { in[2] = embedded::makeSparse(2, 2, 1); },
                  "argument number 3 should not be sparse.\n"},
        RejectedCall{"IndexPastTheAssignment", [](auto& in, int&) { in[0] = makeInt32s(2, 3, {0, 1, 2, 4, 1, 0}); },
                  "argument number 1 should hold indices from 0 to 3.\n"},
        RejectedCall{"NegativeIndex", [](auto& in, int&) { in[0] = makeInt32s(2, 3, {0, 1, 2, 3, 1, -1}); },
                  "argument number 1 should hold indices from 0 to 3.\n"},
        RejectedCall{"MoreEntriesThanAnInt32Holds",
                  [](auto& in, int&) { in[0] = embedded::makeUnbacked(mxINT32_CLASS, 3000000000u, 3); },
                  "argument number 1 should have at most 2147483647 rows.\n"},
        RejectedCall{"AssignmentBeyondTheInt32Range",
                  [](auto& in, int&) { in[2] = embedded::makeUnbacked(mxDOUBLE_CLASS, 50000, 50000); },
                  "argument number 3 should have at most 2147483647 elements.\n"},
        RejectedCall{"EmptyAssignment", [](auto& in, int&) { in[2] = makeDoubles(0, 0); },
                  "argument number 1 should hold no indices.\n"},
        RejectedCall{"EmptyAssignmentWithColumnsBeyond32Bits",
                  [](auto& in, int&) { in[2] = embedded::makeUnbacked(mxDOUBLE_CLASS, 0, 4294967300u); },
                  "argument number 3 should have at most 2147483647 columns.\n"},
        RejectedCall{"ComplexIndices", [](auto& in, int&) { in[0] = embedded::makeZeros(mxINT32_CLASS, 2, 3, mxCOMPLEX); },
                  "argument number 1 should not be complex.\n"},
        RejectedCall{"ComplexValues", [](auto& in, int&) { in[1] = embedded::makeZeros(mxDOUBLE_CLASS, 2, 1, mxCOMPLEX); },
                  "argument number 2 should not be complex.\n"},
        RejectedCall{"ComplexAssignment", [](auto& in, int&) { in[2] = embedded::makeZeros(mxDOUBLE_CLASS, 2, 2, mxCOMPLEX); },
                  "argument number 3 should not be complex.\n"},
        RejectedCall{"StandardChecksWinOverComplex",
                  [](auto& in, int&) {
                      // This array has the valid class and shape and differs only in being
                      // complex, while the next has the wrong class. The class failure is the one
                      // reported.
                      in[2] = embedded::makeZeros(mxDOUBLE_CLASS, 2, 2, mxCOMPLEX);
                      in[1] = makeInt32s(2, 1);
                  },
                  "argument number 2 should be double.\n"}),
    rejectedCallName);

}  // namespace
