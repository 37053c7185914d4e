// The argument checks called directly, with arrays of the embedded host.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "argument_checks.h"
#include "argument_rules.h"
#include "embedded_host.h"
#include "function_signatures.h"
#include "mex_harness.h"

using embedded::ArrayPtr;

namespace {

using arguments::fixed;
using arguments::Rule;
using arguments::Signature;
using arguments::Check;

constexpr std::int64_t kMax = arguments::kMaxCount;

// A signature over `rules` that requires exactly `inputs` inputs and takes
// any number of outputs.
Signature signatureOf(const std::vector<Rule>& rules, int inputs) {
    // The initializer fills the input count, whether more inputs are allowed, the output count,
    // the argument whose emptiness ends the checks, and the rules; -1 switches off a requirement.
    // Only a pointer to the rules is kept, so the vector must outlive the signature. A temporary
    // passed inside one expression lives just long enough.
    return {inputs, false, -1, -1, rules.data(), rules.size()};
}

// A list of arrays (ArrayPtr cannot be copied out of an initializer list).
template <typename... Arrays>
std::vector<ArrayPtr> arrays(Arrays... made) {
    std::vector<ArrayPtr> list;
    (list.push_back(std::move(made)), ...);
    // The fold over the comma operator runs from left to right, so the list keeps the order of the
    // arguments. Each array is moved, because ArrayPtr has a single owner.
    return list;
}

// Runs checkCall on the inputs and returns the text of the error it raised, or an empty string if
// it raised none, which is how the tables below write a passing case. The input count is taken
// from the list, so a test changes it by passing more or fewer arrays.
std::string raisedBy(const Signature& signature, int nlhs, const std::vector<ArrayPtr>& inputs,
                     bool indicesReadByCore = false) {
    std::vector<const mxArray*> prhs = pointersOf(inputs);
    return raisedText([&] {
        checkCall(signature, nlhs, static_cast<std::int32_t>(prhs.size()), prhs.data(), indicesReadByCore);
    });
}

// A signature's counts next to those of a call. An expectedOutputs of -1 asks for no particular
// number, and atLeast loosens the input count only.
struct CountCase {
    const char* name;
    int nrhs, expectedInputs;
    bool atLeast;
    int nlhs, expectedOutputs;
    const char* message;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class ArgCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(ArgCounts, RaisesTheFirstFailingCountOnly) {
    const CountCase& c = GetParam();
    // There are no rules, so whatever is raised comes from the counts alone.
    const Signature signature{c.expectedInputs, c.atLeast, c.expectedOutputs, -1, nullptr, 0};
    std::vector<ArrayPtr> inputs;
    for (int k = 0; k < c.nrhs; ++k) inputs.push_back(embedded::makeDoubles(1, 1));
    EXPECT_EQ(raisedBy(signature, c.nlhs, inputs), c.message);
}

// BothWrongReportsInputs misses both counts, with 3 inputs for 4 and no output for 2, and must
// name the inputs: they are counted first. ThreeOutputs shows that the output count has to match
// exactly and is not an upper bound.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgCounts,
    ::testing::Values(CountCase{"Exact", 9, 9, false, 1, 1, ""},
                      CountCase{"TooFewInputs", 8, 9, false, 1, 1, "9 input arguments required.\n"},
                      CountCase{"TooManyInputs", 10, 9, false, 1, 1, "9 input arguments required.\n"},
                      CountCase{"BothWrongReportsInputs", 3, 4, false, 0, 2, "4 input arguments required.\n"},
                      CountCase{"NoOutputWhereOneIsRequired", 9, 9, false, 0, 1,
                                "1 output arguments required.\n"},
                      CountCase{"ThreeOutputs", 4, 4, false, 3, 2, "2 output arguments required.\n"},
                      CountCase{"AtLeastTakesMore", 17, 3, true, 2, 2, ""},
                      CountCase{"AtLeastRefusesFewer", 2, 3, true, 1, -1, "3 input arguments required.\n"},
                      CountCase{"NoOutputRequirement", 4, 4, false, 5, -1, ""},
                      CountCase{"NoRequirementsAtAll", 0, 0, true, 0, -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The array is described by a function that makes it, since GoogleTest copies its parameters and
// an ArrayPtr cannot be copied. The index counts from 0, while the message counts from 1.
struct ArrayCase {
    const char* name;
    std::function<ArrayPtr()> make;
    int index;
    std::vector<Rule> rules;
    const char* message;
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }

class RuleTable : public ::testing::TestWithParam<ArrayCase> {};

// Each case makes index + 1 copies of one array and runs its rules on them.
TEST_P(RuleTable, RaisesTheFirstRuleThatFails) {
    const ArrayCase& c = GetParam();
    std::vector<ArrayPtr> inputs;
    // The list has to reach up to the argument that the rules name, and its length has to match
    // the signature's input count, or the count check would fail before a rule is run.
    for (int i = 0; i <= c.index; ++i) inputs.push_back(c.make());
    EXPECT_EQ(raisedBy(signatureOf(c.rules, c.index + 1), 1, inputs), c.message);
}

ArrayPtr doubles(int rows, int cols) { return embedded::makeDoubles(rows, cols); }
ArrayPtr ofClass(mxClassID id, int rows, int cols) { return embedded::makeZeros(id, rows, cols); }

// Rows, then columns, then class, as every function checks a matrix argument.
std::vector<Rule> matrixRules(int index, std::int64_t rows, std::int64_t cols, Check cls) {
    // Converted explicitly because a braced initializer does not accept an int variable for a
    // narrower field.
    const auto a = static_cast<std::int8_t>(index);
    return {{Check::Rows, a, fixed(rows)}, {Check::Cols, a, fixed(cols)}, {cls, a}};
}

// Several rows break more than one rule at once to pin down the order. A 3 x 2 int32 array checked
// for 2 rows, 3 columns and double fails all three and reports the rows. With the rows right, the
// columns are reported. ComplexIsRejected holds two complex arrays but tests only the first for
// it, so argument number 1 is named.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleTable,
    ::testing::Values(
        ArrayCase{"Passes", [] { return doubles(3, 2); }, 0, matrixRules(0, 3, 2, Check::Double), ""},
        ArrayCase{"WrongEverythingReportsRows", [] { return ofClass(mxINT32_CLASS, 3, 2); }, 0,
                  matrixRules(0, 2, 3, Check::Double), "argument number 1 should have 2 rows.\n"},
        ArrayCase{"WrongColumnsAndClassReportsColumns", [] { return ofClass(mxINT32_CLASS, 3, 2); }, 0,
                  matrixRules(0, 3, 3, Check::Double), "argument number 1 should have 3 columns.\n"},
        ArrayCase{"ArgumentNumberIsOneBased", [] { return doubles(1, 2); }, 4, matrixRules(4, 1, 1, Check::Double),
                  "argument number 5 should have 1 columns.\n"},
        ArrayCase{"Int32IsNotDouble", [] { return ofClass(mxINT32_CLASS, 1, 1); }, 0,
                  matrixRules(0, 1, 1, Check::Double), "argument number 1 should be double.\n"},
        ArrayCase{"LogicalIsNotDouble", [] { return ofClass(mxLOGICAL_CLASS, 1, 1); }, 1,
                  matrixRules(1, 1, 1, Check::Double), "argument number 2 should be double.\n"},
        ArrayCase{"CharIsNotDouble", [] { return embedded::makeText("a"); }, 2, matrixRules(2, 1, 1, Check::Double),
                  "argument number 3 should be double.\n"},
        ArrayCase{"SingleIsNotDouble", [] { return ofClass(mxSINGLE_CLASS, 1, 1); }, 0, {{Check::Double, 0}},
                  "argument number 1 should be double.\n"},
        ArrayCase{"DoubleIsNotInteger", [] { return doubles(4, 3); }, 5, {{Check::Cols, 5, fixed(3)}, {Check::Int32, 5}},
                  "argument number 6 should be integer.\n"},
        ArrayCase{"Uint32IsNotInteger", [] { return ofClass(mxUINT32_CLASS, 4, 3); }, 0,
                  matrixRules(0, 4, 3, Check::Int32), "argument number 1 should be integer.\n"},
        ArrayCase{"Int32IsInteger", [] { return ofClass(mxINT32_CLASS, 0, 3); }, 0, matrixRules(0, 0, 3, Check::Int32),
                  ""},
        ArrayCase{"NoRulesTestNothing", [] { return embedded::makeText("abc"); }, 0, {}, ""},
        ArrayCase{"OneRowRejectsEmpty", [] { return doubles(0, 0); }, 0, {{Check::Rows, 0, fixed(1)}},
                  "argument number 1 should have 1 rows.\n"},
        ArrayCase{"NegativeRequirementIsNeverMet", [] { return doubles(0, 0); }, 0, {{Check::Cols, 0, fixed(-2)}},
                  "argument number 1 should have -2 columns.\n"},
        // The rows of one argument required of the next: an empty list asks for none.
        ArrayCase{"RowsOfAnEarlierArgument", [] { return ofClass(mxINT32_CLASS, 0, 1); }, 1,
                  {{Check::Rows, 1, arguments::rowsOf(0)}}, ""},
        ArrayCase{"AtLeastColumns", [] { return ofClass(mxINT32_CLASS, 2, 2); }, 0, {{Check::ColsAtLeast, 0, fixed(3)}},
                  "argument number 1 should have at least 3 columns.\n"},
        ArrayCase{"AtLeastElementsOfAnother", [] { return doubles(2, 2); }, 1,
                  {{Check::ElementsAtLeast, 1, arguments::elementsOf(0)}}, ""},
        ArrayCase{"FewerElementsThanRequired", [] { return doubles(2, 2); }, 0,
                  {{Check::ElementsAtLeast, 0, fixed(5)}}, "argument number 1 should have at least 5 elements.\n"},
        ArrayCase{"AtMostColumns", [] { return doubles(2, 1291); }, 1, {{Check::ColsAtMost, 1, fixed(1290)}},
                  "argument number 2 should have at most 1290 columns.\n"},
        // A complex double passes the class test, as MATLAB's own test does,
        // and is rejected by the rule that every function runs after it.
        ArrayCase{"ComplexPassesAsDouble", [] { return embedded::makeZeros(mxDOUBLE_CLASS, 2, 2, mxCOMPLEX); }, 0,
                  {{Check::Double, 0}}, ""},
        ArrayCase{"ComplexIsRejected", [] { return embedded::makeZeros(mxDOUBLE_CLASS, 2, 2, mxCOMPLEX); }, 1,
                  {{Check::Double, 1}, {Check::NotComplex, 0}}, "argument number 1 should not be complex.\n"},
        ArrayCase{"SparseIsRejected", [] { return embedded::makeSparse(3, 3, 1); }, 1,
                  {{Check::Double, 0}, {Check::NotSparse, 1}}, "argument number 2 should not be sparse.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// One array size with two expected messages, because the same array is checked once by separate
// limits for rows and columns and once by the single element limit.
struct HugeCase {
    const char* name;
    std::size_t rows, cols;
    const char* reported;  // what the reported dimensions' limits raise
    const char* limit;     // what the element limit raises
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class SizesBeyond32Bits : public ::testing::TestWithParam<HugeCase> {};

// Every dimension is compared in the host's size type: a narrowed 2^32 + 3
// would read as 3, and an empty array may claim any size.
TEST_P(SizesBeyond32Bits, AreRejectedWhateverTheOtherDimension) {
    const HugeCase& c = GetParam();
    const std::vector<ArrayPtr> inputs = arrays(embedded::makeUnbacked(mxDOUBLE_CLASS, c.rows, c.cols));
    // The class comes first, then rows, then columns, so an array too large both ways is reported
    // for its rows.
    const std::vector<Rule> reported = {
        {Check::Double, 0}, {Check::RowsAtMost, 0, fixed(kMax)}, {Check::ColsAtMost, 0, fixed(kMax)}};
    EXPECT_EQ(raisedBy(signatureOf(reported, 1), 1, inputs), c.reported);
    // The element limit covers each dimension as well as the product. An array of 0 x 4294967299
    // has no elements at all and is still refused for its columns.
    EXPECT_EQ(raisedBy(signatureOf({{Check::ElementLimit, 0}}, 1), 1, inputs), c.limit);
}

// The last two rows sit on the boundary. 1 x 2147483647 is accepted by both signatures, while 2 x
// 1073741824 has two harmless dimensions whose product, 2147483648, is one past the limit.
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

TEST(InputLimits, AnElementCountThatWouldWrapAroundSaturates) {
    ArrayPtr a = embedded::makeUnbacked(mxDOUBLE_CLASS, 4294967296u, 4294967296u);
    // The true product is 2^64, which wraps around to 0 in a 64-bit size type and would pass for
    // an empty array. The largest value of the type is expected instead, so a limit on the count
    // still catches it.
    EXPECT_EQ(mexapi::elementsOf(a.get()), static_cast<std::size_t>(-1));
    ArrayPtr b = embedded::makeUnbacked(mxDOUBLE_CLASS, 4294967296u, 0);
    // The cap must not apply here: a zero dimension makes the count truly 0, however large the
    // other one is.
    EXPECT_EQ(mexapi::elementsOf(b.get()), 0u);
}

TEST(InputLimits, ClassIsCheckedBeforeTheSizeLimit) {
    // The array breaks both rules below, its class and its column count, so the message shows
    // which of them ran first.
    const std::vector<ArrayPtr> inputs = arrays(embedded::makeUnbacked(mxINT32_CLASS, 0, 4294967299u));
    EXPECT_EQ(raisedBy(signatureOf({{Check::Double, 0}, {Check::ColsAtMost, 0, fixed(kMax)}}, 1), 1, inputs),
              "argument number 1 should be double.\n");
}

// A column of indices and the limit they must stay below; the limit itself is already out of
// range.
struct RangeCase {
    const char* name;
    std::vector<std::int32_t> values;  // a column
    std::int32_t limit;
    const char* message;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class IndexRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(IndexRange, AcceptsExactlyZeroToLimitMinusOne) {
    const RangeCase& c = GetParam();
    std::vector<ArrayPtr> inputs;
    // The rule looks at input 5, so six equal columns are passed, and the message then says
    // argument number 6.
    for (int k = 0; k < 6; ++k)
        inputs.push_back(embedded::makeInt32s(static_cast<int>(c.values.size()), 1, c.values));
    const std::vector<Rule> rules = {{Check::IndicesBelow, 5, fixed(c.limit)}};
    EXPECT_EQ(raisedBy(signatureOf(rules, 6), 1, inputs), c.message);
    // Left to a core that checks as it reads, the rule passes whatever the values.
    EXPECT_EQ(raisedBy(signatureOf(rules, 6), 1, inputs, true), "");
}

// With a limit of 9 the values 0 and 8 pass and 9 fails. A limit of 0 leaves no valid index, so a
// single 0 is refused with its own wording instead of a range from 0 to -1, while an empty column
// passes.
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

TEST(IndexRange, OnlyTheColumnsNamedAreRead) {
    // Two rows, four columns: the fourth column's 99 lies beyond the limit.
    const std::vector<ArrayPtr> inputs = arrays(embedded::makeInt32s(2, 4, {0, 1, 2, 3, 4, 5, 99, 99}));
    // The data is stored by columns, so the columns are {0, 1}, {2, 3}, {4, 5} and {99, 99}. The 3
    // at the end of the rule limits the reading to the first three; without it, as in the next
    // check, all four are read.
    EXPECT_EQ(raisedBy(signatureOf({{Check::IndicesBelow, 0, fixed(6), 3}}, 1), 1, inputs), "");
    EXPECT_EQ(raisedBy(signatureOf({{Check::IndicesBelow, 0, fixed(6)}}, 1), 1, inputs),
              "argument number 1 should hold indices from 0 to 5.\n");
}

TEST(EmptyMeansDone, AnEmptyArgumentPassesEveryRule) {
    const std::vector<Rule> rules = {{Check::Int32, 1}};
    // The 0 after the -1 names input 0 as the argument that ends the checks when it is empty. The
    // rule asks for an int32 in input 1, which receives doubles throughout, so it would fail
    // whenever it runs.
    const Signature signature{2, false, -1, 0, rules.data(), rules.size()};
    // One zero dimension is enough to count as empty: 0 x 3 skips the rule, and 1 x 3 in the next
    // check does not.
    EXPECT_EQ(raisedBy(signature, 1, arrays(doubles(0, 3), doubles(2, 2))), "");
    EXPECT_EQ(raisedBy(signature, 1, arrays(doubles(1, 3), doubles(2, 2))), "argument number 2 should be integer.\n");
    // The counts are checked all the same.
    EXPECT_EQ(raisedBy(signature, 1, arrays(doubles(0, 3))), "2 input arguments required.\n");
}

// The error that `action` raised, with its identifier.
embedded::RaisedError raisedError(const std::function<void()>& action) {
    // Catches only the host's own error type, so any other exception still ends the test. An
    // action that raises nothing gives two empty strings.
    try {
        action();
    } catch (const embedded::RaisedError& error) {
        return error;
    }
    return {"", ""};
}

// The four functions raise their argument errors without an identifier;
// match_points gives one to the counts' errors and another to the rules'.
TEST(ErrorIdentifiers, NameTheKindOfFailure) {
    const std::vector<Rule> rules = {{Check::Int32, 1}};
    // Two inputs and one output are required and no argument ends the checks early, so each of the
    // three cases below fails at a different stage: inputs, outputs, then the rule.
    const Signature signature{2, false, 1, -1, rules.data(), rules.size()};
    const ErrorIdentifiers identifiers{"test:badCall", "test:badArgument"};
    const struct {
        int nlhs;
        std::vector<ArrayPtr> inputs;
        const char* message;
        const char* identifier;
    } cases[] = {{1, arrays(doubles(1, 1)), "2 input arguments required.\n", "test:badCall"},
                 {2, arrays(doubles(1, 1), doubles(1, 1)), "1 output arguments required.\n", "test:badCall"},
                 {1, arrays(doubles(1, 1), doubles(1, 1)), "argument number 2 should be integer.\n",
                  "test:badArgument"}};
    for (const auto& c : cases) {
        std::vector<const mxArray*> prhs = pointersOf(c.inputs);
        const auto nrhs = static_cast<std::int32_t>(prhs.size());
        // Each call is made twice, with and without identifiers. The text must be the same both
        // times; only the identifier may differ, and it is empty when none were given.
        const embedded::RaisedError with =
            raisedError([&] { checkCall(signature, c.nlhs, nrhs, prhs.data(), identifiers); });
        EXPECT_EQ(with.text, c.message);
        EXPECT_EQ(with.identifier, c.identifier);
        const embedded::RaisedError without = raisedError([&] { checkCall(signature, c.nlhs, nrhs, prhs.data()); });
        EXPECT_EQ(without.text, c.message);
        EXPECT_EQ(without.identifier, "");
    }
}

// The text reaches the host as it is: a '%' is no format, the line break stays.
TEST(ErrorIdentifiers, CarryTheTextUnchanged) {
    // Passed on as a format string, the first text would make the host look for arguments that
    // were never supplied. The empty text must still raise an error with its identifier.
    for (const char* text : {"unknown option '%s%d%n'.\n", "no line break", "\n", ""}) {
        const embedded::RaisedError raised = raisedError([&] { mexapi::raiseError("test:kind", text); });
        EXPECT_EQ(raised.text, text);
        EXPECT_EQ(raised.identifier, "test:kind");
    }
}

// Text arguments: one row of characters without a NUL, fitting the buffer.
TEST(TextOf, TakesOnlyAPlainRowOfText) {
    // The strings with a NUL are built with an explicit length, because the plain constructor
    // would stop at the NUL and the case would lose what it tests.
    const struct {
        const char* name;
        ArrayPtr array;
        const char* text;  // null where refused
    } cases[] = {{"row", embedded::makeChars(1, 6, "Method"), "Method"},
                 {"empty row", embedded::makeChars(1, 0), ""},
                 {"longest that fits", embedded::makeChars(1, 7, "Methods"), "Methods"},
                 {"one too long", embedded::makeChars(1, 8, "Methodss"), nullptr},
                 {"NUL inside", embedded::makeChars(1, 8, std::string("Method\0x", 8)), nullptr},
                 {"NUL at the end", embedded::makeChars(1, 7, std::string("Method\0", 7)), nullptr},
                 {"two rows", embedded::makeChars(2, 3, "Mtehod"), nullptr},
                 {"a column", embedded::makeChars(6, 1, "Method"), nullptr},
                 {"0 x 0", embedded::makeChars(0, 0), nullptr},
                 {"a number", embedded::makeScalar(1), nullptr}};
    for (const auto& c : cases) {
        // Eight bytes hold seven characters and the closing NUL, so "Methods" just fits and
        // "Methodss" is one too long.
        char text[8];
        const bool taken = mexapi::textOf(c.array.get(), text, sizeof text);
        EXPECT_EQ(taken, c.text != nullptr) << c.name;
        // The buffer is compared only if the text was taken and a text was expected; a refused
        // array need not have filled it, and a null expectation has nothing to compare.
        if (taken && c.text) {
            EXPECT_STREQ(text, c.text) << c.name;
        }
    }
}

// Every function's description: its rules name its own inputs, and an index
// argument's values are read only after its class, storage and complexity
// have passed (Octave answers a complex array's data with a fresh copy).
TEST(FunctionSignatures, ReadIndicesOnlyAfterTheirArgumentsChecks) {
    // Walks the real tables of rules instead of making calls, so a rule added in the wrong place
    // is found without a test of its own for that function.
    for (const auto& [name, signature] : kFunctionSignatures) {
        SCOPED_TRACE(name);
        EXPECT_LE(signature->inputs, kMaxDescribedInputs);
        for (std::size_t r = 0; r < signature->ruleCount; ++r) {
            const Rule& rule = signature->rules[r];
            EXPECT_GE(rule.argument, 0);
            EXPECT_LT(rule.argument, signature->inputs);
            // For a count that is not fixed, the value is the position of another argument whose
            // size is used, so it must name an existing input too.
            if (rule.count.from != arguments::Count::From::Fixed) {
                EXPECT_LT(rule.count.value, signature->inputs);
            }
            // The ordering requirement below concerns only the rules that read an argument's data.
            if (rule.test != Check::IndicesBelow) continue;
            bool int32 = false, dense = false, real = false;
            // Only rules ahead of position r count. A class check placed after the index rule
            // would run too late, since the values would have been read by then.
            for (std::size_t before = 0; before < r; ++before) {
                const Rule& earlier = signature->rules[before];
                // A check on another argument says nothing about this one, so it is passed over.
                if (earlier.argument != rule.argument) continue;
                int32 |= earlier.test == Check::Int32;
                dense |= earlier.test == Check::NotSparse;
                real |= earlier.test == Check::NotComplex;
            }
            EXPECT_TRUE(int32 && dense && real) << "rule " << r;
        }
    }
}

// Converting a double that is out of range, infinite or NaN straight to an int is undefined in
// C++, so such values need an answer of their own: the nearest limit, and 0 for NaN. Near the
// limits, 2147483646.99 only loses its fraction, and -2147483648.9 becomes the lowest integer.
TEST(TruncateToInt32, TruncatesTowardZeroAndClampsWithoutUndefinedBehaviour) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        std::int32_t expected;
    } cases[] = {{2.9, 2},          {-0.5, 0},          {-1.5, -1},
                 {0.7, 0},          {1e300, 2147483647}, {-1e300, -2147483647 - 1},
                 {inf, 2147483647}, {-inf, -2147483647 - 1}, {std::nan(""), 0},
                 {2147483647.5, 2147483647}, {-2147483648.9, -2147483647 - 1},
                 {2147483646.99, 2147483646}};
    for (const auto& c : cases) EXPECT_EQ(arguments::truncateToInt32(c.value), c.expected) << c.value;
}

}  // namespace
