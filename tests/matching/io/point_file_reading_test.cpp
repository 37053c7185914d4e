// Point files: what is read, the bad line named, what is written.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/point_files.h"
#include "matchers/dense_matching.h"

using namespace graphmatch;  // the cores
using namespace matching;

namespace {

struct CsvCase {
    const char* name;
    std::string text;
    std::vector<double> xy;  // expected points, when error is empty
    std::string error;
    PointFileOptions options = {};
};

void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

class ReadPoints : public ::testing::TestWithParam<CsvCase> {};

TEST_P(ReadPoints, ParsesOrNamesTheBadLine) {
    const CsvCase& c = GetParam();
    std::istringstream in(c.text);
    if (c.error.empty()) {
        EXPECT_EQ(readPoints(in, "pts.csv", c.options).xy, c.xy);
        return;
    }
    try {
        readPoints(in, "pts.csv", c.options);
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
    }
}

const PointFileOptions kColumns23{PointColumns{2, 3}};

// The lines that Octave 8 writes for [1 2.5; -3 4e-7] with save -ascii, and with -tabs.
const char* kOctaveAscii = " 1.00000000e+00 2.50000000e+00\n -3.00000000e+00 4.00000000e-07\n";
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

TEST(PointFiles, UnreadableFilesSayWhy) {
    const struct {
        std::string path, message;
    } cases[] = {{"/nonexistent/points.csv", "/nonexistent/points.csv: cannot open the file: No such file or directory"},
                 {::testing::TempDir(), ": cannot read the file: Is a directory"}};
    for (const auto& c : cases) {
        try {
            readPointsFile(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(PointFiles, WritesOneBasedMatchesWithConfidence) {
    Matching m;
    m.match = {2, -1, 0};
    m.confidence = {0.5, 0.0, 0.25};
    std::ostringstream out;
    writeMatches(out, m);
    EXPECT_EQ(out.str(), "point1,point2,confidence\n1,3,0.5\n3,1,0.25\n");
}

// The part of an SVG text inside <g id="NAME"> ... </g>.

}  // namespace
