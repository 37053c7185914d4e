// dravel.mexa64 loaded by the embedded host and called as MATLAB calls it.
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

// A valid call on a 3 x 3 assignment; tests replace single arguments.
std::vector<ArrayPtr> validCall() { return affinityListCall({50, 0.5}); }

// ASSERT guards the steps that later lines depend on: a failed call has no result to look into, so
// outputs[0] is not touched before r.failed has been checked. An ASSERT failure ends the whole
// loop, so reference cases after the first such failure are not run.
TEST(Dravel, ExportsOnlyMexFunctionAndReproducesTheReferenceCalls) {
    for (const ReferenceCase& c : loadReferenceCases("dravel")) {
        SCOPED_TRACE(c.label);
        embedded::CallResult r = callMex("dravel", 1, c.inputPointers());
        ASSERT_FALSE(r.failed) << r.error;
        // The shape is compared apart from the values because doublesOf returns a flat vector, in
        // which a 2 x 3 and a 3 x 2 result with the same numbers would look alike.
        ASSERT_EQ(mxGetM(r.outputs[0].get()), static_cast<size_t>(c.outputs[0].rows));
        ASSERT_EQ(mxGetN(r.outputs[0].get()), static_cast<size_t>(c.outputs[0].cols));
        EXPECT_TRUE(mxIsDouble(r.outputs[0].get()) && !mxIsComplex(r.outputs[0].get()));
        EXPECT_TRUE(sameDoubles(embedded::doublesOf(r.outputs[0].get()), c.outputs[0].values));
    }
}

// The fixture holds nothing itself. It lets one table of rejected calls drive both tests below, so
// a row added to the table is run once per raise mode.
class DravelErrors : public ::testing::TestWithParam<RejectedCall> {};

TEST_P(DravelErrors, RaisesTheFirstFailureAndCreatesNothing) {
    expectRejected("dravel", validCall(), 1, GetParam(), embedded::RaiseMode::Throw);
}

TEST_P(DravelErrors, GivesTheSameTextWhenTheHostLongJumps) {
    expectRejected("dravel", validCall(), 1, GetParam(), embedded::RaiseMode::LongJump);
}

// A row holds a name, an edit applied to the nine valid inputs and to nlhs, and the exact error
// text. Positions given to replaceInput count from 0 while the messages count from 1, so replacing
// input 7 must complain about argument number 8. Rows with two mistakes pin the order of the
// checks: the expected text names the one that has to be found first.
INSTANTIATE_TEST_SUITE_P(
    Table, DravelErrors,
    ::testing::Values(
        RejectedCall{"EightInputs", [](auto& in, int&) { in.pop_back(); }, "9 input arguments required.\n"},
        RejectedCall{"TenInputs", [](auto& in, int&) { in.push_back(makeScalar(1)); },
                  "9 input arguments required.\n"},
        RejectedCall{"NoOutput", [](auto&, int& nlhs) { nlhs = 0; }, "1 output arguments required.\n"},
        RejectedCall{"TwoOutputs", [](auto&, int& nlhs) { nlhs = 2; }, "1 output arguments required.\n"},
        RejectedCall{"InputsCountedBeforeOutputs",
                  [](auto& in, int& nlhs) { in.pop_back(); nlhs = 0; }, "9 input arguments required.\n"},
        RejectedCall{"MaxIterRow", replaceInput(7, [] { return makeDoubles(1, 2); }),
                  "argument number 8 should have 1 columns.\n"},
        RejectedCall{"MaxIterColumn", replaceInput(7, [] { return makeDoubles(2, 1); }),
                  "argument number 8 should have 1 rows.\n"},
        RejectedCall{"AlphaInt32", replaceInput(8, [] { return makeInt32s(1, 1); }), "argument number 9 should be double.\n"},
        // Beyond the standard checks: what the core could not read safely.
        RejectedCall{"IndexIntoAnEmptyAssignment",
                  [](auto& in, int&) {
                      // A 0 x 3 assignment has no candidates, so even index 0 lies outside it. One
                      // row of indices goes with one value, which keeps the lists consistent and
                      // leaves the index as the thing to complain about.
                      in[0] = makeDoubles(0, 3);
                      in[5] = makeInt32s(1, 3, {0, 0, 0});
                      in[6] = makeDoubles(1, 1, {1.0});
                  },
                  "argument number 6 should hold no indices.\n"},
        RejectedCall{"StandardChecksWinOverTheIndexRange",
                  [](auto& in, int&) {
                      // The valid assignment has 3 * 3 = 9 candidates, so 99 is out of range, yet
                      // the expected message is about argument 9. The type checks of the later
                      // arguments therefore have to be finished before the indices of argument 6
                      // are scanned.
                      in[5] = makeInt32s(4, 3, std::vector<std::int32_t>(12, 99));
                      in[8] = makeInt32s(1, 1);
                  },
                  "argument number 9 should be double.\n"},
        RejectedCall{"SparseMaxIter", replaceInput(7, [] { return embedded::makeSparse(1, 1, 1); }),
                  "argument number 8 should not be sparse.\n"},
        RejectedCall{"ComplexMaxIter", replaceInput(7, [] { return embedded::makeZeros(mxDOUBLE_CLASS, 1, 1, mxCOMPLEX); }),
                  "argument number 8 should not be complex.\n"},
        RejectedCall{"ComplexAlpha", replaceInput(8, [] { return embedded::makeZeros(mxDOUBLE_CLASS, 1, 1, mxCOMPLEX); }),
                  "argument number 9 should not be complex.\n"}),
    rejectedCallName);

// On failure this records the error and returns an empty vector instead of reading a missing
// output. Two failed calls would then compare equal, but the test still fails through the EXPECT
// here.
std::vector<double> resultOf(std::vector<ArrayPtr>& in) {
    const embedded::CallResult r = callMex("dravel", 1, pointersOf(in));
    EXPECT_FALSE(r.failed) << r.error;
    return r.failed ? std::vector<double>{} : embedded::doublesOf(r.outputs[0].get());
}

TEST(Dravel, LowerOrderListsAreCheckedButNeitherReadNorRangeChecked) {
    std::vector<ArrayPtr> in = validCall();
    const std::vector<double> base = resultOf(in);
    // The three indices lie outside the valid range 0 to 8 and would be rejected in the
    // third-order list. The sizes still agree, three indices with three values and below that zero
    // rows with zero rows, so an unchanged result shows that the contents play no part.
    in[1] = makeInt32s(3, 1, {-5, 1000, 2147483647});
    in[2] = makeDoubles(3, 1, {1e300, -1.0, 0.0});
    in[3] = makeInt32s(0, 2);
    in[4] = makeDoubles(0, 1);
    EXPECT_TRUE(sameDoubles(resultOf(in), base));
}

TEST(Dravel, MaxIterIsTruncatedAndOutOfRangeValuesAreSafe) {
    const std::vector<double> zeros(9, 0.0);
    const double inf = std::numeric_limits<double>::infinity();
    // These limits give no iteration: 0.7 and -0.5 truncate to 0, and the negative ones count as
    // none. Converting NaN, an infinity or -1e300 straight to an integer type is undefined in C++,
    // so they have to be sorted out while still doubles. The result is then nine zeros for the 3 x
    // 3 problem.
    for (double limit : {0.7, 0.0, -0.5, -3.0, -inf, std::nan(""), -1e300}) {
        std::vector<ArrayPtr> in = validCall();
        in[7] = makeScalar(limit);
        EXPECT_EQ(resultOf(in), zeros) << limit;
    }
    std::vector<ArrayPtr> in = validCall();
    in[7] = makeScalar(2.9);
    const std::vector<double> truncated = resultOf(in);
    in[7] = makeScalar(2.0);
    EXPECT_TRUE(sameDoubles(truncated, resultOf(in)));

    // Limits beyond the int32 range clamp to it; on a problem that settles
    // the result is then the converged one.
    const std::vector<ReferenceCase> cases = loadReferenceCases("dravel");
    // The case is picked by position, and the label check on the next line stops the test if the
    // reference cases are reordered. A problem that had not settled would depend on the limit and
    // make the comparison below meaningless.
    const ReferenceCase& settling = cases.at(2);
    ASSERT_EQ(settling.label, "square, to convergence");
    for (double huge : {inf, 1e300, 3e9}) {
        std::vector<const mxArray*> args = settling.inputPointers();
        // args holds borrowed pointers, so the array behind args[7] must stay owned by a named
        // variable until the call has returned. The smallest limit tried, 3e9, is already above
        // the int32 maximum of 2147483647.
        ArrayPtr limit = makeScalar(huge);
        args[7] = limit.get();
        const embedded::CallResult r = callMex("dravel", 1, args);
        ASSERT_FALSE(r.failed) << r.error;
        EXPECT_TRUE(sameDoubles(embedded::doublesOf(r.outputs[0].get()), settling.outputs[0].values))
            << huge;
    }
}

TEST(Dravel, KeepsNoStateBetweenCalls) {
    std::vector<ArrayPtr> in = validCall();
    const std::vector<double> first = resultOf(in);
    // A call with another alpha runs between two identical ones. A buffer or parameter left over
    // from it would change bits in the repeated result.
    std::vector<ArrayPtr> other = validCall();
    other[8] = makeScalar(0.9);
    resultOf(other);
    EXPECT_TRUE(sameDoubles(resultOf(in), first));
}

}  // namespace
