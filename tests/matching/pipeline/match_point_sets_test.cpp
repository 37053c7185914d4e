// The pipeline's progress hook: told the stages in order on the calling
// thread alone, whatever the threads of the match, with fractions from 0 to
// 1; and the result the same to the bit with it or without.
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/synthetic.h"
#include "pipeline/match_point_sets.h"

using namespace matching;

namespace {

// The caller's id is taken when the object is built, so a Told must be created on the very thread
// that then runs the match.
struct Told {
    std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;  // a call from another thread
    std::vector<std::pair<std::string, double>> calls;

    // Static, so that its address can be handed over as a plain function; the context pointer
    // brings back the Told to write to. Nothing is locked, so the log relies on calls coming one
    // at a time.
    static void record(void* context, const char* stage, double fraction) {
        auto* told = static_cast<Told*>(context);
        // Once set the flag stays set, so a single stray call among many still shows at the end.
        told->elsewhere = told->elsewhere || std::this_thread::get_id() != told->caller;
        told->calls.emplace_back(stage, fraction);
    }
};

struct ProgressCase {
    const char* name;
    int inliers, outliers;
    bool outliersInBoth, allowMirror;
    std::vector<std::string> stages;  // each told at least once
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, StagesInOrderOnTheCallingThreadAndTheSameResult) {
    const ProgressCase& c = GetParam();
    SyntheticParameters synthetic;
    synthetic.inliers = c.inliers;
    synthetic.outliers = c.outliers;
    synthetic.outliersInBoth = c.outliersInBoth;
    synthetic.noise = 0.01;
    std::mt19937_64 random(9);
    const SyntheticProblem problem = makeSyntheticProblem(synthetic, random);
    MatchRequest request;
    // More than one thread, so that a call made from a worker could happen and would set the
    // elsewhere flag.
    request.parameters.threads = 3;
    request.parameters.allowMirror = c.allowMirror;
    const MatchedPointSets plain = matchPointSets(problem.first, problem.second, request);
    Told told;
    // The same request is used again with only the hook added, so a difference between the two
    // results can come only from it. The hook holds a bare pointer to told, which has to outlive
    // the call.
    request.parameters.progress = {&Told::record, &told};
    const MatchedPointSets seen = matchPointSets(problem.first, problem.second, request);

    EXPECT_EQ(plain.matching.match, seen.matching.match);
    // Fatal on a mismatch, because the memcmp below reads plain's length from both arrays.
    ASSERT_EQ(plain.matching.confidence.size(), seen.matching.confidence.size());
    // Comparing bytes is stricter than ==, which would take 0.0 and -0.0 for equal.
    EXPECT_EQ(std::memcmp(plain.matching.confidence.data(), seen.matching.confidence.data(),
                          sizeof(double) * plain.matching.confidence.size()),
              0);
    EXPECT_EQ(plain.report.score, seen.report.score);
    EXPECT_EQ(plain.report.scale, seen.report.scale);
    EXPECT_EQ(plain.report.warnings.size(), seen.report.warnings.size());

    EXPECT_FALSE(told.elsewhere);
    // Stops here when nothing was told, since front() and back() need a non-empty vector.
    ASSERT_FALSE(told.calls.empty());
    EXPECT_EQ(told.calls.front(), std::make_pair(std::string("describe"), 0.0));
    EXPECT_EQ(told.calls.back(), std::make_pair(std::string("report"), 1.0));
    for (std::size_t k = 0; k < told.calls.size(); ++k) {
        const auto& [stage, fraction] = told.calls[k];
        EXPECT_TRUE(fraction >= 0.0 && fraction <= 1.0) << stage << " " << fraction;
        // Within one stay in a stage the share done only grows.
        if (k > 0 && told.calls[k - 1].first == stage) {
            // Equal fractions pass, and a change of stage starts the comparison afresh: 1.0 in one
            // stage may be followed by 0.0 in the next.
            EXPECT_GE(fraction, told.calls[k - 1].second) << stage;
        }
    }
    // Checks presence only, so a stage told but not listed does not fail the case.
    for (const std::string& stage : c.stages) {
        bool found = false;
        for (const auto& call : told.calls) found = found || call.first == stage;
        EXPECT_TRUE(found) << stage;
    }
    // The report stage holds the mirrored orientation's match, untold.
    std::size_t reports = 0;
    // Each true adds 1. The closing call at 1.0 is one of the two, which leaves exactly one before
    // it.
    for (const auto& call : told.calls) reports += call.first == "report";
    EXPECT_EQ(reports, 2u);
}

// The lambda turns each case's name into the test's suffix, so names must be unique and made of
// letters, digits or underscores. Only LargePath expects seed, growth and candidates.
INSTANTIATE_TEST_SUITE_P(
    Table, Progress,
    ::testing::Values(
        ProgressCase{"Small", 14, 4, true, false, {"describe", "affinities", "matcher", "search", "polish", "report"}},
        ProgressCase{"BothOrientations", 14, 4, true, true, {"affinities", "matcher", "search", "polish"}},
        ProgressCase{"SampledSecondSet", 20, 240, false, false, {"affinities", "search", "polish"}},
        ProgressCase{"LargePath", 90, 10, true, false,
                     {"describe", "seed", "growth", "candidates", "matcher", "search", "polish", "report"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
