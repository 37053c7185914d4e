// The graphmatch program run as a script runs it: its output and exit codes.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "temporary_folder.h"

namespace {

// Starts the built program through the shell and judges it by its exit code and merged output text
// alone. The fixture supplies a folder in which a test writes its CSV files; their paths go into
// the argument string for run, and the returned ProgramRun is compared with the expected code and
// fragments of text. The tests expect 0 for success, 2 for a usage error, 3 for bad input files
// and 4 for output that cannot be written.
struct ProgramRun {
    // The exit code, or -1 when the pipe could not be opened or the command did not exit normally.
    int status;
    std::string output;  // standard output and standard error together
};

ProgramRun run(const std::string& arguments) {
    // The shell splits this string, so a caller must quote an argument that holds spaces.
    const std::string command = std::string(GRAPHMATCH_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ProgramRun result{-1, ""};
    if (!pipe) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    // Closed only after the loop has read to the end of the output; closing earlier could break
    // off a program that is still writing.
    const int status = pclose(pipe);
    // WEXITSTATUS has a meaning only when WIFEXITED is true.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Each test writes its files into a fresh folder of its own.
class GraphmatchProgram : public ::testing::Test {
protected:
    // Gives a path without creating the file, as needed for output the program is to write.
    std::string temporaryPath(const std::string& name) const { return folder_.file(name); }

    std::string temporaryFile(const std::string& name, const std::string& contents) const {
        const std::string path = temporaryPath(name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the program reads it.
        std::ofstream(path) << contents;
        return path;
    }

private:
    TemporaryFolder folder_;
};

// The fifth point lies off centre. Without it the square would match itself equally well in
// several rotations and no single answer would be right.
const char* kSquare = "x,y\n0,0\n1,0\n1,1\n0,1\n0.5,0.3\n";
// kSquare rotated by 90 degrees, doubled, shifted, and listed as points 3, 1, 5, 2, 4.
const char* kMovedSquare = "0,3\n2,1\n1.4,2\n2,3\n0,1\n";

TEST_F(GraphmatchProgram, HelpAndUsageErrors) {
    const ProgramRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("experiment"), std::string::npos);
    EXPECT_NE(help.output.find("Exit codes"), std::string::npos);
    EXPECT_EQ(run("match --help").status, 0);
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("frobnicate").status, 2);
    EXPECT_EQ(run("experiment --trials zero").status, 2);
    EXPECT_EQ(run("match only-one.csv").status, 2);
    EXPECT_EQ(run("example --method other").status, 2);
}

TEST_F(GraphmatchProgram, MatchesTwoFilesAndWritesCsv) {
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    const ProgramRun r = run("match " + a + " " + b + " --triangles-per-point 6 --neighbours 6");
    ASSERT_EQ(r.status, 0) << r.output;
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.output.rfind("point1,point2,confidence\n", 0), 0u) << r.output;
    // The newline and the last comma pin down both whole numbers and leave the confidence open.
    // Points count from 1: point 1, (0, 0), moves to (2, 1), the second line of the other file.
    for (const char* line : {"\n1,2,", "\n2,4,", "\n3,1,", "\n4,5,", "\n5,3,"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " missing from\n" << r.output;

    const std::string out = temporaryPath("matches.csv"), svg = temporaryPath("m.svg");
    const ProgramRun toFile = run("match " + a + " " + b + " --method power -o " + out + " --svg " + svg);
    ASSERT_EQ(toFile.status, 0) << toFile.output;
    std::ifstream written(out), picture(svg);
    std::string header, svgStart;
    std::getline(written, header);
    std::getline(picture, svgStart);
    EXPECT_EQ(header, "point1,point2,confidence");
    EXPECT_EQ(svgStart.rfind("<svg", 0), 0u);
}

TEST_F(GraphmatchProgram, BadInputFilesExitWithThree) {
    const std::string good = temporaryFile("good.csv", kSquare);
    const ProgramRun missing = run("match /nonexistent/a.csv " + good);
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.output.find("/nonexistent/a.csv: cannot open the file"), std::string::npos) << missing.output;

    // The semicolon is on the third line, and the message must name that line, counting from 1.
    const std::string bad = temporaryFile("bad.csv", "0,0\n1,0\n1;1\n");
    const ProgramRun malformed = run("match " + good + " " + bad);
    EXPECT_EQ(malformed.status, 3);
    EXPECT_NE(malformed.output.find("bad.csv:3: expected two finite numbers"), std::string::npos) << malformed.output;

    std::string many;
    // One point more than the 250 allowed, all at different grid positions, so that only their
    // number is wrong.
    for (int p = 0; p < 251; ++p) many += std::to_string(p % 17) + "," + std::to_string(p / 17) + "\n";
    const ProgramRun tooMany = run("match " + good + " " + temporaryFile("many.csv", many));
    EXPECT_EQ(tooMany.status, 3);
    EXPECT_NE(tooMany.output.find("at most 250 points"), std::string::npos) << tooMany.output;

    const std::string tiny = temporaryFile("tiny.csv", "0,0\n1,1\n");
    const ProgramRun tooFew = run("match " + tiny + " " + good);
    EXPECT_EQ(tooFew.status, 3);
    EXPECT_NE(tooFew.output.find("at least 3 points"), std::string::npos);
}

TEST_F(GraphmatchProgram, UnwritableOutputExitsWithFour) {
    // Valid inputs, so that the failure can come only from writing the output.
    const std::string a = temporaryFile("a.csv", kSquare), b = temporaryFile("b.csv", kMovedSquare);
    EXPECT_EQ(run("match " + a + " " + b + " -o /nonexistent/dir/out.csv").status, 4);
    EXPECT_EQ(run("example --inliers 5 --svg /nonexistent/dir/out.svg").status, 4);
}

TEST_F(GraphmatchProgram, ExampleAndSmallExperimentReportBothMethods) {
    const std::string svg = temporaryPath("example.svg");
    const ProgramRun example = run("example --inliers 12 --noise 0 --svg " + svg);
    ASSERT_EQ(example.status, 0) << example.output;
    // The spaces belong to the expected text, so a change to the column layout fails here too.
    EXPECT_NE(example.output.find("random walk (dravel)         accuracy 100.0%"), std::string::npos) << example.output;
    EXPECT_NE(example.output.find("power iteration (sunmere)    accuracy 100.0%"), std::string::npos) << example.output;

    const ProgramRun table = run("experiment --inliers 8 --noise 0,0.01 --outliers 0,2 --trials 2");
    ASSERT_EQ(table.status, 0) << table.output;
    EXPECT_NE(table.output.find("walk acc"), std::string::npos);
    // Of the noise and outlier combinations only the one with neither is checked for its figures,
    // where both methods should be fully right.
    EXPECT_NE(table.output.find("   0.000         0        100.0%        100.0%"), std::string::npos) << table.output;
}

}  // namespace
