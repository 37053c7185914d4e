// read_points as MATLAB calls it: the built MEX file in the embedded host,
// against the reader called directly, and its refusals under both ways out
// of mexErrMsgTxt.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded_host.h"
#include "io/point_files.h"
#include "mex_harness.h"
#include "temporary_folder.h"

using embedded::ArrayPtr;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of its statement, before any
// reader opens the path. Binary mode keeps each "\n" one byte on Windows too.
std::string written(const TemporaryFolder& folder, const std::string& name, const std::string& text) {
    const std::string path = folder.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The buffer has one character more than the row of text, for the terminator mxGetString writes; a
// nonzero return would mean that the text did not fit. The check is an EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::string textOf(const mxArray* array) {
    std::vector<char> text(mxGetN(array) + 1);
    EXPECT_EQ(mxGetString(array, text.data(), text.size()), 0);
    return text.data();
}

// Columns count from 1, which leaves 0 free to mean that no ids are asked for. When columns is not
// empty it must hold two entries, since the test reads both.
struct FileCase {
    const char* name;
    std::string text;
    std::vector<double> columns;  // empty: no 'Columns'
    int ids;                      // 0: no 'Ids'
};

// GoogleTest finds this overload by argument lookup and prints the case's name on a failure, not
// the bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ReadPointsMex : public ::testing::TestWithParam<FileCase> {};

// The matrix holds the reader's points, one per row; the cells its ids.
TEST_P(ReadPointsMex, GivesTheReadersPointsAndIds) {
    const FileCase& c = GetParam();
    TemporaryFolder folder;
    const std::string path = written(folder, "points.csv", c.text);
    std::vector<ArrayPtr> inputs;
    inputs.push_back(embedded::makeText(path));
    matching::PointFileOptions options;
    // Each choice goes to both sides, as a name-value pair for the MEX file and as a field of
    // options for the direct call, so the two read the same columns.
    if (!c.columns.empty()) {
        inputs.push_back(embedded::makeText("Columns"));
        inputs.push_back(embedded::makeDoubles(1, 2, c.columns));
        options.columns = matching::PointColumns{static_cast<int>(c.columns[0]), static_cast<int>(c.columns[1])};
    }
    if (c.ids > 0) {
        inputs.push_back(embedded::makeText("Ids"));
        inputs.push_back(embedded::makeScalar(c.ids));
        options.ids = c.ids;
    }
    const matching::PointsWithIds expected = matching::readPointsFileWithIds(path, options);
    const int n = expected.points.size();
    // The second output is requested only together with 'Ids'; asking for it without that option
    // is a refusal, tested below.
    const embedded::CallResult result = callMex("read_points", c.ids > 0 ? 2 : 1, pointersOf(inputs));
    ASSERT_FALSE(result.failed) << result.error;
    const mxArray* points = result.outputs[0].get();
    ASSERT_EQ(mxGetM(points), static_cast<std::size_t>(n));
    ASSERT_EQ(mxGetN(points), 2u);
    // The reader interleaves the coordinates while the matrix is stored by columns. For the points
    // (1,2) and (3,4), xy is 1,2,3,4 and the matrix data 1,3,2,4, so y of point i is at n + i.
    // Equality is exact, as both sides parse the same text.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(mxGetPr(points)[i], expected.points.xy[2 * i]) << "x of point " << i;
        EXPECT_EQ(mxGetPr(points)[n + i], expected.points.xy[2 * i + 1]) << "y of point " << i;
    }
    if (c.ids == 0) return;
    const mxArray* ids = result.outputs[1].get();
    ASSERT_TRUE(mxIsCell(ids));
    ASSERT_EQ(mxGetM(ids), static_cast<std::size_t>(n));
    ASSERT_EQ(mxGetN(ids), 1u);
    for (int i = 0; i < n; ++i) EXPECT_EQ(textOf(mxGetCell(ids, i)), expected.ids[i]) << "id of point " << i;
}

// The table gives no expected values; the direct reader call supplies them. NoPoints has a header
// alone, so the loops do not run and the sizes, 0 x 2 and 0 x 1, are what it checks.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadPointsMex,
    ::testing::Values(FileCase{"WithoutHeaderTheFirstPointStays", "1,2\n3.5,-4e-1\n", {}, 0},
                      FileCase{"HeaderAndSemicolons", "x;y\n1;2\n3;4\n", {}, 0},
                      FileCase{"ChosenColumns", "id,x,y\n1,0.5,0.7\n2,1,2\n", {2, 3}, 0},
                      FileCase{"IdsBesideXAndY", "name,x,y\n\"a, b\",1,2\nc,3,4\n", {}, 1},
                      FileCase{"IdsWithChosenColumns", "x\tnote\ty\tname\n1\t\t2\tp\n3\tq\t4\tr\n", {1, 3}, 4},
                      FileCase{"NoPoints", "x,y,id\n", {}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusals: their exact text, under both ways out of mexErrMsgTxt, and
// no array left behind.
class ReadPointsMexRefusal
    : public ::testing::TestWithParam<std::tuple<RejectedCall, embedded::RaiseMode>> {};

// Constructed on first use and shared by the tests that need a file for a refusal, so the path
// kept by badFile stays valid between them.
TemporaryFolder& refusalFolder() {
    static TemporaryFolder folder;
    return folder;
}

const std::string& badFile() {
    static const std::string path = written(refusalFolder(), "bad.csv", "0,0\n156o0,410.0\n");
    return path;
}

// Takes functions that make arrays, not arrays: each table entry runs once per raise mode, and
// each run needs inputs of its own. The lambda captures by copy because it outlives this call.
CallChange withOptions(std::vector<std::function<ArrayPtr()>> made, int nlhs = 1) {
    return [made, nlhs](std::vector<ArrayPtr>& inputs, int& outputs) {
        for (const auto& make : made) inputs.push_back(make());
        outputs = nlhs;
    };
}

// Keeps the pointer alone, so value must outlive the table, as string literals do.
std::function<ArrayPtr()> text(const char* value) {
    return [value] { return embedded::makeText(value); };
}
std::function<ArrayPtr()> number(double value) {
    return [value] { return embedded::makeScalar(value); };
}
std::function<ArrayPtr()> pair(double x, double y) {
    return [x, y] { return embedded::makeDoubles(1, 2, {x, y}); };
}

// The starting call is valid, a readable file and one output, so a refusal comes from what the
// case changes.
TEST_P(ReadPointsMexRefusal, RaisesItsMessage) {
    const auto& [call, mode] = GetParam();
    std::vector<ArrayPtr> inputs;
    inputs.push_back(embedded::makeText(written(refusalFolder(), "good.csv", "0,0\n1,0\n")));
    expectRejected("read_points", std::move(inputs), 1, call, mode);
}

// Each entry breaks one rule and keeps the rest valid: ThreeOutputs, for example, still names an
// id column. The entries with "columns" and "IDS" also show that option names match in any case
// while the message uses the standard spelling. 1e12 does not fit an int and is reported as
// 2147483647, the largest one.
const RejectedCall kRefusals[] = {
    {"NoPath", [](std::vector<ArrayPtr>& inputs, int&) { inputs.clear(); }, "1 input arguments required.\n"},
    {"ThreeOutputs", withOptions({text("Ids"), number(1)}, 3), "at most 2 output arguments.\n"},
    {"PathNotText", replaceInput(0, [] { return embedded::makeScalar(3); }),
     "argument number 1 should be the file's name, one row of text of at most 4096 characters.\n"},
    {"IdsWithoutTheirColumn", withOptions({}, 2),
     "the second output holds the ids: name their column with 'Ids', COLUMN.\n"},
    {"NameWithoutValue", withOptions({text("Columns")}), "options come in name-value pairs.\n"},
    {"UnknownOption", withOptions({text("Rows"), number(1)}),
     "unknown option 'Rows'; the options are Columns and Ids.\n"},
    {"ColumnsNotWhole", withOptions({text("columns"), pair(2.5, 3)}),
     "option 'Columns' should be two whole numbers [X Y], the columns of x and y.\n"},
    {"OneColumnTwice", withOptions({text("Columns"), pair(2, 2)}),
     "'Columns': x and y need two different columns, such as [2 3].\n"},
    {"IdsInTheXColumn", withOptions({text("Columns"), pair(2, 3), text("IDS"), number(2)}),
     "'Ids', 2: 'Columns', [2 3] reads column 2 as x; the ids need a column of their own.\n"},
    {"ColumnBeyondTheLimit", withOptions({text("Columns"), pair(2, 1e12)}),
     "'Columns', [2 2147483647]: columns are numbered from 1 to 1000000.\n"},
};

// Ten entries times two modes make twenty tests. The suffix keeps their names unique, as
// GoogleTest requires: NoPathThrown and NoPathLongJump.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadPointsMexRefusal,
    ::testing::Combine(::testing::ValuesIn(kRefusals),
                       ::testing::Values(embedded::RaiseMode::Throw, embedded::RaiseMode::LongJump)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == embedded::RaiseMode::Throw ? "Thrown" : "LongJump");
    });

// A malformed file: the reader's message, which names the file and the
// line, with the identifier of a bad file.
TEST(ReadPointsMexFile, RefusesAMalformedLineByItsNumber) {
    for (const auto mode : {embedded::RaiseMode::Throw, embedded::RaiseMode::LongJump}) {
        std::vector<ArrayPtr> inputs;
        inputs.push_back(embedded::makeText(badFile()));
        const embedded::CallResult result = callMex("read_points", 1, pointersOf(inputs), mode);
        ASSERT_TRUE(result.failed);
        EXPECT_EQ(result.error, badFile() + ":2: expected a finite number in column 1, found \"156o0,410.0\".\n");
        EXPECT_EQ(result.identifier, "graphmatch:read_points:badFile");
    }
}

}  // namespace
