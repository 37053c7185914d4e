// Point files: what is read, the bad line named, what is written.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/point_files.h"
#include "matchers/dense_matching.h"

using namespace graphmatch;  // the cores
using namespace matching;

namespace {

// One row of the ReadPoints table. An empty error selects the success branch of the test, where xy
// is compared. With a non-empty error xy is never looked at, so those rows leave it as {}.
struct CsvCase {
    const char* name;
    std::string text;
    std::vector<double> xy;  // expected points, when error is empty
    // The complete message, including the file name given to the reader and the line number.
    std::string error;
    // The default lets most rows leave the options out. It names no columns, so a line must then
    // have exactly two fields.
    PointFileOptions options = {};
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CsvCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

// Holds no state: every row gets a fresh fixture object and takes all its input from GetParam().
class ReadPoints : public ::testing::TestWithParam<CsvCase> {};

TEST_P(ReadPoints, ParsesOrNamesTheBadLine) {
    const CsvCase& c = GetParam();
    std::istringstream in(c.text);
    if (c.error.empty()) {
        // Compared without a tolerance: the reader must arrive at the very double the compiler
        // makes of the same literal, also for subnormals such as 1e-320.
        EXPECT_EQ(readPoints(in, "pts.csv", c.options).xy, c.xy);
        return;
    }
    // The exception is caught by hand because its text matters, which EXPECT_THROW would not
    // compare. An exception of another type leaves the test body, and GoogleTest reports it as a
    // failure.
    try {
        readPoints(in, "pts.csv", c.options);
        FAIL() << "no error";
    } catch (const InputError& e) {
        // Both sides are strings, so this compares characters. The match is exact, so rewording a
        // message in the reader means changing its rows here too.
        EXPECT_EQ(std::string(e.what()), c.error);
    }
}

const PointFileOptions kColumns23{PointColumns{2, 3}};

// The lines that Octave 8 writes for [1 2.5; -3 4e-7] with save -ascii, and with -tabs.
const char* kOctaveAscii = " 1.00000000e+00 2.50000000e+00\n -3.00000000e+00 4.00000000e-07\n";
// Each line of the blank-separated form above begins with a blank, which must not count as an
// empty first column. A leading tab in a tab-separated file does count as one, as the
// TabEmptyFirstCell row shows.
const char* kOctaveTabs = "1.00000000e+00\t2.50000000e+00\n-3.00000000e+00\t4.00000000e-07\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ReadPoints,
    ::testing::Values(
        CsvCase{"Plain", "1,2\n3.5,-4e-1\n", {1, 2, 3.5, -0.4}, ""},
        CsvCase{"HeaderBlanksCommentsAndCrLf", "x, y\r\n\r\n# a comment\n 1 , 2 \r\n3,4", {1, 2, 3, 4}, ""},
        CsvCase{"Empty", "", {}, ""},
        CsvCase{"ThreeFields", "1,2\n1,2,3\n", {}, "pts.csv:2: expected 2 numbers separated by ',', found \"1,2,3\""},
        CsvCase{"WordsAfterData", "1,2\nx,y\n", {}, "pts.csv:2: expected a finite number in column 1, found \"x,y\""},
        CsvCase{"Semicolon", "1;2\n", {1, 2}, ""},
        CsvCase{"NotANumber", "# header\nnan,1\n", {},
                "pts.csv:2: expected a finite number in column 1, found \"nan,1\""},
        CsvCase{"Overflow", "1e999,2\n", {}, "pts.csv:1: expected a finite number in column 1, found \"1e999,2\""},
        CsvCase{"MissingField", "1,2\n\n3,\n", {}, "pts.csv:3: expected a finite number in column 2, found \"3,\""},
        CsvCase{"TrailingText", "1,2abc\n", {}, "pts.csv:1: expected a finite number in column 2, found \"1,2abc\""},
        CsvCase{"ByteOrderMark", "\xEF\xBB\xBF" "1,2\n3,4\n", {1, 2, 3, 4}, ""},
        CsvCase{"ByteOrderMarkAndHeader", "\xEF\xBB\xBF" "x,y\n1,2\n", {1, 2}, ""},
        CsvCase{"HeaderWithDigits", "x1,y1\n1,2\n", {1, 2}, ""},
        CsvCase{"HeaderAfterComment", "# points\nlon 2,lat 2\n1,2\n", {1, 2}, ""},
        CsvCase{"Subnormal", "1e-320,-4.9e-324\n", {1e-320, -4.9e-324}, ""},
        CsvCase{"SignAndUnderflowToZero", "+1,1e-400\n", {1, 0}, ""},
        CsvCase{"TwoHeaders", "x,y\nx,y\n1,2\n", {}, "pts.csv:2: expected a finite number in column 1, found \"x,y\""},
        CsvCase{"HalfNumericFirstLine", "x,2\n1,2\n", {},
                "pts.csv:1: expected a finite number in column 1, found \"x,2\""},
        CsvCase{"ControlBytesEscaped", std::string("\x7f" "ELF\x01\x00,\x02", 8), {},
                "pts.csv:1: expected text, found a NUL byte (not a text file): \"\\x7fELF\\x01\\x00,\\x02\""},
        CsvCase{"LongLineCut", std::string(100, 'z') + "\n", {},
                "pts.csv:1: expected 2 numbers separated by ',', ';', a tab or blanks, found \"" +
                    std::string(40, 'z') + "...\""},
        // The separator of the first data line, on every line.
        CsvCase{"SemicolonWithHeader", "x;y\n1.5; -2\n", {1.5, -2}, ""},
        CsvCase{"TabWithHeader", "point x\tpoint y\n1\t2\n 3 \t4\n", {1, 2, 3, 4}, ""},
        CsvCase{"OctaveSaveAscii", kOctaveAscii, {1, 2.5, -3, 4e-7}, ""},
        CsvCase{"OctaveSaveAsciiTabs", kOctaveTabs, {1, 2.5, -3, 4e-7}, ""},
        CsvCase{"BlankHeaderAndRunsOfSpacesAndTabs", "x y\n\t1  2\n 3 \t  4\n", {1, 2, 3, 4}, ""},
        CsvCase{"SemicolonFileWithACommaLine", "1;2\n3,4\n", {},
                "pts.csv:2: expected 2 numbers separated by ';', found \"3,4\""},
        CsvCase{"TabFileWithABlanksLine", "1\t2\n3 4\n", {},
                "pts.csv:2: expected 2 numbers separated by a tab, found \"3 4\""},
        CsvCase{"BlanksFileWithACommaLine", "1 2\n3,4\n", {},
                "pts.csv:2: expected 2 numbers separated by blanks, found \"3,4\""},
        CsvCase{"DecimalComma", "x;y\n1,5;2\n", {},
                "pts.csv:2: expected a finite number in column 1 (the decimal separator is '.', not ','), "
                "found \"1,5;2\""},
        CsvCase{"DecimalCommaBetweenTabs", "1,5\t2,5\n", {},
                "pts.csv:1: expected a finite number in column 1 (the decimal separator is '.', not ','), "
                "found \"1,5\\x092,5\""},
        CsvCase{"HeaderOfAnotherSeparator", "x,y\n1;2\n", {},
                "pts.csv:1: expected a header of 2 columns separated by ';', found \"x,y\""},
        CsvCase{"HeaderOfMoreColumns", "x,y,z\n1,2\n", {},
                "pts.csv:1: expected a header of 2 columns separated by ',', found \"x,y,z\""},
        // Chosen columns; without them, a third column is refused.
        CsvCase{"Columns", "id,x,y\n1,0.5,0.7\n2, 1 ,2\n", {0.5, 0.7, 1, 2}, "", kColumns23},
        CsvCase{"ColumnsInEitherOrderBesideTextAndEmptyCells", "a,1,,2\nb c,3,,4\n", {2, 1, 4, 3}, "",
                PointFileOptions{PointColumns{4, 2}}},
        CsvCase{"TabColumnsWithSpacesAndEmptyCells", "x\tnote\ty\n1\t\t2\n3\ta b\t4\n", {1, 2, 3, 4}, "",
                PointFileOptions{PointColumns{1, 3}}},
        CsvCase{"TabEmptyFirstCell", "\t1\t2\nA\t3\t4\n", {1, 2, 3, 4}, "", kColumns23},
        CsvCase{"ThirdColumnWithoutColumns", "id,x,y\n1,0.5,0.7\n", {},
                "pts.csv:2: expected 2 numbers separated by ',', found 3 columns (choose x and y with --columns "
                "X,Y): \"1,0.5,0.7\""},
        CsvCase{"ColumnsBeyondTheLine", "1,2\n", {},
                "pts.csv:1: expected at least 3 columns separated by ',', found \"1,2\"", kColumns23},
        CsvCase{"ColumnCountChanges", "1,2,3\n1,2,3,4\n", {},
                "pts.csv:2: expected 3 columns separated by ',', found \"1,2,3,4\"", kColumns23},
        CsvCase{"BlanksValueMissing", "1 2 3\n4 6\n", {},
                "pts.csv:2: expected 3 columns separated by blanks, found \"4 6\"", kColumns23},
        // Quotes as spreadsheets write them: a quoted number is a number.
        CsvCase{"QuotedEverything", "\"x\",\"y\"\n\"1.5\",\"2\"\n\"3\", \"-4\"\n", {1.5, 2, 3, -4}, ""},
        CsvCase{"QuotedNumbersAreNoHeader", "\"1\",\"2\"\n3,4\n", {1, 2, 3, 4}, ""},
        CsvCase{"QuotedTextWithSeparatorsAndQuotes", "\"a, b\",1,2\n\"say \"\"hi\"\"; \",3,4\n", {1, 2, 3, 4}, "",
                kColumns23},
        CsvCase{"QuoteNotClosed", "1,2\n\"3,4\n", {},
                "pts.csv:2: expected each quoted field to end with a quote, found \"\\x223,4\""},
        CsvCase{"TextAfterQuote", "\"1\"2,3\n", {},
                "pts.csv:1: expected each quoted field to end with a quote, found \"\\x221\\x222,3\""},
        // Only the whole field, as a decimal number.
        CsvCase{"Hexadecimal", "0x10,2\n", {}, "pts.csv:1: expected a finite number in column 1, found \"0x10,2\""},
        CsvCase{"NulInsideANumber", std::string("1,2\n3\0" "5,4\n", 10), {},
                "pts.csv:2: expected text, found a NUL byte (not a text file): \"3\\x005,4\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Two different failures: a missing file fails when it is opened, a directory only when it is
// read. The messages end in the system's own words for the error.
TEST(PointFiles, UnreadableFilesSayWhy) {
    const struct {
        std::string path, message;
    } cases[] = {{"/nonexistent/points.csv", "/nonexistent/points.csv: cannot open the file: No such file or directory"},
                 {::testing::TempDir(), ": cannot read the file: Is a directory"}};
    // One loop for both rows, so a failure in the first must not end the test before the second is
    // tried.
    for (const auto& c : cases) {
        try {
            readPointsFile(c.path);
            // ADD_FAILURE records the failure and goes on with the next row, where FAIL would
            // return from the test.
            ADD_FAILURE() << c.path << " was read";
        } catch (const InputError& e) {
            // A search, not an equality, because the temporary folder differs between machines:
            // the second row can give only the part of its message after the path.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// In memory both indices count from 0 and -1 means no partner; in the file they count from 1.
TEST(PointFiles, WritesOneBasedMatchesWithConfidence) {
    Matching m;
    // Entry 0 holds 2 and is written as 1,3; entry 2 holds 0 and is written as 3,1. Entry 1 has no
    // partner and gets no line, so its confidence is not written either.
    m.match = {2, -1, 0};
    m.confidence = {0.5, 0.0, 0.25};
    std::ostringstream out;
    writeMatches(out, m);
    EXPECT_EQ(out.str(), "point1,point2,confidence\n1,3,0.5\n3,1,0.25\n");
}

// The part of an SVG text inside <g id="NAME"> ... </g>.

}  // namespace

namespace {

// Ids: read beside x and y, refused when empty or repeated, in the words of
// the front end that asked.
struct IdCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and made of letters and digits.
    const char* name;
    std::string text;
    // Without a default, unlike in CsvCase: every row here has to say which column holds the ids.
    PointFileOptions options;
    std::vector<double> xy;  // expected points, when error is empty
    // Parallel to the points: ids[k] belongs to xy[2k] and xy[2k + 1], so xy is twice as long.
    std::vector<std::string> ids;
    std::string error;
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

// Options with the ids in column `ids`, counted from 1. Without columns, a line must have three
// fields, and x and y are the two that remain, in their order: withIds(2) reads 1 a 2 as the point
// (1, 2) with id a. The front end selects how messages name the options, as in --columns X,Y or
// columns=(X, Y).
PointFileOptions withIds(int ids, std::optional<PointColumns> columns = std::nullopt,
                         FrontEnd frontEnd = FrontEnd::Program) {
    PointFileOptions options(columns);
    options.ids = ids;
    options.frontEnd = frontEnd;
    return options;
}

// A fixture of its own, since TestWithParam is tied to one parameter type.
class ReadIds : public ::testing::TestWithParam<IdCase> {};

TEST_P(ReadIds, ReadsTheIdsOrNamesTheBadLine) {
    const IdCase& c = GetParam();
    std::istringstream in(c.text);
    if (c.error.empty()) {
        // Points and ids come from a single call, because the stream is used up after one reading.
        const PointsWithIds read = readPointsWithIds(in, "pts.csv", c.options);
        EXPECT_EQ(read.points.xy, c.xy);
        EXPECT_EQ(read.ids, c.ids);
        return;
    }
    try {
        // The result is dropped: nothing counts here but the exception.
        readPointsWithIds(in, "pts.csv", c.options);
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadIds,
    ::testing::Values(
        IdCase{"FirstOfThree", "id,x,y\na,1,2\nb,3,4\n", withIds(1), {1, 2, 3, 4}, {"a", "b"}, ""},
        IdCase{"LastOfThreeWithoutHeader", "1,2,p1\n3,4,p2\n", withIds(3), {1, 2, 3, 4}, {"p1", "p2"}, ""},
        IdCase{"MiddleOfThreeBlanks", "1 a 2\n3 b 4\n", withIds(2), {1, 2, 3, 4}, {"a", "b"}, ""},
        IdCase{"NumbersAsIdsAndChosenColumns", "n;note;x;y\n17;;1;2\n4;x;3;4\n", withIds(1, PointColumns{3, 4}),
               {1, 2, 3, 4}, {"17", "4"}, ""},
        IdCase{"QuotedIdsKeepTheirSeparatorsAndQuotes", "\"a, b\",1,2\n\"say \"\"hi\"\"\",3,4\n", withIds(1),
               {1, 2, 3, 4}, {"a, b", "say \"hi\""}, ""},
        IdCase{"EmptyId", "a,1,2\n,3,4\n", withIds(1), {}, {}, "pts.csv:2: expected an id in column 1, found an "
                                                             "empty one: \",3,4\""},
        IdCase{"RepeatedId", "a,1,2\n# b\nb,3,4\na,5,6\n", withIds(1), {}, {},
               "pts.csv:4: expected an id in column 1 that no earlier line has, found the one of line 1: \"a,5,6\""},
        IdCase{"TwoColumnsForThree", "1,2\n", withIds(1), {}, {},
               "pts.csv:1: expected 3 columns separated by ',', found \"1,2\""},
        IdCase{"FourColumnsForThree", "a,1,2,3\n", withIds(1), {}, {},
               "pts.csv:1: expected 3 columns separated by ',', found 4 columns (choose x and y with --columns X,Y): "
               "\"a,1,2,3\""},
        IdCase{"FourColumnsForThreeInPython", "a,1,2,3\n", withIds(1, std::nullopt, FrontEnd::Python), {}, {},
               "pts.csv:1: expected 3 columns separated by ',', found 4 columns (choose x and y with columns=(X, Y)): "
               "\"a,1,2,3\""},
        IdCase{"FourColumnsForThreeInMatlab", "a,1,2,3\n", withIds(1, std::nullopt, FrontEnd::Matlab), {}, {},
               "pts.csv:1: expected 3 columns separated by ',', found 4 columns (choose x and y with 'Columns', "
               "[X Y]): \"a,1,2,3\""},
        IdCase{"MalformedNumberBesideAnId", "a,1,2\nb,156o0,410.0\n", withIds(1), {}, {},
               "pts.csv:2: expected a finite number in column 2, found \"b,156o0,410.0\""},
        IdCase{"IdColumnBeyondTheLine", "1,2,3\n", withIds(4, PointColumns{1, 2}), {}, {},
               "pts.csv:1: expected at least 4 columns separated by ',', found \"1,2,3\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The options' own problems, before any file is read, in each front end's words.
TEST(PointFileOptions, RefusesColumnsThatCannotBeReadTogether) {
    // The check returns its finding as text instead of throwing, and an empty text means the
    // options are accepted. Ids in column 4 are refused only while no columns are named, since the
    // file is then taken to have three.
    const struct {
        PointFileOptions options;
        std::string problem;
    } cases[] = {
        {withIds(1), ""},
        {withIds(1, PointColumns{2, 3}), ""},
        {withIds(2, PointColumns{2, 3}), "--ids 2: --columns 2,3 reads column 2 as x; the ids need a column of their own"},
        {withIds(3, PointColumns{2, 3}, FrontEnd::Python),
         "ids=3: columns=(2, 3) reads column 3 as y; the ids need a column of their own"},
        {withIds(4), "--ids 4: without --columns a file has three columns (the ids, x and y); name the x and y "
                     "columns with --columns X,Y"},
        {withIds(4, std::nullopt, FrontEnd::Matlab),
         "'Ids', 4: without 'Columns' a file has three columns (the ids, x and y); name the x and y columns with "
         "'Columns', [X Y]"},
        {withIds(0, PointColumns{2, 3}, FrontEnd::Python), "ids=0: columns are numbered from 1 to 1000000"},
        {PointFileOptions(PointColumns{2, 2}), "--columns: x and y need two different columns, such as 2,3"},
        {withIds(1, PointColumns{0, 2}, FrontEnd::Matlab), "'Columns', [0 2]: columns are numbered from 1 to 1000000"},
    };
    // The expected text is also streamed, to tell which row failed; the loop goes on after a
    // mismatch.
    for (const auto& c : cases) EXPECT_EQ(pointFileOptionsProblem(c.options), c.problem) << c.problem;
}

// Ids written so that the reader reads them back, quoted where they must be.
TEST(PointFiles, WritesIdsThatReadBackAsTheyWere) {
    Matching m;
    // Point 0 pairs with id 1 of the second set and point 2 with id 0. Point 1 has no partner, so
    // the id "unmatched" must not appear in the output.
    m.match = {1, -1, 0};
    m.confidence = {0.5, 0.0, 0.25};
    // Each id tries one rule of quoting: a separator inside, a leading # that would make the line
    // a comment, and blanks at the ends together with inner quotes, which are doubled. The plain x
    // stays bare.
    const std::vector<std::string> first{"a, b", "unmatched", "#3"}, second{"x", " say \"hi\" "};
    std::ostringstream out;
    writeMatches(out, m, first, second);
    // Quoted as the QuotedIdsKeepTheirSeparatorsAndQuotes row reads them.
    EXPECT_EQ(out.str(), "id1,id2,confidence\n\"a, b\",\" say \"\"hi\"\" \",0.5\n\"#3\",x,0.25\n");
}

}  // namespace
