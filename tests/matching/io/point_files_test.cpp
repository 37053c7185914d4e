// Where the lines of a point file end, and input that is no text file of
// points: refused at once, by the reader and by the program, before it costs
// memory.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/point_files.h"
#include "temporary_folder.h"

namespace {

using matching::InputError;
using matching::PointColumns;
using matching::PointFileOptions;

constexpr std::size_t kLongestLine = std::size_t{1} << 26;  // 64 MiB

// The points of `text` or its error, read from a file and from a stream;
// the two readers must agree.
std::string readBoth(const std::string& text, std::vector<double>& xy, const PointFileOptions& options = {}) {
    TemporaryFolder folder;
    const std::string path = folder.file("pts.csv");
    std::ofstream(path, std::ios::binary) << text;
    std::string fromFile, fromStream;
    std::vector<double> streamed;
    xy.clear();
    try {
        xy = matching::readPointsFile(path, options).xy;
    } catch (const InputError& e) {
        fromFile = e.what();
        fromFile.replace(0, path.size(), "pts.csv");
    }
    std::istringstream in(text);
    try {
        streamed = matching::readPoints(in, "pts.csv", options).xy;
    } catch (const InputError& e) {
        fromStream = e.what();
    }
    EXPECT_EQ(fromFile, fromStream);
    EXPECT_EQ(xy, streamed);
    return fromFile;
}

struct LineCase {
    const char* name;
    std::string text;
    std::vector<double> xy;  // expected points, when error is empty
    std::string error;
    PointFileOptions options = {};
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class PointFileLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(PointFileLines, EndAtEveryLineEndAndRefuseWhatNoTextHolds) {
    const LineCase& c = GetParam();
    std::vector<double> xy;
    EXPECT_EQ(readBoth(c.text, xy, c.options), c.error);
    EXPECT_EQ(xy, c.xy);
}

// A line that starts exactly where a block of the reader ends: its first
// byte is the 65537th of the file.
std::string atBlockEnd(const std::string& firstLineEnd, const std::string& rest) {
    return "# " + std::string(65536 - 2 - firstLineEnd.size(), 'c') + firstLineEnd + rest;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PointFileLines,
    ::testing::Values(
        // Old Mac files end lines at a lone CR; a file may mix all three ends.
        LineCase{"CarriageReturns", "x,y\r1,2\r3,4\r", {1, 2, 3, 4}, ""},
        LineCase{"CarriageReturnsWithoutLastEnd", "1 2\r3 4", {1, 2, 3, 4}, ""},
        LineCase{"CarriageReturnsWithColumns", "id;x;y\r1;0.5;0.7\r2;1;2\r", {0.5, 0.7, 1, 2}, "",
                 PointFileOptions{PointColumns{2, 3}}},
        LineCase{"MixedLineEnds", "1,2\r\n3,4\r5,6\n7,8", {1, 2, 3, 4, 5, 6, 7, 8}, ""},
        // CR LF is one line end, LF CR two: the bad line's number shows it.
        LineCase{"CrLfIsOneLineEnd", "1,2\r\n\r\n3,x\r\n", {}, "pts.csv:3: expected a finite number in column 2, found \"3,x\""},
        LineCase{"LfCrIsTwoLineEnds", "1,2\n\r3,x\n", {}, "pts.csv:3: expected a finite number in column 2, found \"3,x\""},
        LineCase{"CarriageReturnLineNumbers", "1,2\r\r\r3,4,5\r", {},
                 "pts.csv:4: expected 2 numbers separated by ',', found \"3,4,5\""},
        // CR LF across two blocks of the reader, and a lone CR at a block's end.
        LineCase{"CrLfAcrossBlocks", atBlockEnd("\r", "\n1,x\n"), {},
                 "pts.csv:2: expected a finite number in column 2, found \"1,x\""},
        LineCase{"CrAtBlockEnd", atBlockEnd("\r", "1,2\r3,x\r"), {},
                 "pts.csv:3: expected a finite number in column 2, found \"3,x\""},
        LineCase{"LfAtBlockEnd", atBlockEnd("\n", "\r1,x\n"), {},
                 "pts.csv:3: expected a finite number in column 2, found \"1,x\""},
        // A NUL byte, in any line, even a comment or a column not read: read
        // no further than its message quotes.
        LineCase{"NulInAComment", std::string("1,2\n# \0\n3,4\n", 12), {},
                 "pts.csv:2: expected text, found a NUL byte (not a text file): \"# \\x00\""},
        LineCase{"NulInAnUnreadColumn", std::string("a\0,1,2\n", 7), {},
                 "pts.csv:1: expected text, found a NUL byte (not a text file): \"a\\x00,1,2\"",
                 PointFileOptions{PointColumns{2, 3}}},
        LineCase{"NulsWithoutLineEnd", std::string(100000, '\0'), {},
                 "pts.csv:1: expected text, found a NUL byte (not a text file): \"" + [] {
                     std::string shown;
                     for (int i = 0; i < 40; ++i) shown += "\\x00";
                     return shown;
                 }() + "...\""},
        LineCase{"Utf16", std::string("\xFF\xFE" "1\0,\0" "2\0\r\0\n\0", 12), {},
                 "pts.csv:1: expected text, found a NUL byte (UTF-16 text: save the file as UTF-8): "
                 "\"\\xff\\xfe1\\x00,\\x002\\x00\""},
        LineCase{"Utf16BigEndian", std::string("\xFE\xFF\0" "1\0,\0" "2", 8), {},
                 "pts.csv:1: expected text, found a NUL byte (UTF-16 text: save the file as UTF-8): "
                 "\"\\xfe\\xff\\x001\\x00,\\x002\""}),
    [](const auto& info) { return std::string(info.param.name); });

// A line of 64 MiB is read; one byte more is refused, named by its line.
TEST(PointFileLimits, LongestLine) {
    std::vector<double> xy;
    const std::string longest = "#" + std::string(kLongestLine - 1, 'c');
    EXPECT_EQ(readBoth(longest + "\n1,2\n3,4\n", xy), "");
    EXPECT_EQ(xy, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(readBoth("0,0\r" + longest + "c\r3,4\n", xy),
              "pts.csv:2: expected a line of at most 67108864 bytes, found a longer one: \"#" + std::string(39, 'c') +
                  "...\"");
}

// ---- The program, reading a stream without line ends ----

struct ProgramRun {
    int status;
    std::string output;  // standard error and output together
};

ProgramRun runShell(const std::string& command) {
    FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    ProgramRun result{-1, ""};
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Under an address-space limit far below the stream's size, the program
// exits with 3 and names the line instead of running out of memory (5):
// zeros stop at the first NUL byte, other bytes at 64 MiB.
TEST(PointFileLimits, ProgramRefusesAStreamWithoutLineEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string limit = "";  // a sanitizer's shadow memory does not fit an address-space limit
#else
    const std::string limit = "ulimit -v 262144 && ";
#endif
    TemporaryFolder folder;
    const std::string second = folder.file("second.csv");
    std::ofstream(second) << "0,0\n1,0\n1,1\n0,1\n0.5,0.3\n";
    const std::string match = std::string(GRAPHMATCH_PROGRAM) + " match - " + second;
    const struct {
        const char* stream;
        std::string message;
    } cases[] = {
        {"head -c 50M /dev/zero", "graphmatch: standard input:1: expected text, found a NUL byte (not a text file): "},
        {"head -c 1G /dev/zero | tr '\\0' 7",
         "graphmatch: standard input:1: expected a line of at most 67108864 bytes, found a longer one: \"7777"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = runShell(limit + c.stream + " | " + match);
        EXPECT_EQ(r.status, 3) << c.stream << ": " << r.output;
        EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << c.stream << ": " << r.output;
    }
}

// An old Mac file matches as its copy with LF line ends does.
TEST(PointFileLimits, ProgramReadsCarriageReturnFiles) {
    TemporaryFolder folder;
    const std::string points = "x,y\n0,0\n1,0\n1,1\n0,1\n0.5,0.3\n", moved = "0,3\n2,1\n1.4,2\n2,3\n0,1\n";
    std::string mac = points;
    for (char& ch : mac)
        if (ch == '\n') ch = '\r';
    std::ofstream(folder.file("unix.csv")) << points;
    std::ofstream(folder.file("mac.csv")) << mac;
    std::ofstream(folder.file("moved.csv")) << moved;
    const std::string program = std::string(GRAPHMATCH_PROGRAM) + " match ";
    const ProgramRun unix = runShell(program + folder.file("unix.csv") + " " + folder.file("moved.csv"));
    const ProgramRun old = runShell(program + folder.file("mac.csv") + " " + folder.file("moved.csv"));
    ASSERT_EQ(unix.status, 0) << unix.output;
    EXPECT_EQ(old.status, 0) << old.output;
    EXPECT_EQ(old.output, unix.output);
}

}  // namespace
