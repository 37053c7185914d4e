// What the pipeline says when memory runs out, and the point reader's
// line-by-line reading of files.
#include <cstdio>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>
#include <new>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "io/point_files.h"
#include "memory/out_of_memory.h"
#include "temporary_folder.h"

namespace {

using matching::FrontEnd;
using matching::MemoryStage;
using matching::OutOfMemory;
using matching::PipelineParameters;

struct StageCase {
    MemoryStage stage;
    int n1, n2;            // a problem of this stage
    int largerN1, largerN2;  // and a larger one
    double growth;           // at least this factor larger (the sampled path keeps to its budget)
    const char* name;
    const char* program;  // the way out as the program words it
    const char* python;
    const char* matlab;
};

const StageCase kStages[] = {
    {MemoryStage::SecondSetTriangles, 10, 150, 10, 250, 2, "describing set 2's triangles",
     "--all-triples-max-points 0 --sampled-descriptors ", "all_triples_max_points=0, sampled_descriptors=",
     "'AllTriplesMaxPoints', 0, 'SampledDescriptors', "},
    {MemoryStage::SampledTriangles, 30, 1000, 60, 50000, 1, "describing set 2's sampled triangles",
     "--sampled-descriptors ", "sampled_descriptors=", "'SampledDescriptors', "},
    {MemoryStage::Matcher, 20, 60, 60, 60, 1.2, "in the matcher", "--neighbours ", "neighbours=", "'Neighbours', "},
    {MemoryStage::LargeSets, 1000, 1000, 20000, 20000, 2, "matching the large sets", "give smaller sets",
     "give smaller sets", "give smaller sets"},
};

class EveryStage : public ::testing::TestWithParam<StageCase> {};

// The estimate grows with the problem, and the message names the stage,
// the estimate and the way out in each front end's words.
TEST_P(EveryStage, NamesTheStageAndTheWayOut) {
    const StageCase& c = GetParam();
    const PipelineParameters p;
    const double small = matching::memoryEstimate(c.stage, c.n1, c.n2, p);
    const double large = matching::memoryEstimate(c.stage, c.largerN1, c.largerN2, p);
    EXPECT_GT(small, 1e6);
    EXPECT_GE(large, c.growth * small);

    const OutOfMemory failed(c.stage, c.largerN1, c.largerN2, p);
    EXPECT_EQ(failed.stage(), c.stage);
    EXPECT_EQ(failed.bytes(), large);
    const std::string prefix = std::string("out of memory ") + c.name + " (" + matching::aboutBytes(large) + "): ";
    for (const auto& [frontEnd, wayOut] : {std::pair{FrontEnd::Program, c.program},
                                           std::pair{FrontEnd::Python, c.python},
                                           std::pair{FrontEnd::Matlab, c.matlab}}) {
        const std::string text = failed.message(frontEnd);
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_NE(text.find(wayOut), std::string::npos) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
    EXPECT_EQ(std::string(failed.what()), failed.message(FrontEnd::Program));
}

INSTANTIATE_TEST_SUITE_P(OutOfMemory, EveryStage, ::testing::ValuesIn(kStages));

// The sampled path's estimate follows its budget, and the budget suggested
// is a fraction of the one that failed.
TEST(OutOfMemory, SampledBudgetIsWhatTheWayOutLowers) {
    PipelineParameters p;
    const double full = matching::memoryEstimate(MemoryStage::SampledTriangles, 30, 5000, p);
    p.sampledDescriptors /= 5;
    const double fifth = matching::memoryEstimate(MemoryStage::SampledTriangles, 30, 5000, p);
    EXPECT_LT(fifth, full / 3);
    p.sampledDescriptors = 8e6;
    const std::string text = OutOfMemory(MemoryStage::SampledTriangles, 30, 5000, p).message(FrontEnd::Program);
    const std::size_t at = text.find("--sampled-descriptors ");
    ASSERT_NE(at, std::string::npos) << text;
    const double suggested = std::stod(text.substr(at + 22));
    EXPECT_GE(suggested, 1e5) << text;
    EXPECT_LE(suggested, 2e6) << text;
}

// Entries rather than set 2's triangles fill the memory: fewer neighbours.
TEST(OutOfMemory, ManyEntriesAskForFewerNeighbours) {
    PipelineParameters p;
    p.neighbours = 1000;
    const std::string text = OutOfMemory(MemoryStage::SecondSetTriangles, 60, 60, p).message(FrontEnd::Program);
    EXPECT_NE(text.find("describing set 2's triangles"), std::string::npos) << text;
    EXPECT_NE(text.find("--neighbours 250"), std::string::npos) << text;
}

TEST(OutOfMemory, AboutBytes) {
    const std::pair<double, const char*> cases[] = {
        {512, "about 510 bytes"}, {999.4, "about 1.0 KB"}, {1.94e9, "about 1.9 GB"},
        {2.5e8, "about 250 MB"},  {12345678, "about 12 MB"}, {9.96e6, "about 10 MB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(matching::aboutBytes(bytes), text) << bytes;
}

// A failed allocation in a stage is reported as that stage's; one that an
// inner stage already reported keeps its stage.
TEST(OutOfMemory, DuringStageNamesTheInnermostStage) {
    const PipelineParameters p;
    try {
        matching::duringStage(MemoryStage::Matcher, 20, 60, p, []() -> int { throw std::bad_alloc(); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const OutOfMemory& e) {
        EXPECT_EQ(e.stage(), MemoryStage::Matcher);
    }
    try {
        matching::duringStage(MemoryStage::LargeSets, 100, 200, p, [&] {
            return matching::duringStage(MemoryStage::SampledTriangles, 30, 1000, p,
                                         []() -> int { throw std::bad_alloc(); });
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const OutOfMemory& e) {
        EXPECT_EQ(e.stage(), MemoryStage::SampledTriangles);
    }
    EXPECT_EQ(matching::duringStage(MemoryStage::Matcher, 20, 60, p, [] { return 7; }), 7);
}

// A stage whose memory the data decide is refused before it allocates when
// the process has no room for it, in the stage's words with that amount.
TEST(OutOfMemory, ReserveRefusesWhatTheLimitLeavesNoRoomFor) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#else
    const PipelineParameters p;
    EXPECT_GT(matching::availableMemory(), 0.0);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    ASSERT_GT(pages, 0);
    const double used = static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(used + 300e6);
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < lowered.rlim_cur) GTEST_SKIP() << "already limited";
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
    const double available = matching::availableMemory();
    bool refused = false;
    std::string text;
    try {
        matching::reserveMemory(MemoryStage::LargeSets, 2e9, 200000, 200000, p);
    } catch (const OutOfMemory& e) {
        refused = true;
        text = e.what();
    }
    bool smallRefused = false;
    try {
        matching::reserveMemory(MemoryStage::LargeSets, 1e7, 200000, 200000, p);
    } catch (const OutOfMemory&) {
        smallRefused = true;
    }
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_LE(available, 300e6);
    EXPECT_GT(available, 100e6);
    EXPECT_TRUE(refused);
    EXPECT_EQ(text, "out of memory matching the large sets (about 2.0 GB): give smaller sets");
    EXPECT_FALSE(smallRefused);
#endif
}

// ---- The reader takes a file a line at a time ----

// Read from the file and from a string, the same points: lines longer than
// the reader's buffer, more points than one of its blocks holds, a last line
// without its newline, a header and comments.
TEST(PointFileStreaming, FileReadsAsItsText) {
    TemporaryFolder folder;
    std::ostringstream text;
    text << "x,y\n# " << std::string(200000, 'c') << "\n";
    for (int i = 0; i < 70000; ++i) text << i * 0.5 << ", " << -i << "\n";
    text << std::string(100000, ' ') << "1.25,2.5\n\n3,4";
    const std::string path = folder.file("points.csv");
    std::ofstream(path, std::ios::binary) << text.str();

    const matching::PointSet fromFile = matching::readPointsFile(path);
    std::istringstream in(text.str());
    const matching::PointSet fromText = matching::readPoints(in, path);
    ASSERT_EQ(fromFile.size(), 70002);
    EXPECT_EQ(fromFile.xy, fromText.xy);
    EXPECT_EQ(fromFile.xy[2 * 69999 + 1], -69999.0);
    EXPECT_EQ(fromFile.xy.back(), 4.0);
}

// A bad line far into a file is named by its number, across buffers.
TEST(PointFileStreaming, BadLineAfterManyBuffers) {
    TemporaryFolder folder;
    std::ostringstream text;
    for (int i = 0; i < 50000; ++i) text << i << ";" << i << "\r\n";
    text << "1;x\n";
    const std::string path = folder.file("bad.csv");
    std::ofstream(path, std::ios::binary) << text.str();
    try {
        matching::readPointsFile(path);
        ADD_FAILURE() << "nothing thrown";
    } catch (const matching::InputError& e) {
        EXPECT_EQ(std::string(e.what()), path + ":50001: expected a finite number in column 2, found \"1;x\"");
    }
}

}  // namespace
