// The seven argument checks that dravel and sunmere share (the assignment and
// the three affinity lists), and what both reject beyond them: one table, run
// for both functions and for both ways the host may leave a call.
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "mex_harness.h"

using embedded::ArrayPtr;
using embedded::makeDoubles;
using embedded::makeInt32s;
using embedded::makeScalar;

namespace {

// One of the two functions under test. The number of outputs doubles as the mark that tells them
// apart in the last test of this file.
struct Matcher {
    const char* function;
    int nlhs;
    std::vector<double> controls;  // the 1 x 1 doubles after the seventh input
};

// GoogleTest finds this overload by the type's namespace and prints the function's name for a
// failing parameter instead of its raw bytes.
void PrintTo(const Matcher& matcher, std::ostream* os) { *os << matcher.function; }

// After the seven shared inputs dravel takes two controls and sunmere three, so the calls have
// nine and ten inputs.
const Matcher kMatchers[] = {{"dravel", 1, {50, 0.5}}, {"sunmere", 2, {0, 1, 2}}};

// Builds new arrays on each call, because a case replaces some of them. The table below relies on
// the sizes: X is 3 x 3, and the three lists have 2, 1 and 4 rows with 1, 2 and 3 index columns.
std::vector<ArrayPtr> validCall(const Matcher& matcher) { return affinityListCall(matcher.controls); }

ArrayPtr complexDoubles(int rows, int cols) {
    return embedded::makeZeros(mxDOUBLE_CLASS, rows, cols, mxCOMPLEX);
}

// Lets a case claim sizes that could hardly be allocated: 70000 x 70000 doubles would take about
// 39 GB. The odd sizes are chosen to look harmless when cut to 32 bits, as 4294967299 = 2^32 + 3
// would become 3.
ArrayPtr unbacked(mxClassID id, std::size_t rows, std::size_t cols) {
    return embedded::makeUnbacked(id, rows, cols);
}

// A row holds the case's name, the change made to a valid call and the message expected. Positions
// in the change count from 0 and those in the message from 1, so replaceInput(5, ...) goes with
// argument number 6. With nine candidates the valid indices are 0 to 8.
const RejectedCall kAffinityListRows[] = {
    {"XNotDouble", replaceInput(0, [] { return makeInt32s(3, 3); }), "argument number 1 should be double.\n"},
    {"Idx1Double", replaceInput(1, [] { return makeDoubles(2, 1); }), "argument number 2 should be integer.\n"},
    {"Idx1TwoColumns", replaceInput(1, [] { return makeInt32s(2, 2); }),
     "argument number 2 should have 1 columns.\n"},
    {"Idx1EmptyWithoutColumns", replaceInput(1, [] { return makeInt32s(0, 0); }),
     "argument number 2 should have 1 columns.\n"},
    {"Val1WrongRows", replaceInput(2, [] { return makeDoubles(3, 1); }), "argument number 3 should have 2 rows.\n"},
    {"Val1Int32", replaceInput(2, [] { return makeInt32s(2, 1); }), "argument number 3 should be double.\n"},
    {"Idx2Double", replaceInput(3, [] { return makeDoubles(1, 2); }), "argument number 4 should be integer.\n"},
    {"Idx2EmptyWithoutColumns", replaceInput(3, [] { return makeInt32s(0, 0); }),
     "argument number 4 should have 2 columns.\n"},
    {"Val2OneRowMore", replaceInput(4, [] { return makeDoubles(2, 1); }), "argument number 5 should have 1 rows.\n"},
    {"Idx3TwoColumns", replaceInput(5, [] { return makeInt32s(4, 2); }), "argument number 6 should have 3 columns.\n"},
    {"Idx3EmptyWithoutColumns", replaceInput(5, [] { return makeInt32s(0, 0); }),
     "argument number 6 should have 3 columns.\n"},
    {"Val3AsRow", replaceInput(6, [] { return makeDoubles(1, 4); }), "argument number 7 should have 4 rows.\n"},
    {"Val3Int32", replaceInput(6, [] { return makeInt32s(4, 1); }), "argument number 7 should be double.\n"},
    {"FirstFailureWins",
     [](auto& in, int&) {
         // The later argument is spoiled as well, so the case fails if the checks do not go
         // through the arguments in order.
         in[6] = makeInt32s(4, 1);
         in[2] = makeDoubles(1, 1);
     },
     "argument number 3 should have 2 rows.\n"},
    // Beyond the standard checks: what the cores could not read safely.
    {"Idx3PastTheCandidates",
     replaceInput(5, [] { return makeInt32s(4, 3, {0, 8, 1, 2, 8, 0, 3, 6, 7, 2, 9, 6}); }),
     "argument number 6 should hold indices from 0 to 8.\n"},
    {"Idx3Negative", replaceInput(5, [] { return makeInt32s(4, 3, {0, 8, 1, 2, -1, 0, 3, 6, 7, 2, 5, 6}); }),
     "argument number 6 should hold indices from 0 to 8.\n"},
    {"Idx3Int32Max",
     replaceInput(5, [] { return makeInt32s(4, 3, {0, 8, 1, 2, 8, 0, 3, 6, 7, 2, 5, 2147483647}); }),
     "argument number 6 should hold indices from 0 to 8.\n"},
    {"StandardChecksWinOverTheIndexRange",
     [](auto& in, int&) {
         // All twelve indices are out of range, yet the column count of the next argument is
         // reported: the values are looked at only after the class and size checks of the whole
         // call.
         in[5] = makeInt32s(4, 3, std::vector<std::int32_t>(12, 99));
         in[6] = makeDoubles(4, 2);
     },
     "argument number 7 should have 1 columns.\n"},
    {"SparseX", replaceInput(0, [] { return embedded::makeSparse(3, 3, 1); }),
     "argument number 1 should not be sparse.\n"},
    {"SparseAffinities", replaceInput(6, [] { return embedded::makeSparse(4, 1, 1); }),
     "argument number 7 should not be sparse.\n"},
    {"ComplexX", replaceInput(0, [] { return complexDoubles(3, 3); }), "argument number 1 should not be complex.\n"},
    {"ComplexVal1", replaceInput(2, [] { return complexDoubles(2, 1); }),
     "argument number 3 should not be complex.\n"},
    {"ComplexVal3", replaceInput(6, [] { return complexDoubles(4, 1); }),
     "argument number 7 should not be complex.\n"},
    {"ComplexIdx3", replaceInput(5, [] { return embedded::makeZeros(mxINT32_CLASS, 4, 3, mxCOMPLEX); }),
     "argument number 6 should not be complex.\n"},
    {"StandardChecksWinOverComplex",
     [](auto& in, int&) {
         // The complex X comes first in the argument order, but complexity is tested only after
         // the class checks of all seven arguments.
         in[0] = complexDoubles(3, 3);
         in[6] = makeInt32s(4, 1);
     },
     "argument number 7 should be double.\n"},
    {"SparseReportedBeforeComplex",
     [](auto& in, int&) {
         // Both arrays are double and differ only in storage. Argument 7 is named ahead of
         // argument 1, so the sparse test runs over all arguments before the complex one starts.
         in[0] = complexDoubles(3, 3);
         in[6] = embedded::makeSparse(4, 1, 1);
     },
     "argument number 7 should not be sparse.\n"},
    // Sizes beyond 32 bits: compared before any narrowing, whatever the other
    // dimension, so that an empty array cannot pass for a small one.
    {"EmptyXWithColumnsBeyond32Bits", replaceInput(0, [] { return unbacked(mxDOUBLE_CLASS, 0, 4294967299u); }),
     "argument number 1 should have at most 2147483647 columns.\n"},
    {"EmptyXWithRowsBeyond32Bits", replaceInput(0, [] { return unbacked(mxDOUBLE_CLASS, 4294967297u, 0); }),
     "argument number 1 should have at most 2147483647 rows.\n"},
    {"EmptyXWithThreeBillionColumns", replaceInput(0, [] { return unbacked(mxDOUBLE_CLASS, 0, 3000000000u); }),
     "argument number 1 should have at most 2147483647 columns.\n"},
    {"EmptyXOneColumnTooMany", replaceInput(0, [] { return unbacked(mxDOUBLE_CLASS, 0, 2147483648u); }),
     "argument number 1 should have at most 2147483647 columns.\n"},
    {"ClassCheckedBeforeTheSizeLimit", replaceInput(0, [] { return unbacked(mxINT32_CLASS, 0, 4294967299u); }),
     "argument number 1 should be double.\n"},
    {"MoreCandidatesThanAnInt32Holds", replaceInput(0, [] { return unbacked(mxDOUBLE_CLASS, 70000, 70000); }),
     "argument number 1 should have at most 2147483647 elements.\n"},
    {"ListRowsBeyond32BitsNeverPassForFew",
     [](auto& in, int&) {
         // 2^32 + 4 rows would narrow to the 4 rows of the values column.
         in[5] = unbacked(mxINT32_CLASS, 4294967300u, 3);
     },
     "argument number 6 should have at most 2147483647 rows.\n"},
};

using Case = std::tuple<Matcher, RejectedCall, embedded::RaiseMode>;

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    // GoogleTest wants unique test names of letters, digits and underscores, and the raise mode is
    // needed to keep the two runs of a row apart, as in dravel_XNotDouble_Throw and
    // dravel_XNotDouble_LongJump.
    const bool throws = std::get<2>(info.param) == embedded::RaiseMode::Throw;
    return std::string(std::get<0>(info.param).function) + "_" + std::get<1>(info.param).name +
           (throws ? "_Throw" : "_LongJump");
}

class AffinityListChecks : public ::testing::TestWithParam<Case> {};

TEST_P(AffinityListChecks, RaiseTheFirstFailureAndCreateNothing) {
    const auto& [matcher, call, mode] = GetParam();
    expectRejected(matcher.function, validCall(matcher), matcher.nlhs, call, mode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AffinityListChecks,
    ::testing::Combine(::testing::ValuesIn(kMatchers), ::testing::ValuesIn(kAffinityListRows),
                       ::testing::Values(embedded::RaiseMode::Throw, embedded::RaiseMode::LongJump)),
    caseName);

// An assignment with no candidates ends the call at once with empty outputs
// of its shape, whatever the lists' widths hold and however large the limits.
TEST(AffinityListChecks, NoCandidatesReturnAtOnceWithTheEmptyResult) {
    for (const Matcher& matcher : kMatchers) {
        // The last shape has the largest column count that is still accepted, so it must pass the
        // size limit and still return without work.
        for (const auto& shape : {std::pair<int, int>{0, 0}, {4, 0}, {0, 2147483647}}) {
            SCOPED_TRACE(std::string(matcher.function) + " " + std::to_string(shape.first) + " x " +
                         std::to_string(shape.second));
            std::vector<ArrayPtr> in = validCall(matcher);
            in[0] = unbacked(mxDOUBLE_CLASS, shape.first, shape.second);
            // The lists are emptied but keep their widths of 1, 2 and 3 columns, since a 0 x 0
            // list is rejected.
            in[1] = makeInt32s(0, 1);
            in[2] = makeDoubles(0, 1);
            in[3] = makeInt32s(0, 2);
            in[4] = makeDoubles(0, 1);
            in[5] = makeInt32s(0, 3);
            in[6] = makeDoubles(0, 1);
            // Only dravel has one output, and its input 7 is the iteration limit. 1e300 lies far
            // beyond 32 bits, and must neither be rejected nor keep the call busy.
            if (matcher.nlhs == 1) in[7] = makeScalar(1e300);
            const embedded::CallResult r = callMex(matcher.function, matcher.nlhs, pointersOf(in));
            // Stops here on an error, as the outputs read below exist only after a successful
            // call.
            ASSERT_FALSE(r.failed) << r.error;
            EXPECT_EQ(mxGetM(r.outputs[0].get()), static_cast<std::size_t>(shape.first));
            EXPECT_EQ(mxGetN(r.outputs[0].get()), static_cast<std::size_t>(shape.second));
            if (matcher.nlhs == 2) {
                // The second output of sunmere is still a single number, 0, and not an empty
                // array.
                EXPECT_EQ(embedded::doublesOf(r.outputs[1].get()), std::vector<double>{0.0});
            }
        }
    }
}

}  // namespace
