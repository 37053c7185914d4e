// The graphmatch program run as a script runs it: its output and exit codes.
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "temporary_folder.h"

namespace {

// The result of one run, filled by runShell and run through the shell and by runLimited through a
// direct fork. The tests compare both fields with exact values, so a helper that cannot start the
// program must return a status that no test expects from it.
struct ProgramRun {
    // The exit code from 0 to 255. It is -1 when the pipe or the process could not be made; a
    // process ended by a signal gives -1 from runShell but 128 plus the signal number from
    // runLimited.
    int status;
    std::string output;  // standard output and standard error together
};

// `redirect` is shell text applied after standard error joins the pipe, so
// "> /dev/full" sends only standard output there and "2> /dev/null" keeps
// only standard output.
ProgramRun runShell(const std::string& command) {
    // popen hands the command to /bin/sh and joins only its standard output to the pipe. Standard
    // error therefore reaches the result only if the command itself contains 2>&1, which run adds;
    // callers of runShell have to write it themselves.
    FILE* pipe = popen(command.c_str(), "r");
    ProgramRun result{-1, ""};
    if (!pipe) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    // The pipe is read to its end before pclose waits for the child. In the other order, a child
    // with more output than the pipe holds would block on its write while the test waits for it to
    // exit.
    const int status = pclose(pipe);
    // Only a normal exit carries an exit code. The wait status is not the code itself: it has to
    // be unpacked by these macros, and a status that came from a signal becomes -1, so it cannot
    // be taken for an expected code.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The arguments go through the shell unquoted. That lets a test write '' for an empty argument, or
// set several words in one string, but a path with a space or a quote would be split. With
// arguments "match a b" and redirect "> /dev/full" the shell sees: program match a b 2>&1 >
// /dev/full.
ProgramRun run(const std::string& arguments, const std::string& redirect = "") {
    return runShell(std::string(GRAPHMATCH_PROGRAM) + " " + arguments + " 2>&1 " + redirect);
}

// Declared ahead of its definition, which stands with the tests of output files, because the test
// of failed writes to standard output already needs it.
std::vector<std::string> folderContents(const std::string& anyFileInIt);

// Each test writes its files into a fresh folder of its own.
class GraphmatchProgram : public ::testing::Test {
protected:
    // Builds the path alone. Tests rely on nothing being there until the program or temporaryFile
    // writes it, for example when they check that a refused run created no output.
    std::string temporaryPath(const std::string& name) const { return folder_.file(name); }

    // Writes the contents and returns the path. A second call with the same name truncates the
    // file and writes it anew, which the loops over cases use to start from known contents.
    std::string temporaryFile(const std::string& name, const std::string& contents) const {
        const std::string path = temporaryPath(name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. A named stream would still hold the text in its buffer if the program were
        // started while it was in scope.
        std::ofstream(path) << contents;
        return path;
    }

private:
    // GoogleTest constructs a new fixture object for each TEST_F, so this member also separates
    // the tests: names such as a.csv can be reused from one test to the next.
    TemporaryFolder folder_;
};

// The fifth point lies off the centre, so no rotation maps the set onto itself and there is one
// right matching. The move to kMovedSquare takes (x, y) to (2 - 2y, 1 + 2x): point 1 at (0, 0)
// goes to (2, 1), the second point listed there, and point 5 at (0.5, 0.3) to (1.4, 2), the third.
// The right pairs are thus 1-2, 2-4, 3-1, 4-5 and 5-3.
const char* kSquare = "x,y\n0,0\n1,0\n1,1\n0,1\n0.5,0.3\n";
// kSquare rotated by 90 degrees, doubled, shifted, and listed as points 3, 1, 5, 2, 4.
const char* kMovedSquare = "0,3\n2,1\n1.4,2\n2,3\n0,1\n";

TEST_F(GraphmatchProgram, HelpAndUsageErrors) {
    const ProgramRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("experiment"), std::string::npos);
    EXPECT_NE(help.output.find("Exit codes"), std::string::npos);
    const ProgramRun matchHelp = run("match --help");
    EXPECT_EQ(matchHelp.status, 0);
    EXPECT_NE(matchHelp.output.find("--columns"), std::string::npos) << matchHelp.output;
    // No command at all, an unknown command, a value that is no number, a missing file and an
    // unknown method share exit code 2, the code of a wrong command line; files with bad contents
    // have code 3.
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("frobnicate").status, 2);
    EXPECT_EQ(run("experiment --trials zero").status, 2);
    EXPECT_EQ(run("match only-one.csv").status, 2);
    EXPECT_EQ(run("example --method other").status, 2);

    const ProgramRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    // rfind with start position 0 can only match at the very beginning, so this tests for a prefix
    // without searching the rest of the text. The same idiom is used throughout these tests.
    EXPECT_EQ(version.output.rfind("graphmatch 1.", 0), 0u) << version.output;
}

// Bad values and combinations are refused before any work, with exit 2 and
// a short message that names the problem.
TEST_F(GraphmatchProgram, UsageErrorsNameTheProblemBeforeAnyWork) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    // Each message is a fragment that the output must contain; where it ends in a newline, the
    // sentence must end there too. The size cases sit just past the limit: 200 inliers and 199801
    // outliers make 200001 points, and in the list 0,60 only the second value is too large, as
    // 200000 and 60 make 200060.
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"bogus", "unknown command 'bogus'"},
        {"example --scale -1", "--scale: value -1 is not a finite number at least 0"},
        {"example --noise nan", "--noise: value nan is not a finite number at least 0"},
        {"experiment --noise 0,inf", "--noise: value inf is not a finite number at least 0"},
        {"example --alpha nan", "--walk-alpha: value nan is not a number from 0 to 1"},  // a former name
        {"example --seed -1", "--seed: value -1 is not a whole number"},
        {"example --inliers 200 --outliers 199801", "a second point set of 200001 points; at most 200000"},
        {"experiment --inliers 200000 --outliers 0,60", "a second point set of 200060 points; at most 200000"},
        {"match - -", "only one of the two point sets can be read from standard input"},
        {"match " + a + " " + b + " --svg -", "give the matches a file with -o"},
        {"match " + a + " " + b + " --columns 2,2", "--columns: x and y need two different columns"},
        // The option library's refusals in the program's words, with the option meant.
        {"match " + a + " " + b + " --columns 2", "graphmatch: --columns takes 2 values, not 1\n"},
        {"match " + a + " " + b + " --columns 1,2,3", "graphmatch: --columns takes 2 values, not 3\n"},
        {"match " + a + " " + b + " --columns", "graphmatch: --columns needs a value\n"},
        {"match " + a + " " + b + " --allowmirror", "unknown option --allowmirror; did you mean --allow-mirror?"},
        {"match " + a + " " + b + " " + a, "graphmatch: unexpected argument " + a + "\n"},
        {"match " + a, "graphmatch: the file of set 2 is missing: give two files"},
        {"example --walk-alpa 0.3", "did you mean --walk-alpha?"},
        {"example --zzz", "graphmatch: unknown option --zzz\n"},
        {"match " + a + " " + b + " --columns 0,2", "--columns: Value 0 not in range 1"},
        // An empty name is no file, and no longer the default's standard output.
        {"match " + a + " " + b + " -o ''", "--output: the file name is empty; give a file, or - for standard output"},
        {"match " + a + " " + b + " -o " + temporaryPath("m.csv") + " --svg ''", "--svg: the file name is empty"},
        {"match " + a + " " + b + " --report ''", "--report: the file name is empty"},
        {"example --svg ''", "--svg: the file name is empty"},
        {"example --report ''", "--report: the file name is empty"},
        {"experiment --plot ''", "--plot: the file name is empty"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
        // The bound tells a short message from one followed by the whole help text. Some messages
        // quote a path of the test's folder, so the length of that path counts towards the 200
        // bytes.
        EXPECT_LT(r.output.size(), 200u) << c.arguments << "\n" << r.output;
        // These words belong to the heading of the experiment's table. Finding them would mean
        // that the program had begun to print results before it looked at all its options.
        EXPECT_EQ(r.output.find("noise  outliers"), std::string::npos) << "a row before the error: " << r.output;
    }
    // A valid command beside the refused ones: with a single trial the count is written in the
    // singular.
    EXPECT_NE(run("experiment --inliers 5 --trials 1 --noise 0 --outliers 0").output.find("1 trial per setting"),
              std::string::npos);
}

// Values that would be cut, compared as NaN or read back to front are refused
// with exit 2 and the range in plain words (no digits of DBL_MAX).
TEST_F(GraphmatchProgram, OutOfRangeAndNaNOptionsAreRefused) {
    // The two files are written once and shared by the cases below. They are good files, so an
    // exit code of 2 can only come from the options.
    const std::string matchAB = "match " + temporaryFile("a.csv", kSquare) + " " + temporaryFile("b.csv", kMovedSquare);
    // The seeds mark the edge of 64 bits: 18446744073709551616 is 2 to the power 64, one more than
    // the largest unsigned 64-bit number, and must be refused rather than wrap to 0. Ranges are
    // checked for NaN, which compares false with everything, as well as for values beyond either
    // end; where an end is excluded, as with --overlap 0, the end itself is a case.
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"example --seed 99999999999999999999999",
         "--seed: value 99999999999999999999999 is not a whole number from 0 to 18446744073709551615"},
        {"experiment --seed 18446744073709551616", "is not a whole number from 0 to 18446744073709551615"},
        {matchAB + " --min-confidence nan", "--min-confidence: value nan is not a number from 0 to 1"},
        {matchAB + " --min-confidence -0.5", "--min-confidence: value -0.5 is not a number from 0 to 1"},
        {"example --power-start nan", "--power-start: value nan is not a finite number greater than 0"},
        {"example --power-start -1", "--power-start: value -1 is not a finite number greater than 0"},
        {"example --scale-range nan,1", "--scale-range: value nan is not a finite number greater than 0"},
        {"experiment --scale-range 0,1", "--scale-range: value 0 is not a finite number greater than 0"},
        {"experiment --scale-range 2,1", "--scale-range 2,1: the smaller scale comes first (such as 1,2)"},
        {"example --scale-range 1.5,0.25", "--scale-range 1.5,0.25: the smaller scale comes first"},
        {"example --scale inf", "--scale: value inf is not a finite number at least 0"},
        {"experiment --transform warp --warp-size 2", "--warp-size: value 2 is not a number from 0 to 1"},
        {"example --warp-size nan", "--warp-size: value nan is not a number from 0 to 1"},
        {"experiment --transform homography --tilt 90", "--tilt: value 90 is not a number from 0 to 80"},
        {"example --tilt -1", "--tilt: value -1 is not a number from 0 to 80"},
        {"experiment --transform sine --periods 0", "--periods: value 0 is not a number from 0.001 to 100"},
        {"experiment --transform shear", "--transform: shear not in {similarity,warp,homography,sine,rotation,none}"},
        {"experiment --overlap 0", "--overlap: value 0 is not a number above 0 and at most 1"},
        {"experiment --overlap 1.5", "--overlap: value 1.5 is not a number above 0 and at most 1"},
        {"experiment --repeatability nan", "--repeatability: value nan is not a number above 0 and at most 1"},
        {"experiment --repeatability -0.2", "--repeatability: value -0.2 is not a number above 0 and at most 1"},
        {"experiment --overlap 0.5 --points gaussian",
         "--overlap: the windows are of a field in the unit square; give --points uniform or clustered"},
        {"experiment --catalogue --outliers-in second --points clustered",
         "--catalogue: the catalogue is of uniform or gaussian points"},
        {"experiment --catalogue", "--catalogue: the catalogue is set 2's outliers; give --outliers-in second"},
        {"experiment --catalogue --outliers-in second --overlap 0.5",
         "--catalogue: set 1 is one field of the catalogue; leave out --overlap and --repeatability"},
        // Finite, but the synthetic points would not stay finite.
        {"example --noise 1e308",
         "--noise 1e+308 is too large: the synthetic points would not stay finite (at most 1e+100)"},
        {"experiment --noise 0,1e101", "--noise 1e+101 is too large"},
        {"example --scale-range 1,1e308", "--scale-range 1,1e+308 is too large"},
        {"experiment --points gaussian --scale-range 1e200,1e300", "--scale-range 1e+200,1e+300 is too large"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
        EXPECT_EQ(r.output.find("17976931348623157"), std::string::npos) << r.output;
        EXPECT_LT(r.output.size(), 200u) << c.arguments << "\n" << r.output;
    }
    // The largest seed is still a seed, and the scale range may be one scale.
    const ProgramRun largest = run("example --inliers 5 --seed 18446744073709551615 --scale-range 1,1");
    EXPECT_EQ(largest.status, 0) << largest.output;
    // The seed must come back digit for digit. A double cannot hold 18446744073709551615 and would
    // round it up to the next power of two, so this also shows that the value does not pass
    // through one.
    EXPECT_NE(largest.output.find("seed 18446744073709551615"), std::string::npos) << largest.output;
    // The largest noise and scale together still make a problem that runs.
    const ProgramRun widest = run("example --inliers 6 --points gaussian --noise 1e100 --scale-range 1e100,1e100");
    EXPECT_EQ(widest.status, 0) << widest.output;
}

// Each noise level is printed with the digits it needs, so that a row names
// the setting that ran.
TEST_F(GraphmatchProgram, NoiseLevelsKeepTheirDigits) {
    // Three levels that need different numbers of digits. With three decimals throughout, 0.00158
    // would read 0.002, while 0.02 is still filled up to 0.020.
    const ProgramRun r = run("experiment --inliers 5 --trials 1 --noise 0.0005,0.00158,0.02 --outliers 0 --jobs 1");
    ASSERT_EQ(r.status, 0) << r.output;
    // The noise column is seven characters wide and right-aligned, hence one leading space before
    // 0.0005, none before 0.00158 and two before 0.020. The leading newline ties each text to the
    // start of a row.
    for (const char* row : {"\n 0.0005        0 ", "\n0.00158        0 ", "\n  0.020        0 "})
        EXPECT_NE(r.output.find(row), std::string::npos) << row << "\n" << r.output;
}

// With one trial per setting there is no spread: the accuracies stand alone
// and the legend says so; from two trials on each has its standard error.
TEST_F(GraphmatchProgram, OneTrialPrintsAccuraciesWithoutSpread) {
    // The string ends just before the number of trials, so that the same settings run once with 1
    // and once with 2 and the two outputs differ by the trials alone.
    const std::string command = "experiment --inliers 5 --noise 0 --outliers 0 --jobs 1 --trials ";
    const ProgramRun one = run(command + "1");
    ASSERT_EQ(one.status, 0) << one.output;
    // The position found is that of the newline before the row, not of the row itself, which the
    // next step has to allow for.
    const std::size_t row = one.output.find("\n  0.000        0 ");
    ASSERT_NE(row, std::string::npos) << one.output;
    // Cuts out the one row: it begins at row + 1 and ends before the next newline, so its length
    // is that newline's position less row less 1.
    const std::string line = one.output.substr(row + 1, one.output.find('\n', row + 1) - row - 1);
    EXPECT_EQ(line.rfind("  0.000        0            100.0            100.0            100.0 ", 0), 0u) << line;
    // Searches the whole output and not just the row, since the legend must not speak of a spread
    // either.
    EXPECT_EQ(one.output.find("±"), std::string::npos) << one.output;
    EXPECT_NE(one.output.find("accuracy = share of inliers matched to their true partner, of the one trial (no "
                              "spread to show);"),
              std::string::npos) << one.output;

    // Without noise and outliers both trials reach 100 %, so the mean is 100.0 and the standard
    // error 0.0, and the row can be compared as fixed text.
    const ProgramRun two = run(command + "2");
    ASSERT_EQ(two.status, 0) << two.output;
    EXPECT_NE(two.output.find("\n  0.000        0     100.0 ± 0.0     100.0 ± 0.0     100.0 ± 0.0 "), std::string::npos)
        << two.output;
    EXPECT_NE(two.output.find("true partner, mean ± standard error;"), std::string::npos) << two.output;
}

// Every command checks that its standard output was written.
// With the matches on standard output, the picture and the report are not
// put in place either; a closed standard output is not taken over by one of
// them.
TEST_F(GraphmatchProgram, FailedWritesToStandardOutputExitWithFour) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    // Neither path exists yet. They are given to the second command only, and the folder check
    // below shows whether one of them was created.
    const std::string svg = temporaryPath("m.svg"), report = temporaryPath("r.json");
    // One command for each way of printing: matches alone, matches with further outputs to files,
    // the example's report and the experiment's table.
    const std::string commands[] = {"match " + a + " " + b, "match " + a + " " + b + " --svg " + svg + " --report " + report,
                                    "example --inliers 6",
                                    "experiment --inliers 5 --trials 1 --noise 0 --outliers 0"};
    for (const std::string& command : commands)
        for (const char* redirect : {"> /dev/full", ">&-"}) {
            // Writes to /dev/full fail for lack of space, while >&- closes descriptor 1
            // altogether. The second is the harder case: a new file gets the lowest free
            // descriptor, so the first file the program opens could become number 1 and receive
            // what was meant for standard output.
            const ProgramRun r = run(command, redirect);
            EXPECT_EQ(r.status, 4) << command << " " << redirect << "\n" << r.output;
            // The message can be read here because run joins standard error to the pipe before the
            // redirect moves or closes standard output.
            EXPECT_NE(r.output.find("cannot write to standard output"), std::string::npos) << r.output;
            // Just the two inputs may remain. The listing includes hidden names, so a temporary
            // left over from the picture or the report would show up as well.
            EXPECT_EQ(folderContents(a), (std::vector<std::string>{"a.csv", "b.csv"})) << command << " " << redirect;
        }
}

TEST_F(GraphmatchProgram, DashReadsStandardInputAndWritesStandardOutput) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    // Standard error is dropped in both runs, so that the comparison is of the matches alone.
    const ProgramRun fromFiles = run("match " + a + " " + b, "2> /dev/null");
    const ProgramRun fromInput = run("match - " + b, "< " + a + " 2> /dev/null");
    ASSERT_EQ(fromInput.status, 0) << fromInput.output;
    // The whole text is compared, confidences included: the source of the points must not change
    // the result.
    EXPECT_EQ(fromInput.output, fromFiles.output);

    const std::string csv = temporaryPath("out.csv");
    const ProgramRun picture = run("match " + a + " " + b + " -o " + csv + " --svg -", "2> /dev/null");
    ASSERT_EQ(picture.status, 0) << picture.output;
    EXPECT_EQ(picture.output.rfind("<?xml version", 0), 0u) << picture.output.substr(0, 200);
    // A relative name is looked up in the working directory, which the program shares with this
    // test, so a file literally named - would be found here.
    EXPECT_FALSE(std::ifstream("-").good()) << "a file named - was written";

    // The report moves to standard error, so standard output is the picture alone.
    const ProgramRun example = run("example --inliers 6 --svg -", "2> /dev/null");
    ASSERT_EQ(example.status, 0);
    EXPECT_EQ(example.output.rfind("<?xml version", 0), 0u) << example.output.substr(0, 200);
    EXPECT_EQ(example.output.find("accuracy"), std::string::npos);
}

TEST_F(GraphmatchProgram, MatchesTwoFilesAndWritesCsv) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    const ProgramRun r = run("match " + a + " " + b + " --triangles-per-point 6 --neighbours 6");
    ASSERT_EQ(r.status, 0) << r.output;
    // The heading must be the very first output. Standard error is in the same text here, so this
    // also shows that no message comes before the matches.
    EXPECT_EQ(r.output.rfind("point1,point2,confidence\n", 0), 0u) << r.output;
    for (const char* line : {"\n1,2,", "\n2,4,", "\n3,1,", "\n4,5,", "\n5,3,"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " missing from\n" << r.output;

    const std::string out = temporaryPath("matches.csv"), svg = temporaryPath("m.svg");
    // Once -o names a file, the matches no longer go to standard output; the first lines of both
    // files are then enough to tell that each holds its own kind of content.
    const ProgramRun toFile = run("match " + a + " " + b + " --method power -o " + out + " --svg " + svg);
    ASSERT_EQ(toFile.status, 0) << toFile.output;
    std::ifstream written(out), picture(svg);
    std::string header, svgStart;
    std::getline(written, header);
    std::getline(picture, svgStart);
    EXPECT_EQ(header, "point1,point2,confidence");
    EXPECT_EQ(svgStart.rfind("<?xml version", 0), 0u);

    // Only matches of at least the given confidence are written (their
    // lines counted without the summary line).
    const ProgramRun all = run("match --quiet " + a + " " + b + " --min-confidence 0");
    // The search's confidences lie below 1; after the polish, exact
    // coordinates leave no doubt about any match.
    const ProgramRun none = run("match --quiet " + a + " " + b + " --min-confidence 1 --no-polish");
    // Differs from the run before by the polish alone, which raises the confidences of these exact
    // points to the largest value, so that the strictest limit lets them all through.
    const ProgramRun certain = run("match --quiet " + a + " " + b + " --min-confidence 1");
    ASSERT_EQ(all.status, 0) << all.output;
    ASSERT_EQ(none.status, 0) << none.output;
    // Six lines are the heading and the five matches. --quiet matters for this count, since the
    // summary on standard error would otherwise be a seventh line.
    EXPECT_EQ(std::count(all.output.begin(), all.output.end(), '\n'), 6) << all.output;
    EXPECT_LT(std::count(none.output.begin(), none.output.end(), '\n'), 6) << none.output;
    // Equality of the full text means that the limit of 1 removed no row and altered none.
    EXPECT_EQ(certain.output, all.output);
    EXPECT_EQ(run("match " + a + " " + b + " --min-confidence 1.5").status, 2);
}

// The same points written by a spreadsheet (semicolons, quotes, an id
// column), by Octave's save -ascii, or as plain "x,y" give the same matching.
TEST_F(GraphmatchProgram, EveryFileDialectGivesTheSameMatching) {
    // --quiet leaves out the summary, which run would mix into the text, so the outputs of the
    // runs can be compared as whole strings.
    const std::string plain = "match " + temporaryFile("a.csv", kSquare) + " " + temporaryFile("b.csv", kMovedSquare) +
                              " --triangles-per-point 6 --neighbours 6 --quiet";
    const ProgramRun expected = run(plain);
    ASSERT_EQ(expected.status, 0) << expected.output;
    // Makes sure that the reference holds the heading and five matches. Without it, the
    // comparisons below would also pass if every run found the same incomplete matching.
    ASSERT_EQ(std::count(expected.output.begin(), expected.output.end(), '\n'), 6) << expected.output;

    const std::string semicolons = temporaryFile("a-semicolon.csv", "x;y\n0;0\n1;0\n1;1\n0;1\n0.5;0.3\n");
    const std::string octave = temporaryFile(
        "b-octave.txt", " 0.00000000e+00 3.00000000e+00\n 2.00000000e+00 1.00000000e+00\n"
                        " 1.40000000e+00 2.00000000e+00\n 2.00000000e+00 3.00000000e+00\n"
                        " 0.00000000e+00 1.00000000e+00\n");
    const std::string idFirst = temporaryFile("a-id.csv", "id,x,y\n1,0,0\n2,1,0\n3,1,1\n4,0,1\n5,0.5,0.3\n");
    const std::string idSecondQuoted = temporaryFile(
        "b-id.csv", "\"n\";\"x\";\"y\"\n\"p\";\"0\";\"3\"\n\"q\";\"2\";\"1\"\n\"r\";\"1.4\";\"2\"\n"
                    "\"s\";\"2\";\"3\"\n\"t\";\"0\";\"1\"\n");
    // Each pair mixes two dialects, a semicolon file with one separated by spaces and a comma file
    // with a quoted semicolon file, so the separator has to be found for each file on its own.
    // --columns 2,3 skips the id column in both files of the second pair.
    for (const std::string& files : {semicolons + " " + octave, idFirst + " " + idSecondQuoted + " --columns 2,3"}) {
        const ProgramRun r = run("match " + files + " --triangles-per-point 6 --neighbours 6 --quiet");
        EXPECT_EQ(r.status, 0) << files << "\n" << r.output;
        EXPECT_EQ(r.output, expected.output) << files;
    }
}

// --ids: each file's id column names its points in the output, in the
// report's warnings and in the picture; the matching is that of the plain files.
TEST_F(GraphmatchProgram, IdsNameThePointsOfTheOutput) {
    const ProgramRun plain = run("match " + temporaryFile("a.csv", kSquare) + " " +
                                 temporaryFile("b.csv", kMovedSquare) + " --triangles-per-point 6 --neighbours 6 --quiet");
    ASSERT_EQ(plain.status, 0) << plain.output;
    // The id of point p is at position p - 1. One id contains a comma, which is what makes quoting
    // necessary both in the input files and in the output.
    const std::vector<std::string> firstIds{"a", "b", "c", "d", "e"}, secondIds{"p", "q, r", "s", "t", "u"};
    const std::string first = temporaryFile("a-id.csv", "name,x,y\na,0,0\nb,1,0\nc,1,1\nd,0,1\ne,0.5,0.3\n");
    const std::string second =
        temporaryFile("b-id.csv", "n,x,y\np,0,3\n\"q, r\",2,1\ns,1.4,2\nt,2,3\nu,0,1\n");
    // Here x, y and the id are columns 1, 3 and 4, and column 2 is an empty note that is not read.
    // The first wide file is separated by semicolons and the second by commas.
    const std::string wideFirst =
        temporaryFile("a-wide.csv", "x;note;y;name\n0;;0;a\n1;;0;b\n1;;1;c\n0;;1;d\n0.5;;0.3;e\n");
    const std::string wideSecond =
        temporaryFile("b-wide.csv", "x,n,y,name\n0,,3,p\n2,,1,\"q, r\"\n1.4,,2,s\n2,,3,t\n0,,1,u\n");
    // The plain output with each number replaced by its point's id.
    std::string expected = "id1,id2,confidence\n";
    std::istringstream lines(plain.output);
    std::string line;
    // Skips the heading of the plain output; the expected text has already begun with the heading
    // for ids.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // Finds the two commas that bound the second number. For a row "1,2,0.9" they are at 1 and
        // 3, so the numbers are 1 and 2 and the row becomes a,"q, r",0.9.
        const std::size_t one = line.find(','), two = line.find(',', one + 1);
        const std::string id2 = secondIds[std::stoi(line.substr(one + 1, two - one - 1)) - 1];
        // The part from the second comma on is copied unchanged, so the confidences must agree to
        // the last digit. Only an id with a comma in it is put in quotes.
        expected += firstIds[std::stoi(line.substr(0, one)) - 1] + "," +
                    (id2.find(',') != std::string::npos ? "\"" + id2 + "\"" : id2) + line.substr(two) + "\n";
    }
    for (const std::string& arguments :
         {first + " " + second + " --ids 1", wideFirst + " " + wideSecond + " --columns 1,3 --ids 4"}) {
        // The first arguments leave x and y to be taken from the two columns that --ids does not
        // claim; the second name them outright. Both must give the text built above.
        const ProgramRun r = run("match " + arguments + " --triangles-per-point 6 --neighbours 6 --quiet");
        EXPECT_EQ(r.status, 0) << arguments << "\n" << r.output;
        EXPECT_EQ(r.output, expected) << arguments;
    }

    // The picture labels the points by their ids.
    const std::string svg = temporaryPath("m.svg");
    ASSERT_EQ(run("match " + first + " " + second + " --ids 1 --numbers --svg " + svg + " -o " +
                  temporaryPath("m.csv")).status, 0);
    std::ifstream picture(svg);
    const std::string text((std::istreambuf_iterator<char>(picture)), std::istreambuf_iterator<char>());
    // In the picture the id stands without the quotes it needs in a CSV file, as quoting belongs
    // to that format and not to the id.
    EXPECT_NE(text.find(">q, r</text>"), std::string::npos);
    EXPECT_NE(text.find(">e</text>"), std::string::npos);

    // A warning that names a point names its id.
    const std::string repeated =
        temporaryFile("repeated.csv", "id,x,y\nk1,0,0\nk2,1,0\nk3,1,1\nk4,0,1\nk5,0,1\nk6,0.5,0.3\n");
    // The points k4 and k5 both lie at (0, 1). The warning is expected to name k5, the later of
    // the two, which is the one that repeats an earlier point.
    const ProgramRun warned = run("match " + repeated + " " + first + " --ids 1 -o " + temporaryPath("w.csv"));
    EXPECT_NE(warned.output.find("set 1 repeats 1 point (the first at (0, 1), id \"k5\")"), std::string::npos)
        << warned.output;

    // The options agree with each other before a file is read; each id names one point.
    const std::string twice = temporaryFile("twice.csv", "id,x,y\na,0,0\nb,1,0\na,1,1\n");
    const struct {
        std::string arguments, message;
        int status;
    } refused[] = {
        {first + " " + second + " --ids 2 --columns 2,3",
         "graphmatch: --ids 2: --columns 2,3 reads column 2 as x; the ids need a column of their own", 2},
        {first + " " + second + " --ids 5", "graphmatch: --ids 5: without --columns a file has three columns", 2},
        {first + " " + second + " --ids 0", "graphmatch: --ids: Value 0 not in range 1", 2},
        {first + " " + second + " --ids 2", "a-id.csv:2: expected a finite number in column 1, found \"a,0,0\"", 3},
        {twice + " " + first + " --ids 1",
         "twice.csv:4: expected an id in column 1 that no earlier line has, found the one of line 2: \"a,1,1\"", 3},
    };
    for (const auto& c : refused) {
        const ProgramRun r = run("match " + c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

TEST_F(GraphmatchProgram, BadInputFilesExitWithThree) {
    const std::string good = temporaryFile("good.csv", kSquare);
    // The second file is a good one, so the exit code can only be due to the path that does not
    // exist.
    const ProgramRun missing = run("match /nonexistent/a.csv " + good);
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.output.find("/nonexistent/a.csv: cannot open the file"), std::string::npos) << missing.output;

    const std::string bad = temporaryFile("bad.csv", "0,0\n1,0\n1;1\n");
    const ProgramRun malformed = run("match " + good + " " + bad);
    EXPECT_EQ(malformed.status, 3);
    EXPECT_NE(malformed.output.find("bad.csv:3: expected 2 numbers separated by ','"), std::string::npos)
        << malformed.output;

    // A third column needs --columns, and --columns applies to both files.
    const std::string wide = temporaryFile("wide.csv", "id,x,y\n1,0,0\n2,1,0\n3,1,1\n");
    const ProgramRun noColumns = run("match " + wide + " " + good);
    EXPECT_EQ(noColumns.status, 3);
    EXPECT_NE(noColumns.output.find("wide.csv:2: expected 2 numbers separated by ',', found 3 columns (choose x and y "
                                    "with --columns X,Y)"),
              std::string::npos) << noColumns.output;
    const ProgramRun narrow = run("match " + wide + " " + good + " --columns 2,3");
    EXPECT_EQ(narrow.status, 3);
    EXPECT_NE(narrow.output.find("good.csv:1: expected at least 3 columns separated by ','"), std::string::npos)
        << narrow.output;

    std::string many;
    // One point over the limit of 200000. Remainder and quotient by 479 together determine p, so
    // the points are all different and the refusal cannot be due to repeated ones.
    for (int p = 0; p < 200001; ++p) many += std::to_string(p % 479) + "," + std::to_string(p / 479) + "\n";
    const ProgramRun tooMany = run("match " + good + " " + temporaryFile("many.csv", many));
    EXPECT_EQ(tooMany.status, 3);
    EXPECT_NE(tooMany.output.find("at most 200000 points are supported in a set"), std::string::npos) << tooMany.output;

    // Two points, one fewer than the smallest set that can be matched, in a file that is otherwise
    // well formed.
    const std::string tiny = temporaryFile("tiny.csv", "0,0\n1,1\n");
    const ProgramRun tooFew = run("match " + tiny + " " + good);
    EXPECT_EQ(tooFew.status, 3);
    EXPECT_NE(tooFew.output.find("at least 3 points"), std::string::npos);

    // Sets whose sizes no similarity's scale can span in a double, either
    // way round: refused, not reported with a scale of 0 or null.
    const std::string huge = temporaryFile("huge.csv", "0,0\n1e300,0\n1e300,1e300\n0,1e300\n5e299,3e299\n");
    const std::string minute = temporaryFile("minute.csv", "0,0\n1e-300,0\n1e-300,1e-300\n0,1e-300\n5e-301,3e-301\n");
    // The scale between the sets would be 1e-300 / 1e300 = 1e-600, which a double rounds to 0, or
    // 1e600, which overflows to infinity. Both orders are run because the two fail in different
    // ways. Each set taken alone has finite coordinates.
    for (const auto& [one, two] : {std::pair{huge, minute}, std::pair{minute, huge}}) {
        const ProgramRun apart = run("match " + one + " " + two + " --report -  -o " + temporaryPath("apart.csv"));
        EXPECT_EQ(apart.status, 3) << apart.output;
        EXPECT_NE(apart.output.find("more than the scale of a similarity can hold in a double"), std::string::npos)
            << apart.output;
    }
}

TEST_F(GraphmatchProgram, UnwritableOutputExitsWithFour) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    // The folder is missing and not just the file, so creating the output fails even for root,
    // whom permissions would not stop.
    const ProgramRun noFolder = run("match " + a + " " + b + " -o /nonexistent/dir/out.csv");
    EXPECT_EQ(noFolder.status, 4);
    EXPECT_NE(noFolder.output.find("/nonexistent/dir/out.csv: cannot write the file: No such file or directory"),
              std::string::npos) << noFolder.output;
    EXPECT_EQ(run("example --inliers 5 --svg /nonexistent/dir/out.svg").status, 4);
}

std::string readFile(const std::string& path) {
    // Binary mode keeps the bytes as they are, which the PNG and the comparisons of contents need.
    // A file that cannot be opened reads as an empty string, so a test that expects some content
    // fails on a missing file too.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search goes on one character after each hit, so overlapping occurrences would be counted
    // separately; the texts counted here, such as "<line", cannot overlap themselves.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string svgGroup(const std::string& svg, const std::string& name) {
    // Looks for the exact opening tag with the id as its first and only attribute. The group then
    // runs to the first closing tag, so this works for groups that contain no other group; a group
    // that is absent gives an empty string, in which every count is 0.
    const auto start = svg.find("<g id=\"" + name + "\">");
    return start == std::string::npos ? "" : svg.substr(start, svg.find("</g>", start) - start);
}

// The picture of `match` is well-formed SVG that a renderer draws, with
// every point in its panels, a line per match and the overlay.
TEST_F(GraphmatchProgram, MatchPictureRendersWithEveryElement) {
    if (std::system("command -v rsvg-convert > /dev/null 2>&1") != 0) {
        // On a CI machine a missing renderer fails the test, so that it cannot drop out unnoticed;
        // elsewhere the test is skipped.
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true") FAIL() << "rsvg-convert is missing";
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed";
    }
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    const std::string svgPath = temporaryPath("m.svg"), pngPath = temporaryPath("m.png");
    const ProgramRun r = run("match " + a + " " + b + " --triangles-per-point 6 --neighbours 6 --numbers -o " +
                             temporaryPath("m.csv") + " --svg " + svgPath);
    ASSERT_EQ(r.status, 0) << r.output;
    // std::system returns a wait status and not an exit code, so this value may be compared with 0
    // but not with a particular code.
    const ProgramRun render = {std::system(("rsvg-convert -o " + pngPath + " " + svgPath).c_str()), ""};
    ASSERT_EQ(render.status, 0) << "rsvg-convert could not read the picture";
    // A PNG file begins with a byte outside ASCII followed by the letters PNG, hence the three
    // characters from position 1.
    EXPECT_EQ(readFile(pngPath).substr(1, 3), "PNG");

    const std::string svg = readFile(svgPath);
    EXPECT_NE(svg.find("set 1: " + a + " (5 points)"), std::string::npos) << svg;
    EXPECT_NE(svg.find("set 2: " + b + " (5 points)"), std::string::npos);
    EXPECT_NE(svg.find("random walk (dravel)"), std::string::npos);
    // The counts follow from five points in each set, all of them matched: five lines, five
    // circles for each set, and in the overlay a circle and a rectangle for each pair. The numbers
    // are drawn at the points of both sets, which makes ten.
    EXPECT_EQ(occurrences(svgGroup(svg, "matches"), "<line"), 5u);
    EXPECT_EQ(occurrences(svgGroup(svg, "set1"), "<circle"), 5u);
    EXPECT_EQ(occurrences(svgGroup(svg, "set2"), "<circle"), 5u);
    EXPECT_EQ(occurrences(svgGroup(svg, "overlay"), "<circle"), 5u);
    EXPECT_EQ(occurrences(svgGroup(svg, "overlay"), "<rect"), 5u);
    EXPECT_EQ(occurrences(svg, "class=\"number\""), 10u);
    // kMovedSquare is kSquare turned by 90 degrees and doubled, as the report says.
    EXPECT_NE(svg.find("set 2: scale 2, rotation 1.571 rad (90\xC2\xB0)"), std::string::npos) << svg;
}

// A number as the picture writes it: four significant digits.
std::string shortNumber(double v) {
    // The %g form drops trailing zeros, so a rotation of 1.5707963 gives 1.571 while a scale of 2
    // stays 2. The captions that tests build from the report only agree with the picture if both
    // sides round this way.
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// The character data of the <text> elements, in order.
std::vector<std::string> svgTexts(const std::string& svg) {
    std::vector<std::string> contents;
    for (auto at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        // Moves past the attributes to the end of the opening tag, so that only the text between
        // the tags is taken. Entities are not decoded: an ampersand in the picture would come back
        // in its escaped form.
        const auto start = svg.find('>', at) + 1;
        contents.push_back(svg.substr(start, svg.find("</text>", start) - start));
    }
    return contents;
}

// The values of one attribute (` cy="..."`) in the order of the elements.
std::vector<double> svgValues(const std::string& svg, const std::string& name) {
    std::vector<double> values;
    // The leading space keeps one attribute name from matching the end of another: a search for y
    // would otherwise also find the value of cy.
    const std::string key = " " + name + "=\"";
    for (auto at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1))
        values.push_back(std::strtod(svg.c_str() + at + key.size(), nullptr));
    return values;
}

// The picture gives the report's similarity in the report's units and
// direction, draws y up or, with --y-down, down, and says which.
TEST_F(GraphmatchProgram, MatchPictureShowsTheReportsSimilarityOnTheAxesAsked) {
    // The true move is known here, a scale of 2 and a turn of 90 degrees, but the caption is built
    // from the report's own numbers, so the test holds the two outputs to each other.
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    for (const bool down : {false, true}) {
        const std::string svgPath = temporaryPath("m.svg"), reportPath = temporaryPath("r.json");
        const ProgramRun r = run("match " + a + " " + b + " -o " + temporaryPath("m.csv") + " --svg " + svgPath +
                                 " --report " + reportPath + (down ? " --y-down" : ""));
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string svg = readFile(svgPath);
        const nlohmann::json report = nlohmann::json::parse(readFile(reportPath));
        const double rotation = report["rotation"];
        // The bytes written as escapes are UTF-8: the first three are the arrow between the sets,
        // and the pair after the angle is the degree sign. Radians are converted to degrees before
        // rounding, so that the angle in degrees is not a rounded number multiplied.
        const std::string caption = "the report's similarity, set 1 \xE2\x86\x92 set 2: scale " +
                                    shortNumber(report["scale"]) + ", rotation " + shortNumber(rotation) + " rad (" +
                                    shortNumber(rotation * 180 / M_PI) + "\xC2\xB0), translation (" +
                                    shortNumber(report["translation"][0]) + ", " +
                                    shortNumber(report["translation"][1]) + ")";
        EXPECT_NE(svg.find(caption), std::string::npos) << caption << " missing from\n" << svg;
        EXPECT_NE(svg.find(down ? "axes: x right, y down (image coordinates)" : "axes: x right, y up"),
                  std::string::npos);
        // kSquare's points 1 and 2 have y 0, points 3 and 4 y 1.
        const std::vector<double> y = svgValues(svgGroup(svg, "set1"), "cy");
        // Must hold before the points are compared, as the indices below read up to the fourth
        // value.
        ASSERT_EQ(y.size(), 5u);
        // In SVG the vertical coordinate grows downwards. Point 3 has y 1 and point 2 has y 0, so
        // with y up point 3 is drawn higher and has the smaller cy; with --y-down the order turns
        // round.
        EXPECT_EQ(y[2] < y[1], !down) << (down ? "y down" : "y up");
        EXPECT_EQ(y[3] < y[0], !down) << (down ? "y down" : "y up");
    }
    EXPECT_NE(run("match --help").output.find("--y-down"), std::string::npos);
    EXPECT_NE(run("example --help").output.find("--y-down"), std::string::npos);
}

// The report's warnings are in the picture, each whole, so that the
// picture seen alone does not hide them.
TEST_F(GraphmatchProgram, MatchPictureCarriesTheReportsWarnings) {
    // Five points almost evenly spaced on a line, matched with themselves. Such a row looks nearly
    // the same from either end, which is what makes the report warn.
    const std::string a = temporaryFile("line.csv", "x,y\n0,0\n1,0\n2,0\n3,0\n4,0.0000001\n");
    const std::string svgPath = temporaryPath("m.svg"), reportPath = temporaryPath("r.json");
    ASSERT_EQ(run("match " + a + " " + a + " -o " + temporaryPath("m.csv") + " --svg " + svgPath + " --report " +
                  reportPath)
                  .status,
              0);
    const nlohmann::json report = nlohmann::json::parse(readFile(reportPath));
    // Without any warning both texts below would be empty and equal, and the comparison would show
    // nothing.
    ASSERT_FALSE(report["warnings"].empty()) << "a row of evenly spaced points is symmetric: the report warns";
    std::string written;
    // A long warning is spread over several text elements. A line that begins with "warning ["
    // starts a new entry, and the others are joined to the one before by a space, which rebuilds
    // the full sentence for the comparison with the report.
    for (const std::string& line : svgTexts(svgGroup(readFile(svgPath), "warnings")))
        written += (written.empty() || line.rfind("warning [", 0) == 0 ? "\n" : " ") + line;
    std::string expected;
    for (const auto& warning : report["warnings"])
        expected += "\nwarning [" + warning["code"].get<std::string>() + "]: " + warning["text"].get<std::string>();
    EXPECT_EQ(written, expected);
}

// Thousands of points draw an even selection within the limits, with the
// counts in the caption, in a file that stays small.
TEST_F(GraphmatchProgram, MatchPictureOfLargeSetsIsThinned) {
    // A fixed seed gives the same points in each run, so the number of matches found does not vary
    // between runs.
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    std::string first, second;
    // The first 2500 points go into both sets and the last 100 into set 2 only, so those have no
    // partner. Set 2 maps (x, y) to (0.8y + 3, -0.8x + 7), a quarter turn clockwise with scale 0.8
    // and a shift.
    for (int p = 0; p < 2600; ++p) {
        const double x = coordinate(random), y = coordinate(random);
        if (p < 2500) first += std::to_string(x) + "," + std::to_string(y) + "\n";
        second += std::to_string(0.8 * y + 3) + "," + std::to_string(-0.8 * x + 7) + "\n";
    }
    const std::string a = temporaryFile("a.csv", first), b = temporaryFile("b.csv", second);
    const std::string svgPath = temporaryPath("m.svg"), matchesPath = temporaryPath("m.csv");
    const ProgramRun r = run("match " + a + " " + b + " -o " + matchesPath + " --svg " + svgPath);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string svg = readFile(svgPath), matches = readFile(matchesPath);
    const std::size_t pairs = occurrences(matches, "\n") - 1;  // after the header
    // The number of pairs has to be well over the number of lines drawn, or the picture would have
    // nothing to leave out.
    ASSERT_GT(pairs, 2000u);
    // An exact count, since there are more pairs than may be drawn; the circles below are held to
    // an upper limit only.
    EXPECT_EQ(occurrences(svgGroup(svg, "matches"), "<line"), 1000u);
    EXPECT_LE(occurrences(svgGroup(svg, "set1"), "<circle"), 2000u);
    EXPECT_LE(occurrences(svgGroup(svg, "set2"), "<circle"), 2000u);
    // Writes the count with a comma after the thousands. For 2045 pairs the remainder 45 becomes
    // 1045 and loses its first digit, which leaves 2,045; without the added 1000 the zero would be
    // lost and it would read 2,45.
    const std::string count = std::to_string(pairs / 1000) + "," + std::to_string(pairs % 1000 + 1000).substr(1);
    EXPECT_NE(svg.find("; 1,000 of " + count + " pairs drawn, 2,000 of 2,500 points of set 1, "), std::string::npos)
        << svgTexts(svgGroup(svg, "legend")).back();
    EXPECT_LT(svg.size(), 800000u);
}

// On a terminal 40 columns wide, the progress line and its erasure stay
// within 39 columns, so that neither wraps onto a line of its own.
TEST_F(GraphmatchProgram, ProgressLineFitsTheTerminal) {
    // Tries the tool once on a harmless command, as a machine may have it installed and still be
    // unable to open a terminal.
    if (std::system("script -qc true /dev/null > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) cannot open a terminal here";
    // script runs the command on a terminal of its own, which is what makes the program show its
    // progress line, and stty sets the width before the program starts. The record that script
    // keeps goes to /dev/null, while its standard output is read through the pipe.
    const std::string command = "script -qc \"stty cols 40; " + std::string(GRAPHMATCH_PROGRAM) +
                                " experiment --inliers 5 --trials 3 --noise 0 --outliers 0,1 --jobs 1\" /dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    ASSERT_EQ(pclose(pipe), 0) << output;
    int progress = 0, erasures = 0;
    std::size_t start = 0;
    // The loop runs one step past the end, so that a last piece without a line ending is looked at
    // like the others.
    for (std::size_t at = 0; at <= output.size(); ++at) {
        // A carriage return ends a piece just as a newline does, because the progress line is
        // redrawn in place by returning to the first column. Each piece is thus what was written
        // on one line at one time.
        if (at < output.size() && output[at] != '\r' && output[at] != '\n') continue;
        const std::string piece = output.substr(start, at - start);
        start = at + 1;
        if (piece.find("trials done") != std::string::npos) {
            ++progress;
            EXPECT_LE(piece.size(), 39u) << "[" << piece << "]";
        } else if (!piece.empty() && piece.find_first_not_of(' ') == std::string::npos) {
            // A piece made of nothing but spaces is what wipes the progress line. It must obey the
            // same limit: written to the last column or beyond, it would itself wrap.
            ++erasures;
            EXPECT_LE(piece.size(), 39u);
        }
    }
    // The line shows the count of finished trials as it is when looked at,
    // so it may skip some; it is shown, and erased before each row.
    EXPECT_GE(progress, 1) << output;
    // There are six trials in all, three for each of the two outlier counts, and the line shows
    // the number of finished trials, so at most six versions of it are accepted.
    EXPECT_LE(progress, 6) << output;
    EXPECT_GE(erasures, 1) << output;
}

TEST_F(GraphmatchProgram, ExampleAndSmallExperimentReportBothMethods) {
    const std::string svg = temporaryPath("example.svg");
    const ProgramRun example = run("example --inliers 12 --noise 0 --svg " + svg);
    ASSERT_EQ(example.status, 0) << example.output;
    // Without noise and outliers both methods must find every partner. The spaces in the text are
    // part of the check, since the results of the two methods are lined up.
    EXPECT_NE(example.output.find("random walk (dravel)         accuracy 100.0%"), std::string::npos) << example.output;
    EXPECT_NE(example.output.find("power iteration (sunmere)    accuracy 100.0%"), std::string::npos) << example.output;

    const std::string plot = temporaryPath("sweep.svg");
    // Two noise levels and two outlier counts, each tried twice on two workers, with the plot
    // written as well.
    const ProgramRun table =
        run("experiment --inliers 8 --noise 0,0.01 --outliers 0,2 --trials 2 --jobs 2 --outliers-in second "
            "--points gaussian --plot " + plot);
    ASSERT_EQ(table.status, 0) << table.output;
    EXPECT_NE(table.output.find("walk acc"), std::string::npos);
    // The output repeats the command that reproduces the table; only its beginning is compared,
    // since further options follow.
    EXPECT_NE(table.output.find("repeat with: graphmatch experiment --inliers 8"), std::string::npos) << table.output;
    EXPECT_NE(table.output.find("  0.000        0     100.0 ± 0.0     100.0 ± 0.0"), std::string::npos) << table.output;
    std::ifstream picture(plot);
    EXPECT_TRUE(picture.good()) << "no plot written";
}

// ---- Limits of the system: threads, address space, file size ----

// The program run in a forked child under one resource limit (`resource`
// set to `bytes`), with SIGXFSZ ignored so that a write past RLIMIT_FSIZE
// fails instead of killing it; standard output and error together.
ProgramRun runLimited(const std::vector<std::string>& arguments, int resource, rlim_t bytes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {-1, "pipe failed"};
    // The argument array is complete before the fork. Its pointers lead into the strings of words,
    // which therefore must not be changed or moved until execv has read them; the child inherits a
    // copy of this memory.
    std::vector<std::string> words{GRAPHMATCH_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Both output streams are joined to the pipe before the limit is set, and the spare
        // descriptors are closed so that the program starts with the usual ones.
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // An ignored signal stays ignored across execv, whereas a handler would be reset to the
        // default. That is why setting it here is enough to make the program's oversized write
        // return an error.
        signal(SIGXFSZ, SIG_IGN);
        // Thread stacks take the stack limit's size: fixed, for the same
        // count of threads in any shell.
        const rlimit stack{8u << 20, 8u << 20};
        setrlimit(RLIMIT_STACK, &stack);
        const rlimit limit{bytes, bytes};
        // The limit is set as the last step before execv, so it holds for the program from its
        // loading on. The exit codes 120 and 121 mark a failure of this set-up and keep it apart
        // from the program's own codes; _exit leaves without flushing the buffers copied from the
        // test.
        if (setrlimit(resource, &limit) != 0) _exit(120);
        execv(argv[0], argv.data());
        _exit(121);
    }
    // The parent has to give up its own writing end. While any copy of it is open, read would not
    // report the end of the output, and the loop below would wait forever after the child has
    // ended.
    close(pipeEnds[1]);
    ProgramRun result{-1, ""};
    char buffer[4096];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, got);
    close(pipeEnds[0]);
    int status = 0;
    // Comes after the pipe has been emptied, so a child with much output is never left blocked on
    // a full pipe. If the fork failed there is no child to wait for, and the status stays -1.
    if (child < 0 || waitpid(child, &status, 0) != child) return result;
    // A signal is reported as 128 plus its number, the way shells do, so an abort, signal 6, would
    // show as 134 and not pass for one of the exit codes the tests accept.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The table's rows without their last two columns, the times.
std::vector<std::string> rowsWithoutTimes(const std::string& output) {
    std::vector<std::string> rows;
    std::istringstream lines(output);
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        // The heading marks the start of the table. What comes before it describes the settings,
        // which differ between the runs whose tables are compared.
        if (line.find("walk acc %") != std::string::npos) {
            inTable = true;
            continue;
        }
        // After the heading, a line counts as a row unless it is blank or is a message of the
        // program, such as the warning that fewer workers could be started.
        if (!inTable || line.empty() || line.rfind("graphmatch:", 0) == 0) continue;
        std::istringstream fields(line);
        std::vector<std::string> words;
        // Splitting at spaces makes the comparison independent of column widths. An accuracy with
        // its spread, 100.0 ± 0.0, counts as three words.
        for (std::string w; fields >> w;) words.push_back(w);
        if (words.size() < 2) continue;
        // The times differ from run to run, so they are taken off before rows are compared. The
        // check above guarantees that there are two words to remove; without it the unsigned
        // subtraction would wrap to a huge size.
        words.resize(words.size() - 2);
        std::string row;
        for (const std::string& w : words) row += w + " ";
        rows.push_back(row);
    }
    return rows;
}

// A warp of size 0 is the plain similarity to the bit: the same problems and
// the same sampled triangles, so the same table. A warp that bends lowers the
// ceiling where the noise alone leaves it high.
TEST_F(GraphmatchProgram, WarpOfSizeZeroGivesTheSimilarityTable) {
    const std::string command = "experiment --inliers 8 --noise 0,0.05 --outliers 0,3 --trials 3 --jobs 2 "
                                "--points gaussian --transform ";
    const ProgramRun plain = run(command + "similarity");
    const ProgramRun flat = run(command + "warp --warp-size 0");
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(flat.status, 0) << flat.output;
    // The description still has to name the warp that was asked for, even though its size makes
    // the table that of the plain similarity.
    EXPECT_NE(flat.output.find("transformation warp (scale 0.5 to 1.5) and a warp of size 0,"), std::string::npos)
        << flat.output;
    const std::vector<std::string> rows = rowsWithoutTimes(plain.output);
    // Two noise levels times two outlier counts give four rows. The count also guards the
    // comparison below, which two empty tables would pass.
    EXPECT_EQ(rows.size(), 4u) << plain.output;
    EXPECT_EQ(rowsWithoutTimes(flat.output), rows);
    // Shows that the option has an effect at all: if --warp-size were ignored, the equality above
    // would hold for the wrong reason.
    EXPECT_NE(rowsWithoutTimes(run(command + "warp --warp-size 0.2").output), rows);
}

// The tilted plane and the sine displacement run and name themselves; untilted
// or of amplitude 0 they give the similarity's table.
TEST_F(GraphmatchProgram, TiltedPlaneAndSineProtocolsRun) {
    const std::string command = "experiment --inliers 8 --noise 0,0.05 --outliers 0,3 --trials 2 --points gaussian "
                                "--transform ";
    const std::vector<std::string> rows = rowsWithoutTimes(run(command + "similarity").output);
    // Needed for both kinds of comparison below, since an empty reference would differ from any
    // table and make the unequal checks pass.
    ASSERT_EQ(rows.size(), 4u);
    // The cases with no further options check the defaults as the program names them: a tilt of 40
    // degrees, an amplitude of 0.15 and one period. The others check that a given value reaches
    // the description, and that 0.5 takes the plural "periods".
    const struct {
        std::string options, named;
    } cases[] = {
        {"homography", "transformation homography (scale 0.5 to 1.5) of a plane tilted by up to 40 degrees"},
        {"homography --tilt 25", "of a plane tilted by up to 25 degrees"},
        {"sine", "transformation sine (scale 0.5 to 1.5) after a sinusoidal displacement of amplitude 0.15 of the "
                 "extent, 1 period across it"},
        {"sine --periods 0.5 --warp-size 0.1", "amplitude 0.1 of the extent, 0.5 periods across it"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(command + c.options);
        ASSERT_EQ(r.status, 0) << c.options << "\n" << r.output;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
        EXPECT_EQ(rowsWithoutTimes(r.output).size(), 4u) << r.output;
        // Guards against a transformation that is named in the heading but not applied to the
        // points.
        EXPECT_NE(rowsWithoutTimes(r.output), rows) << c.options << " gave the similarity's table";
    }
    EXPECT_EQ(rowsWithoutTimes(run(command + "sine --warp-size 0").output), rows);
    EXPECT_EQ(run("example --inliers 10 --transform homography --tilt 30").status, 0);
}

// Overlap and repeatability of 1 are the plain protocol, table and all;
// below 1 the table gains the methods' precision and stays the same
// whatever the number of workers.
TEST_F(GraphmatchProgram, OverlapAndRepeatabilityOfOneGiveThePlainTable) {
    const std::string command = "experiment --noise 0,0.02 --outliers 0,3 --trials 3 ";
    const ProgramRun plain = run(command + "--inliers 12");
    // This run also differs from the plain one in asking for two workers, so equal tables show at
    // once that values of 1 change nothing and that the split of the work does not matter.
    const ProgramRun ones = run(command + "--inliers 12 --overlap 1 --repeatability 1 --jobs 2");
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(ones.status, 0) << ones.output;
    // When each inlier has its partner in the other set, the precision columns are left out, so
    // their absence is part of being the plain table.
    EXPECT_EQ(plain.output.find("prec %"), std::string::npos) << plain.output;
    const std::vector<std::string> rows = rowsWithoutTimes(plain.output);
    EXPECT_EQ(rows.size(), 4u) << plain.output;
    EXPECT_EQ(rowsWithoutTimes(ones.output), rows);
    for (const std::string views : {"--overlap 0.6", "--repeatability 0.7", "--overlap 0.7 --repeatability 0.8"}) {
        const std::string viewsCommand = "experiment --inliers 20 --noise 0 --outliers 0,3 --trials 2 "
                                         "--outliers-in second " + views;
        const ProgramRun one = run(viewsCommand);
        const ProgramRun two = run(viewsCommand + " --jobs 2");
        ASSERT_EQ(one.status, 0) << one.output;
        EXPECT_NE(one.output.find("walk prec %"), std::string::npos) << one.output;
        EXPECT_NE(one.output.find("power prec %"), std::string::npos) << one.output;
        EXPECT_NE(one.output.find("two views of one field"), std::string::npos) << one.output;
        const std::vector<std::string> viewRows = rowsWithoutTimes(one.output);
        // One noise level and two outlier counts make two rows.
        EXPECT_EQ(viewRows.size(), 2u) << one.output;
        EXPECT_EQ(rowsWithoutTimes(two.output), viewRows) << views;
    }
}

// Protocols whose points may have no partner (a catalogue, clustered views)
// name themselves and show the precision, the same with one worker as with
// two.
TEST_F(GraphmatchProgram, ProtocolsWithUnpartneredPointsShowPrecision) {
    const struct {
        std::string command, named;
    } cases[] = {
        {"experiment --inliers 12 --noise 0 --outliers 300 --trials 2 --outliers-in second --catalogue "
         "--sampled-descriptors 100000",
         "set 2 a catalogue"},
        {"experiment --inliers 400 --points clustered --overlap 0.5 --repeatability 0.8 --noise 0.001 --outliers 0 "
         "--trials 2",
         "clustered points"},
    };
    for (const auto& c : cases) {
        // The two runs differ only in the number of workers. Points, matches and therefore the
        // rows without their times must agree.
        const ProgramRun one = run(c.command);
        const ProgramRun two = run(c.command + " --jobs 2");
        ASSERT_EQ(one.status, 0) << one.output;
        EXPECT_NE(one.output.find(c.named), std::string::npos) << one.output;
        EXPECT_NE(one.output.find("walk prec %"), std::string::npos) << one.output;
        // Each of these commands has a single noise level and a single outlier count, hence one
        // row.
        EXPECT_EQ(rowsWithoutTimes(one.output).size(), 1u) << one.output;
        EXPECT_EQ(rowsWithoutTimes(two.output), rowsWithoutTimes(one.output)) << c.command;
    }
}

// With address space for only a few thread stacks, experiment runs on the
// workers it can start and prints the table of a run with all of them, or
// exits with 1 and says why; it never aborts.
TEST_F(GraphmatchProgram, ExperimentRunsOnTheThreadsItCanStart) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    // Fifteen workers are asked for but there are only twelve trials, three for each of two noise
    // levels and two outlier counts. The program uses no more workers than trials, which is why
    // the warning looked for below says "of 12 workers".
    const std::vector<std::string> arguments{"experiment", "--inliers", "5",  "--trials", "3",
                                             "--noise",    "0,0.01",    "--outliers", "0,1", "--jobs", "15"};
    // runLimited takes the words one by one and run takes one string for the shell, so the list is
    // joined here to give both the same command.
    std::string command = "";
    for (const std::string& a : arguments) command += a + " ";
    const ProgramRun unlimited = run(command);
    ASSERT_EQ(unlimited.status, 0) << unlimited.output;
    const std::vector<std::string> expected = rowsWithoutTimes(unlimited.output);
    ASSERT_EQ(expected.size(), 4u) << unlimited.output;
    int degraded = 0;
    // The limits rise from too little to start the program up to enough for some of the threads.
    // How far each one gets depends on the machine, so several outcomes are accepted, each with
    // its own message. The shift by 20 turns megabytes into bytes.
    for (const rlim_t megabytes : {16, 24, 40, 64, 128}) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const ProgramRun r = runLimited(arguments, RLIMIT_AS, megabytes << 20);
        if (r.status == 127 && r.output.find("error while loading shared libraries") != std::string::npos)
            continue;  // too little even to load the program
        if (r.status == 1) {
            EXPECT_NE(r.output.find("graphmatch: no worker thread could be started ("), std::string::npos)
                << r.output;
            continue;
        }
        // Memory may also run out after the start, in the work itself. That has its own exit code,
        // and its message must say so.
        if (r.status == 5) {
            EXPECT_NE(r.output.find("graphmatch: out of memory"), std::string::npos) << r.output;
            continue;
        }
        // What is left must be a full success: with fewer workers the table may not differ from
        // that of the unlimited run.
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(rowsWithoutTimes(r.output), expected) << r.output;
        const std::size_t warning = r.output.find("graphmatch: warning: ran ");
        if (warning != std::string::npos) {
            // Counts the runs that finished on fewer workers, the case this test is about.
            ++degraded;
            EXPECT_NE(r.output.find(" of 12 workers (no more threads could be started)\n", warning), std::string::npos)
                << r.output;
        }
    }
    // If every limit were either too tight or wide enough, the loop would pass without ever having
    // seen a reduced number of workers; this makes that a failure.
    EXPECT_GE(degraded, 1) << "no limit left the program with fewer workers than asked";
}

// Under an address-space limit below what the problem needs, match exits
// with 5 and names the stage, about how much it needed and the way out;
// the way out it names then runs within the same limit.
TEST_F(GraphmatchProgram, OutOfMemoryNamesTheStageAndTheWayOut) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    // The generator is captured by reference, so the second set continues the stream where the
    // first stopped and the two sets share no points.
    const auto points = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += std::to_string(coordinate(random)) + "," + std::to_string(coordinate(random)) + "\n";
        return text;
    };
    const std::string first = temporaryFile("first.csv", points(10));
    const std::string second = temporaryFile("second.csv", points(250));
    const rlim_t limit = 150u << 20;  // every triangle of 250 points needs about 210 MB
    const ProgramRun failed = runLimited({"match", first, second, "-o", temporaryPath("out.csv")}, RLIMIT_AS, limit);
    ASSERT_EQ(failed.status, 5) << failed.output;
    const std::string text = "graphmatch: out of memory describing set 2's triangles (about ";
    // The message must be the first output, which means that nothing else was printed before the
    // memory ran out.
    ASSERT_EQ(failed.output.rfind(text, 0), 0u) << failed.output;
    // stod reads the number that follows "about " and stops at the space before MB.
    const double megabytes = std::stod(failed.output.substr(text.size()));
    EXPECT_NE(failed.output.find(" MB): give a smaller set 2, or sample its triangles: --all-triples-max-points 0 "
                                 "--sampled-descriptors "),
              std::string::npos) << failed.output;
    // An estimate below the limit of 150 MB would contradict the failure. The upper bound catches
    // an estimate of the wrong order of magnitude, such as one in the wrong unit.
    EXPECT_GE(megabytes, 150);
    EXPECT_LE(megabytes, 500);
    // From the first suggested option to the end of the message, each word is passed on as an
    // argument. The test therefore also holds the message to ending with options that can be
    // copied as they stand.
    const std::size_t at = failed.output.find("--all-triples-max-points");
    std::istringstream wayOut(failed.output.substr(at));
    std::vector<std::string> arguments{"match", first, second, "-o", temporaryPath("out.csv")};
    for (std::string word; wayOut >> word;) arguments.push_back(word);
    // The same files and the same limit, with only the suggested options added, so success shows
    // that the advice is enough.
    const ProgramRun sampled = runLimited(arguments, RLIMIT_AS, limit);
    EXPECT_EQ(sampled.status, 0) << sampled.output;
}

// ---- Output files: written whole or not at all, never over an input ----

// The names in a test's folder, sorted.
std::vector<std::string> folderContents(const std::string& anyFileInIt) {
    // Lists one level of the folder, hidden names included, which is how the tests notice leftover
    // temporaries.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(anyFileInIt).parent_path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// An output that names an input or another output is refused before any
// work, however the path is spelt; the files stay as they were.
TEST_F(GraphmatchProgram, OutputsThatNameAnInputOrEachOtherAreRefused) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    const std::string out = temporaryPath("out.csv"), link = temporaryPath("link.csv");
    // The link and the file it leads to have different names, so an output given by the link can
    // only be recognised as the second input by following it.
    std::filesystem::create_symlink(b, link);
    // The same file by another spelling: the extra "/./" changes the text of the path but not what
    // it names, so comparing the strings would miss it.
    const std::string aRespelt = std::filesystem::path(a).parent_path().string() + "/./a.csv";
    const std::string matchAB = "match " + a + " " + b;
    // In the case with --report, the last five characters, a.csv, are cut from the respelt path
    // and out.csv is put in their place. This gives a second spelling of an output that does not
    // exist yet, so there is no file whose identity could be compared and the paths themselves
    // must be resolved.
    const struct {
        std::string arguments, message;
    } cases[] = {
        {matchAB + " -o " + a, "-o " + a + " names the first input"},
        {matchAB + " -o " + aRespelt, "names the first input"},
        {matchAB + " --svg " + link, "--svg " + link + " names the second input"},
        {matchAB + " -o " + out + " --report " + b, "--report " + b + " names the second input"},
        {matchAB + " -o " + out + " --svg " + out, "-o and --svg name the same file"},
        {matchAB + " -o " + out + " --report " + aRespelt.substr(0, aRespelt.size() - 5) + "out.csv",
         "-o and --report name the same file"},
        {"example --inliers 5 --svg " + out + " --report " + out, "--svg and --report name the same file"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
        EXPECT_EQ(readFile(a), kSquare);
        EXPECT_EQ(readFile(b), kMovedSquare);
        // No output may have been started, not even an empty one: the conflict must be noticed
        // before a file is opened for writing.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.arguments;
    }
    EXPECT_EQ(folderContents(a), (std::vector<std::string>{"a.csv", "b.csv", "link.csv"}));
    // Standard output is no file: "-" twice is the standard-stream rule's business.
    EXPECT_EQ(run(matchAB + " -o - --report " + out).status, 0);
}

// A write that fails (a file-size limit below the output's size) exits
// with 4 and leaves the previous file and no temporary behind; a write that
// succeeds replaces the file, again without a temporary.
TEST_F(GraphmatchProgram, FailedWritesLeaveThePreviousFile) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    const std::string previous = "the previous contents\n";
    for (const std::string option : {"-o", "--svg", "--report"}) {
        SCOPED_TRACE(option);
        // Written anew for each option, so that each case has known contents to lose.
        const std::string target = temporaryFile("target", previous);
        const std::vector<std::string> arguments{"match", a, b, option, target};
        // The limit of 24 bytes is one less than the 25 of the CSV heading with its newline, so
        // even the smallest output fails. The matches of the --svg and --report cases go to the
        // pipe, to which a file-size limit does not apply.
        const ProgramRun failed = runLimited(arguments, RLIMIT_FSIZE, 24);
        EXPECT_EQ(failed.status, 4) << failed.output;
        EXPECT_NE(failed.output.find("graphmatch: " + target + ": writing the file failed: File too large"),
                  std::string::npos) << failed.output;
        EXPECT_EQ(readFile(target), previous);
        EXPECT_EQ(folderContents(a), (std::vector<std::string>{"a.csv", "b.csv", "target"}));

        // The same arguments with room to spare show that the failure came from the limit, and
        // that the earlier failure left nothing behind that would block a second run.
        const ProgramRun written = runLimited(arguments, RLIMIT_FSIZE, 1 << 20);
        EXPECT_EQ(written.status, 0) << written.output;
        EXPECT_NE(readFile(target), previous);
        // Each kind of output is recognised by a text that belongs to it: the CSV heading, the SVG
        // element or the report's scale.
        EXPECT_NE(readFile(target).find(option == "-o" ? "point1,point2" : option == "--svg" ? "<svg" : "\"scale\""),
                  std::string::npos);
        EXPECT_EQ(folderContents(a), (std::vector<std::string>{"a.csv", "b.csv", "target"}));
        std::filesystem::remove(target);
    }
    // A new file gets the usual permissions, not those of a private temporary.
    const std::string fresh = temporaryPath("fresh.csv");
    // The child inherits this mask, so the expected permissions do not depend on the shell that
    // started the tests: 0666 without the bits of 022 is 0644. The former mask is put back after
    // the run.
    const mode_t mask = umask(022);
    ASSERT_EQ(run("match " + a + " " + b + " -o " + fresh).status, 0);
    umask(mask);
    struct stat status {};
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

// The hidden names in the folder of `anyFileInIt`: temporaries (".NAME.XXXXXX") left behind.
std::vector<std::string> temporariesBeside(const std::string& anyFileInIt) {
    std::vector<std::string> hidden;
    // The listing does not contain the entries . and .. themselves, so a name that begins with a
    // dot is a real hidden file.
    for (const std::string& name : folderContents(anyFileInIt))
        if (name[0] == '.') hidden.push_back(name);
    return hidden;
}

struct stat statusOf(const std::string& path) {
    struct stat status {};
    // lstat describes a symbolic link itself and does not follow it. When there is nothing at the
    // path, the zeroed structure is returned, as happens in the case that writes to a descriptor.
    lstat(path.c_str(), &status);
    return status;
}

// What a FIFO holds, read without waiting.
std::string drain(int descriptor) {
    std::string text;
    char buffer[4096];
    // The loop relies on a descriptor that does not wait: an empty FIFO then makes read return -1,
    // which ends it. On a waiting descriptor that also holds the writing end open, read would
    // never return.
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    return text;
}

// What an output names decides how it is written. A regular file, or the
// file a link leads to, gets the new content and keeps its owner,
// permissions and hard links; a device, a FIFO, a descriptor in /proc and a
// link to one (as /dev/stdout is) are written straight through and stay what
// they were. Each for -o, --svg and --report, against the content a new file
// gets; no temporary is left.
TEST_F(GraphmatchProgram, EachKindOfOutputStaysWhatItIs) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    // Only root can give a file to another user or make a device, so those two kinds are left out
    // for other users.
    const bool root = geteuid() == 0;
    enum class Kind { File, Symlink, HardLinked, OtherOwner, CharacterDevice, Fifo, Descriptor, LinkToStandardOutput };
    const struct {
        const char* name;
        Kind kind;
    } kinds[] = {
        {"regular file", Kind::File},
        {"relative symbolic link to a file", Kind::Symlink},
        {"file with a second hard link", Kind::HardLinked},
        {"file of another user", Kind::OtherOwner},
        {"null device made by mknod", Kind::CharacterDevice},
        {"FIFO with a reader", Kind::Fifo},
        {"/proc/self/fd/3 on a pipe", Kind::Descriptor},
        {"link to /proc/self/fd/1, as /dev/stdout is", Kind::LinkToStandardOutput},
    };
    const std::string previous = "the previous contents\n";
    // Counts over all options and kinds, so that each case gets a name of its own and no file of
    // an earlier case is in its way.
    int row = 0;
    for (const std::string option : {"-o", "--svg", "--report"}) {
        // The matches go to a file of their own when another output is tested;
        // standard output and error are compared, without the summary line.
        const std::string common = "match --quiet " + a + " " + b +
                                   (option == "-o" ? "" : " -o " + temporaryPath("matches.csv")) + " " + option + " ";
        // The content expected everywhere else: what the same option writes to a file that did not
        // exist before.
        const std::string reference = temporaryPath("reference");
        ASSERT_EQ(run(common + reference).status, 0);
        const std::string expected = readFile(reference);
        // Nobody reads the FIFO until the program has ended, so the whole output has to fit into
        // the kernel's buffer; a larger one would make the program wait or fail for a reason this
        // test is not about.
        ASSERT_LT(expected.size(), 16384u) << "more than a FIFO takes before its reader reads";
        for (const auto& k : kinds) {
            SCOPED_TRACE(option + " to a " + k.name);
            if (!root && (k.kind == Kind::OtherOwner || k.kind == Kind::CharacterDevice)) continue;
            const std::string name = "out-" + std::to_string(++row), path = temporaryPath(name);
            // The name given to the program is the path itself except in the descriptor case,
            // where nothing is made at the path.
            std::string named = path, redirect;
            int reader = -1;
            switch (k.kind) {
            case Kind::File:
                temporaryFile(name, previous);
                // Differs from the 0644 that a new file would usually get, so finding 0640
                // afterwards shows that the permissions were kept and not made anew.
                chmod(path.c_str(), 0640);
                break;
            case Kind::Symlink:
                temporaryFile(name + "-target", previous);
                // The target is a bare name, which is looked up in the link's folder. A program
                // that took it relative to its own working directory would write somewhere else.
                std::filesystem::create_symlink(name + "-target", path);
                break;
            case Kind::HardLinked:
                temporaryFile(name, previous);
                // The second name is how a replacement would show: renaming a new file over the
                // first would leave the old content under the second.
                ASSERT_EQ(link(path.c_str(), (path + "-link").c_str()), 0);
                break;
            case Kind::OtherOwner:
                temporaryFile(name, previous);
                // The number 65534 is an ordinary user other than root, so the owner found later
                // tells a rewritten file from one that root has created.
                ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                chmod(path.c_str(), 0604);
                break;
            case Kind::CharacterDevice:
                ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                break;
            case Kind::Fifo:
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                // Reader and writer at once: the program's open does not wait.
                reader = open(path.c_str(), O_RDWR | O_NONBLOCK);
                ASSERT_GE(reader, 0);
                break;
            case Kind::Descriptor:
                named = "/proc/self/fd/3";
                // Opens descriptor 3 as a copy of standard output, so what the program writes
                // through /proc/self/fd/3 arrives in the same pipe that run reads.
                redirect = "3>&1";
                break;
            case Kind::LinkToStandardOutput:
                std::filesystem::create_symlink("/proc/self/fd/1", path);
                break;
            }
            const ProgramRun r = run(common + named, redirect);
            ASSERT_EQ(r.status, 0) << r.output;
            const struct stat after = statusOf(path);
            switch (k.kind) {
            case Kind::File:
                EXPECT_EQ(readFile(path), expected);
                EXPECT_EQ(after.st_mode & 07777, 0640u);
                break;
            case Kind::Symlink:
                EXPECT_EQ(std::filesystem::read_symlink(path), name + "-target");
                EXPECT_EQ(readFile(path + "-target"), expected);
                break;
            case Kind::HardLinked:
                EXPECT_EQ(readFile(path + "-link"), expected);
                // Two links and one shared inode mean that the file was written in place, and the
                // content read through the other name confirms it.
                EXPECT_EQ(after.st_nlink, 2u);
                EXPECT_EQ(after.st_ino, statusOf(path + "-link").st_ino);
                break;
            case Kind::OtherOwner:
                EXPECT_EQ(readFile(path), expected);
                EXPECT_EQ(after.st_uid, 65534u);
                EXPECT_EQ(after.st_gid, 65534u);
                EXPECT_EQ(after.st_mode & 07777, 0604u);
                break;
            case Kind::CharacterDevice:
                // Type and device number must both survive: a program that renamed a finished file
                // over the path would have left a regular file here.
                EXPECT_TRUE(S_ISCHR(after.st_mode));
                EXPECT_EQ(after.st_rdev, makedev(1, 3));
                break;
            case Kind::Fifo:
                EXPECT_TRUE(S_ISFIFO(after.st_mode));
                // The content is still in the FIFO although the program has ended, because the
                // test's own descriptor has kept it open.
                EXPECT_EQ(drain(reader), expected);
                close(reader);
                break;
            case Kind::Descriptor:
                // The whole output is compared, so the content must arrive exactly once with no
                // message beside it.
                EXPECT_EQ(r.output, expected);
                EXPECT_FALSE(std::filesystem::exists(path));
                break;
            case Kind::LinkToStandardOutput:
                EXPECT_EQ(r.output, expected);
                EXPECT_EQ(std::filesystem::read_symlink(path), "/proc/self/fd/1");
                break;
            }
            EXPECT_EQ(temporariesBeside(a), std::vector<std::string>{});
        }
    }
}

// The outputs of a run are put in place together: when one cannot be
// written, the others keep their previous contents too, and no temporary
// is left.
TEST_F(GraphmatchProgram, WhenOneOutputFailsNoneIsReplaced) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    const std::string matches = temporaryPath("matches.csv"), svg = temporaryPath("m.svg");
    const std::string report = temporaryPath("r.json"), linked = temporaryPath("linked.svg");
    const std::string full = temporaryPath("full");
    // This first run only measures: the sizes of the three outputs decide the limit used below.
    ASSERT_EQ(run("match " + a + " " + b + " -o " + matches + " --svg " + svg + " --report " + report).status, 0);
    const std::size_t matchesSize = readFile(matches).size(), svgSize = readFile(svg).size(),
                      reportSize = readFile(report).size();
    const std::string previous = "the previous contents\n";
    // The limit has to let the matches and the previous contents through and still stop the report
    // and the picture. That is possible only if the larger of the first two is smaller than the
    // smaller of the other two.
    ASSERT_LT(std::max(matchesSize, previous.size()), std::min(reportSize, svgSize));
    const rlim_t belowTheLarger = std::max(matchesSize, previous.size());
    const bool root = geteuid() == 0;
    // In each case the matches could be written and a later output fails, so a program that put
    // each file in place as soon as it was finished would be caught with new matches beside an old
    // report.
    const struct {
        const char* name;
        std::vector<std::string> outputs;  // option, path, ...
        rlim_t fileSizeLimit;
        std::string message;
        bool needsRoot;
    } cases[] = {
        {"the report beyond the file-size limit", {"-o", matches, "--report", report}, belowTheLarger,
         report + ": writing the file failed: File too large", false},
        {"the picture, a file with a second link, beyond the limit", {"-o", matches, "--svg", linked}, belowTheLarger,
         linked + ": writing the file failed: File too large", false},
        {"the report on a full device (mknod c 1 7)", {"-o", matches, "--svg", svg, "--report", full}, RLIM_INFINITY,
         full + ": writing the file failed: No space left on device", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;
        // Restores the same contents in every file before each case, including files that the case
        // does not name; they are all compared afterwards.
        for (const std::string& file : {matches, svg, report, linked})
            temporaryFile(std::filesystem::path(file).filename(), previous);
        // Making a link fails if the name is taken, so the one from the previous case is removed
        // first. Removing a name that does not exist is no error, which covers the first case.
        std::filesystem::remove(linked + "-link");
        ASSERT_EQ(link(linked.c_str(), (linked + "-link").c_str()), 0);
        std::filesystem::remove(full);
        if (root) {
            ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        }
        std::vector<std::string> arguments{"match", a, b};
        arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
        const ProgramRun r = runLimited(arguments, RLIMIT_FSIZE, c.fileSizeLimit);
        EXPECT_EQ(r.status, 4) << r.output;
        EXPECT_NE(r.output.find("graphmatch: " + c.message), std::string::npos) << r.output;
        // The second name of the linked picture is read as well. A file with two links cannot be
        // exchanged by a rename without parting them, so this is the case in which the old content
        // is most easily lost.
        for (const std::string& file : {matches, svg, report, linked, linked + "-link"})
            EXPECT_EQ(readFile(file), previous) << file;
        EXPECT_EQ(temporariesBeside(a), std::vector<std::string>{});
    }
}

// Run as an unprivileged user (nobody): a file it may write but not own, or
// one in a folder it may not write, is rewritten in place and keeps its
// owner; a file it may not write is refused with 4 and kept; a new file is
// its own.
TEST_F(GraphmatchProgram, AnUnprivilegedUserWritesInPlaceWhatItCannotReplace) {
    if (geteuid() != 0 || std::system("command -v setpriv > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv (util-linux) to run the program as another user";
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    const std::string folder = std::filesystem::path(a).parent_path().string();
    // Anyone may now create files in the test's folder, which the case of a new file needs. The
    // folder made below stays closed to other users, so there a temporary beside the target is out
    // of the question.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string matchAB = std::string("setpriv --reuid=65534 --regid=65534 --clear-groups ") + GRAPHMATCH_PROGRAM +
                                " match " + a + " " + b + " -o ";
    const std::string reference = temporaryPath("reference.csv");
    ASSERT_EQ(run("match " + a + " " + b + " -o " + reference).status, 0);
    const std::string expected = readFile(reference), previous = "the previous contents\n";
    const std::string locked = temporaryPath("locked");
    std::filesystem::create_directory(locked);
    ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
    // The owner tells how a file was written: 0 means that root's file was rewritten in place,
    // 65534 that the program made the file. In the read-only case the exit code is 4 and the
    // previous text must still be there.
    const struct {
        const char* name;
        std::string path;
        mode_t mode;  // 0: no file before the run
        int status;
        uid_t owner;
        std::string content;
    } cases[] = {
        {"root's file that anyone may write", temporaryPath("shared.csv"), 0666, 0, 0, expected},
        {"a file it may write in a folder it may not", locked + "/shared.csv", 0666, 0, 0, expected},
        {"root's file that it may only read", temporaryPath("read-only.csv"), 0644, 4, 0, previous},
        {"a new file", temporaryPath("new.csv"), 0, 0, 65534, expected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode != 0) {
            std::ofstream(c.path) << previous;
            ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
        }
        // Uses runShell because the command starts with setpriv, which run would put after the
        // program's name; standard error is joined here by hand for the same reason.
        const ProgramRun r = runShell(matchAB + c.path + " 2>&1");
        EXPECT_EQ(r.status, c.status) << r.output;
        if (c.status == 4) {
            EXPECT_NE(r.output.find(c.path + ": cannot write the file: Permission denied"), std::string::npos)
                << r.output;
        }
        EXPECT_EQ(readFile(c.path), c.content);
        EXPECT_EQ(statusOf(c.path).st_uid, c.owner);
        // Looks in the folder of the output itself, which for the second case is the locked one
        // and not the test's own.
        EXPECT_EQ(temporariesBeside(c.path), std::vector<std::string>{});
    }
}

// ---- The report: warnings on standard error and --report as JSON ----

// n points in the unit square from a fixed stream, as CSV, and set 2 made
// from them: scale * R(angle) * (x, y or -y) + (tx, ty), listed in reverse.
std::vector<double> reportPoints(int n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Coordinates alternate, x and then y for each point, and are drawn in that order, so n points
    // use 2n numbers of the stream.
    std::vector<double> xy(2 * n);
    for (double& v : xy) v = u(random);
    return xy;
}

std::string csvOf(const std::vector<double>& xy) {
    std::string text = "x,y\n";
    char line[64];
    for (std::size_t k = 0; k < xy.size(); k += 2) {
        // Seventeen significant digits bring back exactly the same double when read, so the file
        // adds no rounding to the points. Such a number takes at most 24 characters, so two of
        // them with comma, newline and terminator fit into the 64 bytes.
        std::snprintf(line, sizeof line, "%.17g,%.17g\n", xy[k], xy[k + 1]);
        text += line;
    }
    return text;
}

std::vector<double> movedPoints(const std::vector<double>& xy, bool mirrored) {
    std::vector<double> out;
    const double c = std::cos(0.7), s = std::sin(0.7);
    // Walks from the last point to the first, so point i of n becomes point n + 1 - i. With four
    // numbers, k = 4 reads the second point and k = 2 the first; stopping at k >= 2 keeps the
    // unsigned index from wrapping below zero.
    for (std::size_t k = xy.size(); k >= 2; k -= 2) {
        // The mirror image is taken before the rotation, by changing the sign of y. That order
        // fixes which angle the report has to give for a mirrored set.
        const double x = xy[k - 2], y = mirrored ? -xy[k - 1] : xy[k - 1];
        out.push_back(1.7 * (c * x - s * y) + 3.0);
        out.push_back(1.7 * (s * x + c * y) - 2.0);
    }
    return out;
}

// The lines of the output that are warnings.
std::vector<std::string> warningLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        if (output.compare(start, 21, "graphmatch: warning: ") == 0) lines.push_back(output.substr(start, end - start));
    return lines;
}

// --report writes the similarity that the matching implies in the caller's
// units, with the problem's sizes, method and seed; standard output and the
// exit code are those of a run without it.
TEST_F(GraphmatchProgram, ReportWritesTheFittedSimilarityAsJson) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    const std::string path = temporaryPath("report.json");
    const std::string common = "match " + a + " " + b + " --method power --seed 7";
    const ProgramRun plain = run(common);
    const ProgramRun reported = run(common + " --report " + path);
    ASSERT_EQ(reported.status, 0) << reported.output;
    EXPECT_EQ(reported.output, plain.output) << "no warnings, and the same matches";
    // The ordered form of the parser keeps the keys as they stand in the file, so the list below
    // checks their order and not just their presence.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(readFile(path));
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"scale", "rotation", "translation", "mirrored", "polished", "residual",
                                              "pairs_fitted", "score", "model", "model_matrix", "warp_largest",
                                              "warp_median", "model_residual", "matched", "unmatched", "warnings",
                                              "n1", "n2", "method", "seed"}));
    // kMovedSquare is kSquare rotated by 90 degrees, doubled and shifted by (2, 1).
    EXPECT_NEAR(json["scale"].get<double>(), 2.0, 1e-12);
    // acos(0) is half of pi, the 90 degrees by which the second set is turned.
    EXPECT_NEAR(json["rotation"].get<double>(), std::acos(0.0), 1e-12);
    EXPECT_NEAR(json["translation"][0].get<double>(), 2.0, 1e-12);
    EXPECT_NEAR(json["translation"][1].get<double>(), 1.0, 1e-12);
    EXPECT_EQ(json["mirrored"], false);
    EXPECT_EQ(json["polished"], true);
    EXPECT_LT(json["residual"].get<double>(), 1e-12);
    EXPECT_EQ(json["pairs_fitted"], 5);
    EXPECT_GT(json["score"].get<double>(), 0.0);
    EXPECT_EQ(json["model"], "similarity");
    // A plain similarity is fully given by scale, rotation and translation, so the matrix is null
    // and the model's residual is the same number as the similarity's.
    EXPECT_EQ(json["model_matrix"], nullptr);
    EXPECT_EQ(json["model_residual"], json["residual"]);
    EXPECT_EQ(json["matched"], 5);
    EXPECT_EQ(json["unmatched"], nlohmann::ordered_json::array({0, 0}));
    EXPECT_EQ(json["warnings"], nlohmann::ordered_json::array());
    EXPECT_EQ(json["n1"], 5);
    EXPECT_EQ(json["n2"], 5);
    EXPECT_EQ(json["method"], "power");
    EXPECT_EQ(json["seed"], 7);

    // `--report -` writes the same report on standard output.
    const ProgramRun toOutput = run(common + " -o " + temporaryPath("m.csv") + " --report - --quiet");
    // --quiet is needed for the parse that follows, as run mixes standard error into the text and
    // a summary line would not be JSON.
    ASSERT_EQ(toOutput.status, 0) << toOutput.output;
    EXPECT_EQ(nlohmann::ordered_json::parse(toOutput.output), json);

    // example reports the drawn method's matching, with the true matching's score.
    const std::string examplePath = temporaryPath("example.json");
    const ProgramRun example = run("example --inliers 12 --noise 0.01 --method power --report " + examplePath);
    ASSERT_EQ(example.status, 0) << example.output;
    const nlohmann::ordered_json exampleJson = nlohmann::ordered_json::parse(readFile(examplePath));
    ASSERT_TRUE(exampleJson["true_score"].is_number()) << exampleJson.dump();
    char trueScore[32];
    // Builds the text with the report's number rounded to four decimals, the form in which the
    // program prints it.
    std::snprintf(trueScore, sizeof trueScore, "(true matching %.4f)", exampleJson["true_score"].get<double>());
    const std::size_t powerLine = example.output.find("power iteration (sunmere)");
    ASSERT_NE(powerLine, std::string::npos) << example.output;
    // The search begins at the line of the power method, since the line of the other method comes
    // earlier and may hold the same words.
    EXPECT_NE(example.output.find(trueScore, powerLine), std::string::npos) << trueScore << "\n" << example.output;
    EXPECT_EQ(exampleJson["method"], "power");
    EXPECT_EQ(exampleJson["n1"], 12);
}

TEST_F(GraphmatchProgram, ReportNamesTheTransformModel) {
    // A jittered 6 x 6 grid and its image under a shear.
    std::mt19937_64 random(17);
    // Neighbours of the grid are 1 apart and each moves by at most 0.25, so no two points come
    // closer than 0.5. The shifts also break the symmetry of a regular grid, which would allow
    // several matchings.
    std::uniform_real_distribution<double> jitter(-0.25, 0.25);
    std::string first = "x,y\n", second = "x,y\n";
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            const double x = c - 2.5 + jitter(random), y = r - 2.5 + jitter(random);
            first += std::to_string(x) + "," + std::to_string(y) + "\n";
            // to_string writes six decimals, so the coordinates carry rounding errors of up to
            // half a millionth. The tolerance of 1e-5 below leaves room for that.
            second += std::to_string(1.2 * x + 0.3 * y + 1.0) + "," + std::to_string(-0.1 * x + 0.8 * y + 3.0) + "\n";
        }
    const std::string a = temporaryFile("grid.csv", first), b = temporaryFile("sheared.csv", second);
    const std::string path = temporaryPath("report.json");
    const ProgramRun affine = run("match " + a + " " + b + " --transform-model affine --report " + path);
    ASSERT_EQ(affine.status, 0) << affine.output;
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(readFile(path));
    EXPECT_EQ(json["model"], "affine");
    // Row 1 gives the new x and row 2 the new y as factors of x, y and 1, the same numbers that
    // made the second set; the last row of an affine map is 0, 0, 1.
    const double expected[3][3] = {{1.2, 0.3, 1.0}, {-0.1, 0.8, 3.0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(json["model_matrix"][r][c].get<double>(), expected[r][c], 1e-5);
    EXPECT_LT(json["model_residual"].get<double>(), 1e-5);
    // A similarity cannot reproduce a shear, so its residual stays large while the affine one
    // vanishes. This shows that the report keeps the two fits apart.
    EXPECT_GT(json["residual"].get<double>(), 0.1);
    const ProgramRun refused = run("match " + a + " " + b + " --transform-model rigid");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find("--transform-model"), std::string::npos) << refused.output;
}

// After a match, one line on standard error says what was written and
// found, unless --quiet; --strict exits with 6 where a warning says the
// result is probably wrong, the outputs written all the same.
TEST_F(GraphmatchProgram, SummaryLineAndStrictExitCode) {
    // Two pairs of files: one with a single exact matching, and one of independent random points
    // between which there is nothing to find.
    const std::string clean = "match " + temporaryFile("a.csv", kSquare) + " " + temporaryFile("b.csv", kMovedSquare);
    const std::string unrelated = "match " + temporaryFile("u.csv", csvOf(reportPoints(30, 11))) + " " +
                                  temporaryFile("v.csv", csvOf(reportPoints(30, 12)));
    const std::string out = temporaryPath("out.csv");
    struct Case {
        const char* name;
        std::string command;
        int status;
        std::string summary;  // the last line; empty: none
    };
    const Case cases[] = {
        {"clean", clean, 0,
         "graphmatch: 5 pairs written to standard output, 0 points of set 1 unmatched; scale 2, rotation 90 degrees, "
         "shift (2, 1); no warnings"},
        {"clean, strict", clean + " --strict -o " + out, 0,
         "graphmatch: 5 pairs written to " + out +
             ", 0 points of set 1 unmatched; scale 2, rotation 90 degrees, shift (2, 1); no warnings"},
        {"confident matches left out", clean + " --min-confidence 1 --no-polish", 0, "unmatched; scale 2"},
        {"clean, quiet", clean + " --quiet", 0, ""},
        {"unrelated", unrelated + " -o " + out, 0, " warning"},
        {"unrelated, strict", unrelated + " --strict -o " + out, 6, " warning"},
        {"unrelated, strict and quiet", unrelated + " --strict --quiet -o " + out, 6, ""},
    };
    for (const Case& c : cases) {
        // The file of the case before is removed, so the content checked below must come from this
        // run, also where the exit code is 6.
        std::filesystem::remove(out);
        const ProgramRun r = run(c.command);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.output;
        std::vector<std::string> lines;
        std::istringstream text(r.output);
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        ASSERT_FALSE(lines.empty()) << c.name;
        const std::string& last = lines.back();
        // A summary begins with the program's name, as a warning does, so warnings have to be
        // excluded by their longer prefix.
        const bool summary = last.rfind("graphmatch: ", 0) == 0 && last.rfind("graphmatch: warning: ", 0) != 0;
        if (c.summary.empty()) {
            EXPECT_FALSE(summary) << c.name << "\n" << r.output;
        } else {
            EXPECT_TRUE(summary) << c.name << "\n" << r.output;
            EXPECT_NE(last.find(c.summary), std::string::npos) << c.name << "\n" << last;
        }
        if (c.command.find(out) != std::string::npos) {
            EXPECT_EQ(readFile(out).rfind("point1,point2,confidence\n", 0), 0u) << c.name;
        }
        // A strict run fails on exactly the warnings that say the result is probably wrong.
        bool probablyWrong = false;
        for (const std::string& w : warningLines(r.output))
            for (const char* code : {"[low-confidence]", "[poor-fit]", "[mirrored]"})
                probablyWrong = probablyWrong || w.find(code) != std::string::npos;
        // The warnings are expected for each unrelated case, the quiet one included: --quiet takes
        // away the summary and not the warnings.
        EXPECT_EQ(probablyWrong, std::string(c.name).rfind("unrelated", 0) == 0) << c.name;
    }
    // Points left out by the confidence are counted as unmatched.
    const ProgramRun some = run(clean + " --min-confidence 1 --no-polish");
    // Subtracting just two lines assumes that no warning is printed for this run.
    const std::size_t pairs = std::count(some.output.begin(), some.output.end(), '\n') - 2;  // header, summary
    // The sentence has to agree in number on both sides: 4 pairs leave "1 point", 1 pair leaves "4
    // points".
    EXPECT_NE(some.output.find("graphmatch: " + std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs") +
                                   " written to standard output, " + std::to_string(5 - pairs) +
                                   (5 - pairs == 1 ? " point" : " points") + " of set 1 unmatched"),
              std::string::npos)
        << some.output;
}

// Each warning is one line on standard error that says what to do, the
// same text as the report's; standard output holds the matches alone and
// the exit code stays 0.
TEST_F(GraphmatchProgram, WarningsGoToStandardErrorOneLineEach) {
    const std::vector<double> points = reportPoints(20, 3);
    std::vector<double> far = points, farMoved = movedPoints(points, false);
    // The far point is the last one in both files, while the other points of set 2 are in reverse
    // order. The second far point is not the image of the first, so it does not belong to the
    // similarity.
    far.insert(far.end(), {1e20, 1e20});
    farMoved.insert(farMoved.end(), {-1e20, 3e19});
    std::vector<double> grid;
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) grid.insert(grid.end(), {c / 12.0, r / 12.0});
    // Each case provokes one kind of warning. Others may appear beside it, so the test looks for
    // the expected code and words among all of them.
    const struct {
        const char* name;
        std::string first, second, flags, code, words;
    } cases[] = {
        {"mirrored", csvOf(points), csvOf(movedPoints(points, true)), "", "mirrored",
         "set 2 looks like a mirror image of set 1"},
        {"far point", csvOf(far), csvOf(farMoved), "", "far-outliers",
         "set 1 has 1 point more than 1000 times as far from its median as is typical (the farthest at (1e+20, "
         "1e+20))"},
        {"identical points", std::string("x,y\n") + [] {
             std::string same;
             for (int p = 0; p < 10; ++p) same += "1,2\n";
             return same;
         }(), csvOf(points), "", "degenerate", "set 1 has only 1 distinct point"},
        {"grid", csvOf(grid), csvOf(movedPoints(grid, false)), "", "ambiguous", "the sets look symmetric"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = temporaryFile("a.csv", c.first), b = temporaryFile("b.csv", c.second);
        const std::string path = temporaryPath("report.json");
        const ProgramRun r = run("match " + a + " " + b + " " + c.flags + " --report " + path);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> lines = warningLines(r.output);
        const nlohmann::ordered_json json = nlohmann::ordered_json::parse(readFile(path));
        // Has to stop the case when the numbers differ, as the loop below uses one index for both
        // lists.
        ASSERT_EQ(lines.size(), json["warnings"].size()) << r.output;
        bool found = false;
        for (std::size_t w = 0; w < lines.size(); ++w) {
            const std::string code = json["warnings"][w]["code"], text = json["warnings"][w]["text"];
            // The report keeps code and text apart and the line on standard error joins them;
            // equal positions mean that both give the warnings in the same order.
            EXPECT_EQ(lines[w], "graphmatch: warning: " + text + " [" + code + "]");
            found = found || (code == c.code && text.find(c.words) != std::string::npos);
        }
        EXPECT_TRUE(found) << r.output;
        // Run again with standard error dropped and without the report, which leaves standard
        // output alone to be examined.
        const ProgramRun matchesOnly = run("match " + a + " " + b + " " + c.flags, "2> /dev/null");
        EXPECT_EQ(matchesOnly.output.find("warning"), std::string::npos) << matchesOnly.output;
        EXPECT_EQ(matchesOnly.output.rfind("point1,point2,confidence\n", 0), 0u) << matchesOnly.output;
    }

    // The mirrored set asks for --allow-mirror, which then matches it right, without a warning.
    const std::string a = temporaryFile("a.csv", csvOf(points)),
                      b = temporaryFile("b.csv", csvOf(movedPoints(points, true)));
    // The remedy must be named in the warning itself, directly before its code, and the runs after
    // it follow that advice.
    EXPECT_NE(run("match " + a + " " + b).output.find("; match again with --allow-mirror. [mirrored]\n"),
              std::string::npos);
    const std::string path = temporaryPath("mirror.json");
    const ProgramRun allowed = run("match " + a + " " + b + " --allow-mirror --report " + path);
    ASSERT_EQ(allowed.status, 0);
    // Mirroring is no longer suspicious once it has been allowed, so the same files now give no
    // warning at all.
    EXPECT_TRUE(warningLines(allowed.output).empty()) << allowed.output;
    for (int i = 1; i <= 20; ++i)
        EXPECT_NE(allowed.output.find("\n" + std::to_string(i) + "," + std::to_string(21 - i) + ","),
                  std::string::npos) << i << "\n" << allowed.output;
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(readFile(path));
    EXPECT_EQ(json["mirrored"], true);
    // The points were scaled by 1.7 and turned by 0.7 after their y had changed sign, and the
    // report must give back those numbers rather than the angle of some other order of steps.
    EXPECT_NEAR(json["scale"].get<double>(), 1.7, 1e-9);
    EXPECT_NEAR(json["rotation"].get<double>(), 0.7, 1e-9);
}

// Where the report can go: a file, or standard output when nothing else
// does; a file that cannot be written exits with 4.
TEST_F(GraphmatchProgram, ReportDestinations) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    const std::string out = temporaryPath("m.csv");
    // Without -o the matches already use standard output, so a report sent there as well is one
    // output too many; example prints its own results there and cannot share it either. These
    // conflicts are usage errors with code 2, while a path that cannot be written gives 4.
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"match " + a + " " + b + " --report -", 2, "--report -: only one output can go to standard output"},
        {"match " + a + " " + b + " -o " + out + " --svg - --report -", 2, "only one output can go to standard output"},
        {"example --inliers 5 --report -", 2, "--report -: example prints its results on standard output"},
        {"match " + a + " " + b + " --report /nonexistent/dir/r.json", 4,
         "/nonexistent/dir/r.json: cannot write the file"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

}  // namespace
