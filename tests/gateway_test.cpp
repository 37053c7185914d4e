// The argument checks called directly, with arrays of the embedded host.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "argument_checks.h"
#include "embedded_host.h"
#include "input_limits.h"
#include "mex_harness.h"

using embedded::ArrayPtr;

namespace {

// Each check runs inside raisedText, which hands back the error text it raised, and the whole text
// is compared, so an empty string stands for a check that passed. Four tables drive the
// parameterised suites, where one row is one test, and the remaining tests build their arrays in
// place. The checks take an array of raw pointers, while the ArrayPtr owners stay in the test body
// and must outlive the call. Positions are passed counting from 0 but reported counting from 1.
// Case names become part of the test names, so within a table they must be unique and hold only
// characters GoogleTest accepts.
struct CountCase {
    const char* name;
    int nrhs, expectedInputs, nlhs, expectedOutputs;
    const char* message;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of its
// type. Failures then show the case name instead of the raw bytes of the struct.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class ArgCounts : public ::testing::TestWithParam<CountCase> {};

// Comparing the whole text also proves that nothing more was raised: 3 of 4 inputs together with 0
// of 2 outputs gives the input message alone.
TEST_P(ArgCounts, RaisesTheFirstFailingCountOnly) {
    const CountCase& c = GetParam();
    EXPECT_EQ(raisedText([&] { checkArgCounts(c.nrhs, c.expectedInputs, c.nlhs, c.expectedOutputs); }),
              c.message);
}

// Counts must match exactly, so 10 inputs for 9 fail just as 8 do. An expected count of -1
// switches that test off, which lets 17 inputs pass.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgCounts,
    ::testing::Values(CountCase{"Exact", 9, 9, 1, 1, ""},
                      CountCase{"TooFewInputs", 8, 9, 1, 1, "9 input arguments required.\n"},
                      CountCase{"TooManyInputs", 10, 9, 1, 1, "9 input arguments required.\n"},
                      CountCase{"BothWrongReportsInputs", 3, 4, 0, 2, "4 input arguments required.\n"},
                      CountCase{"NoOutputWhereOneIsRequired", 9, 9, 0, 1,
                                "1 output arguments required.\n"},
                      CountCase{"ThreeOutputs", 4, 4, 3, 2, "2 output arguments required.\n"},
                      CountCase{"NoInputRequirement", 17, -1, 2, 2, ""},
                      CountCase{"NoOutputRequirement", 4, 4, 5, -1, ""},
                      CountCase{"NoRequirementsAtAll", 0, -1, 0, -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ArrayCase {
    const char* name;
    // A maker instead of a finished array, because the test calls it index + 1 times.
    std::function<ArrayPtr()> make;
    // The index counts from 0. A required size of -1 accepts any size; class code 0 asks for
    // double and 1 for int32, while the row with code 7 lets a char array through.
    int index, rows, cols, classCode;
    const char* message;
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

class CheckArrayTable : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(CheckArrayTable, ChecksRowsThenColumnsThenClass) {
    const ArrayCase& c = GetParam();
    std::vector<ArrayPtr> inputs;
    // Fills every position up to the index, so that prhs[c.index] exists. Index 4 makes five
    // arrays, and the message then speaks of argument number 5.
    for (int i = 0; i <= c.index; ++i) inputs.push_back(c.make());
    std::vector<const mxArray*> prhs = pointersOf(inputs);
    double* data = nullptr;
    const std::string raised =
        raisedText([&] { data = checkArray(prhs.data(), c.index, c.rows, c.cols, c.classCode); });
    EXPECT_EQ(raised, c.message);
    // A check that raises never returns, so data is still null then and there is no pointer to
    // compare.
    if (raised.empty()) {
        EXPECT_EQ(data, mxGetPr(prhs[c.index]));  // the array's own storage, not a copy
    }
}

ArrayPtr doubles(int rows, int cols) { return embedded::makeDoubles(rows, cols); }
ArrayPtr ofClass(mxClassID id, int rows, int cols) { return embedded::makeZeros(id, rows, cols); }

// Rows with several faults fix the order of the checks: a 3 by 2 int32 array tested for 2 by 3
// double reports its rows, and with 3 rows required it reports its columns. Only -1 is a wildcard;
// -2 is compared like any other number, so even an empty array fails it.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckArrayTable,
    ::testing::Values(
        ArrayCase{"Passes", [] { return doubles(3, 2); }, 0, 3, 2, 0, ""},
        ArrayCase{"WrongEverythingReportsRows", [] { return ofClass(mxINT32_CLASS, 3, 2); }, 0, 2, 3, 0,
                  "argument number 1 should have 2 rows.\n"},
        ArrayCase{"WrongColumnsAndClassReportsColumns", [] { return ofClass(mxINT32_CLASS, 3, 2); }, 0, 3,
                  3, 0, "argument number 1 should have 3 columns.\n"},
        ArrayCase{"ArgumentNumberIsOneBased", [] { return doubles(1, 2); }, 4, 1, 1, 0,
                  "argument number 5 should have 1 columns.\n"},
        ArrayCase{"Int32IsNotDouble", [] { return ofClass(mxINT32_CLASS, 1, 1); }, 0, 1, 1, 0,
                  "argument number 1 should be double.\n"},
        ArrayCase{"LogicalIsNotDouble", [] { return ofClass(mxLOGICAL_CLASS, 1, 1); }, 1, 1, 1, 0,
                  "argument number 2 should be double.\n"},
        ArrayCase{"CharIsNotDouble", [] { return embedded::makeText("a"); }, 2, 1, 1, 0,
                  "argument number 3 should be double.\n"},
        ArrayCase{"SingleIsNotDouble", [] { return ofClass(mxSINGLE_CLASS, 1, 1); }, 0, -1, -1, 0,
                  "argument number 1 should be double.\n"},
        ArrayCase{"DoubleIsNotInteger", [] { return doubles(4, 3); }, 5, -1, 3, 1,
                  "argument number 6 should be integer.\n"},
        ArrayCase{"Uint32IsNotInteger", [] { return ofClass(mxUINT32_CLASS, 4, 3); }, 0, 4, 3, 1,
                  "argument number 1 should be integer.\n"},
        ArrayCase{"Int32IsInteger", [] { return ofClass(mxINT32_CLASS, 0, 3); }, 0, 0, 3, 1, ""},
        ArrayCase{"OtherClassCodeTestsNothing", [] { return embedded::makeText("abc"); }, 0, 1, 3, 7, ""},
        ArrayCase{"AnySizeAcceptsEmpty", [] { return doubles(0, 0); }, 0, -1, -1, 0, ""},
        ArrayCase{"OneRowRejectsEmpty", [] { return doubles(0, 0); }, 0, 1, -1, 0,
                  "argument number 1 should have 1 rows.\n"},
        ArrayCase{"NegativeRequirementIsNeverMet", [] { return doubles(0, 0); }, 0, -1, -2, 0,
                  "argument number 1 should have -2 columns.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A complex double passes the class test, as MATLAB's own test does, and is
// rejected by the limit check that every entry point runs after its checks.
TEST(InputLimits, ComplexArgumentsPassTheDoubleTestAndAreRejectedAfterIt) {
    ArrayPtr real = embedded::makeDoubles(2, 2);
    ArrayPtr z = embedded::makeZeros(mxDOUBLE_CLASS, 2, 2, mxCOMPLEX);
    const mxArray* prhs[] = {real.get(), z.get()};
    EXPECT_EQ(raisedText([&] { checkArray(prhs, 1, 2, 2, kClassDouble); }), "");
    // Only the listed positions are examined: with {0} the complex array at position 1 goes
    // unnoticed, with {0, 1} it is reported as argument 2.
    EXPECT_EQ(raisedText([&] { checkNotComplex(prhs, {0}); }), "");
    EXPECT_EQ(raisedText([&] { checkNotComplex(prhs, {0, 1}); }),
              "argument number 2 should not be complex.\n");
}

struct HugeCase {
    const char* name;
    // Kept as std::size_t so that a value such as 4294967297 reaches the host whole; in 32 bits it
    // would already be 1.
    std::size_t rows, cols;
    const char* reporting;  // what the reporting variants raise
    const char* limit;      // what the element limit raises
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class SizesBeyond32Bits : public ::testing::TestWithParam<HugeCase> {};

// Every dimension is compared in the host's size type: a narrowed 2^32 + 3
// would read as 3, and an empty array may claim any size.
TEST_P(SizesBeyond32Bits, AreRejectedWhateverTheOtherDimension) {
    const HugeCase& c = GetParam();
    // Sizes such as 3000000000 by 3000000000 could not be held in memory, so these tests may look
    // at the dimensions but never at the elements.
    ArrayPtr a = embedded::makeUnbacked(mxDOUBLE_CLASS, c.rows, c.cols);
    const mxArray* prhs[] = {a.get()};
    std::int32_t rows = 0, cols = 0;
    EXPECT_EQ(raisedText([&] { getArraySize(prhs, 0, &rows, &cols, kClassDouble); }), c.reporting);
    EXPECT_EQ(raisedText([&] { checkElementLimit(prhs, 0); }), c.limit);
    // getArrayRows stores only the row count, so only that has to fit in 32 bits. With 0 rows and
    // 4294967299 columns it raises nothing, although getArraySize does.
    const std::string rowsReport = c.rows > 2147483647u ? c.reporting : "";
    EXPECT_EQ(raisedText([&] { getArrayRows(prhs, 0, &rows, kAnySize, kClassDouble); }), rowsReport);
    // Once the rows fit, the expected text is either empty or about the columns, so getArrayCols
    // must raise the same text as getArraySize.
    if (c.rows <= 2147483647u) {
        EXPECT_EQ(raisedText([&] { getArrayCols(prhs, 0, kAnySize, &cols, kClassDouble); }), c.reporting);
    }
}

// The last row separates the two limits: 2 and 1073741824 both fit, but their product 2147483648
// is one past the largest int32, so only checkElementLimit raises. In the empty cases the product
// is 0 and the dimension alone causes the rejection.
INSTANTIATE_TEST_SUITE_P(
    Table, SizesBeyond32Bits,
    ::testing::Values(
        HugeCase{"EmptyWithColumnsPast2To32", 0, 4294967299u, "argument number 1 should have at most 2147483647 columns.\n",
                 "argument number 1 should have at most 2147483647 columns.\n"},
        HugeCase{"EmptyWithRowsPast2To32", 4294967297u, 0, "argument number 1 should have at most 2147483647 rows.\n",
                 "argument number 1 should have at most 2147483647 rows.\n"},
        HugeCase{"OneColumnPastTheLimit", 0, 2147483648u, "argument number 1 should have at most 2147483647 columns.\n",
                 "argument number 1 should have at most 2147483647 columns.\n"},
        HugeCase{"BothHugeReportsRows", 3000000000u, 3000000000u,
                 "argument number 1 should have at most 2147483647 rows.\n",
                 "argument number 1 should have at most 2147483647 rows.\n"},
        HugeCase{"AtTheLimitPassesTheDimensions", 1, 2147483647u, "", ""},
        HugeCase{"ProductPastTheLimit", 2, 1073741824u, "", "argument number 1 should have at most 2147483647 elements.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// 2^32 times 2^32 is 2^64, which would wrap to 0 in a 64-bit size and slip under a limit.
// Saturating gives the largest size instead, while a count that really is 0 must stay 0.
TEST(InputLimits, AnElementCountThatWouldWrapAroundSaturates) {
    ArrayPtr a = embedded::makeUnbacked(mxDOUBLE_CLASS, 4294967296u, 4294967296u);
    EXPECT_EQ(mexapi::elementsOf(a.get()), static_cast<std::size_t>(-1));
    ArrayPtr b = embedded::makeUnbacked(mxDOUBLE_CLASS, 4294967296u, 0);
    EXPECT_EQ(mexapi::elementsOf(b.get()), 0u);
}

// The array breaks both rules, being int32 with 2^32 + 3 columns, so the text shows which check
// comes first.
TEST(ReportingVariants, ClassIsCheckedBeforeTheSizeLimit) {
    ArrayPtr a = embedded::makeUnbacked(mxINT32_CLASS, 0, 4294967299u);
    const mxArray* prhs[] = {a.get()};
    std::int32_t rows = 0, cols = 0;
    EXPECT_EQ(raisedText([&] { getArraySize(prhs, 0, &rows, &cols, kClassDouble); }),
              "argument number 1 should be double.\n");
}

TEST(ReportingVariants, StoreTheDimensionBeforeAnyCheck) {
    ArrayPtr a = embedded::makeDoubles(4, 3);
    const mxArray* prhs[] = {a.get()};
    // No array has a dimension of -7, so a changed value proves that the call stored something.
    std::int32_t rows = -7, cols = -7;

    // The call asks for 2 columns, finds 3 and raises, yet rows already holds 4. Callers must not
    // take an unchanged variable as the sign of a failed check.
    EXPECT_EQ(raisedText([&] { getArrayRows(prhs, 0, &rows, 2, kClassDouble); }),
              "argument number 1 should have 2 columns.\n");
    EXPECT_EQ(rows, 4);

    // Here the required row count comes before the output pointer, the reverse of getArrayRows.
    EXPECT_EQ(raisedText([&] { getArrayCols(prhs, 0, 5, &cols, kClassDouble); }),
              "argument number 1 should have 5 rows.\n");
    EXPECT_EQ(cols, 3);

    // Reset, because both variables already hold the right values from the calls above.
    rows = cols = -7;
    EXPECT_EQ(raisedText([&] { getArraySize(prhs, 0, &rows, &cols, kClassInt32); }),
              "argument number 1 should be integer.\n");
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 3);
}

TEST(ReportingVariants, ReturnTheDataAndLeaveTheReportedDimensionUnchecked) {
    ArrayPtr empty = embedded::makeInt32s(0, 1);
    ArrayPtr wide = embedded::makeDoubles(2, 9);
    const mxArray* prhs[] = {empty.get(), wide.get()};
    std::int32_t rows = -1, cols = -1;
    EXPECT_EQ(getArrayRows(prhs, 0, &rows, 1, kClassInt32), mxGetPr(prhs[0]));
    EXPECT_EQ(rows, 0);  // an empty list reports 0, the next argument's required rows
    EXPECT_EQ(getArrayCols(prhs, 1, 2, &cols, kClassDouble), mxGetPr(prhs[1]));
    EXPECT_EQ(cols, 9);
    rows = cols = -1;
    // Class code 3 is neither double nor int32, and the double array passes with it.
    EXPECT_EQ(getArraySize(prhs, 1, &rows, &cols, 3), mxGetPr(prhs[1]));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 9);
}

TEST(InputLimits, SparseArgumentsAreRejectedByNumber) {
    ArrayPtr full = embedded::makeDoubles(3, 3);
    ArrayPtr sparse = embedded::makeSparse(3, 3, 1);
    const mxArray* prhs[] = {full.get(), sparse.get()};
    EXPECT_EQ(raisedText([&] { checkNotSparse(prhs, {0}); }), "");
    // As with complex arguments, the position 1 in the list is reported as argument 2.
    EXPECT_EQ(raisedText([&] { checkNotSparse(prhs, {0, 1}); }),
              "argument number 2 should not be sparse.\n");
}

struct RangeCase {
    const char* name;
    std::vector<std::int32_t> values;
    // Exclusive upper bound: a limit of 9 allows 0 to 8.
    std::int32_t limit;
    const char* message;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class IndexRange : public ::testing::TestWithParam<RangeCase> {};

// The position passed is 5, hence argument number 6 in the messages.
TEST_P(IndexRange, AcceptsExactlyZeroToLimitMinusOne) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(raisedText([&] { checkIndexRange(5, c.values.data(), c.values.size(), c.limit); }),
              c.message);
}

// An empty list passes even with limit 0, since it holds nothing out of range. A single 0 with
// that limit fails, and gets its own wording because a range from 0 to -1 would make no sense.
INSTANTIATE_TEST_SUITE_P(
    Table, IndexRange,
    ::testing::Values(
        RangeCase{"Inside", {0, 8, 3}, 9, ""},
        RangeCase{"NoValues", {}, 0, ""},
        RangeCase{"AtLimit", {0, 9}, 9, "argument number 6 should hold indices from 0 to 8.\n"},
        RangeCase{"Negative", {-1}, 9, "argument number 6 should hold indices from 0 to 8.\n"},
        RangeCase{"Lowest", {std::numeric_limits<std::int32_t>::min()}, 4,
                  "argument number 6 should hold indices from 0 to 3.\n"},
        RangeCase{"NothingToIndex", {0}, 0, "argument number 6 should hold no indices.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// In C++ a plain cast of NaN, or of a double whose truncated value does not fit, is undefined, so
// such inputs need a result of their own: NaN gives 0 and the rest the nearest int32.
TEST(TruncateToInt32, TruncatesTowardZeroAndClampsWithoutUndefinedBehaviour) {
    const double inf = std::numeric_limits<double>::infinity();
    // 2147483647.5 and -2147483648.9 lie just outside the int32 range but truncate to its two
    // ends. The lowest value is written as -2147483647 - 1 to stay within int literals.
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {{2.9, 2},          {-0.5, 0},          {-1.5, -1},
                 {0.7, 0},          {1e300, 2147483647}, {-1e300, -2147483647 - 1},
                 {inf, 2147483647}, {-inf, -2147483647 - 1}, {std::nan(""), 0},
                 {2147483647.5, 2147483647}, {-2147483648.9, -2147483647 - 1},
                 {2147483646.99, 2147483646}};
    // All rows share one test, so the input is streamed to tell which of them failed.
    for (const auto& c : cases) EXPECT_EQ(truncateToInt32(c.value), c.expected) << c.value;
}

}  // namespace
