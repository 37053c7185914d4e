// Threads inside one match: every block runs once, a failure is thrown on
// the calling thread, which alone asks the interrupt hook, and the pipeline
// gives the same matching and report, bit for bit, whatever the number of
// threads.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "base/parallel.h"
#include "experiment/synthetic.h"
#include "pipeline/match_point_sets.h"

namespace {

using matching::forEachBlock;

// Checks forEachBlock on its own first, with atomic counters, a throwing block and a polling
// callback, and then through the whole pipeline. The pipeline part builds one synthetic problem
// per PathCase, matches it with each of kMethods on one thread as the reference, and holds the
// runs with other thread settings to that reference. Floating-point results go through bitsOf, so
// the comparison has no tolerance.
TEST(ForEachBlock, RunsEveryBlockOnceOnAnyNumberOfThreads) {
    for (const int threads : {1, 2, 5, 64}) {
        // 37 divides evenly by neither 2 nor 5 and is less than 64, so the loop covers uneven
        // shares as well as more threads than blocks. Counters are atomic because blocks may run
        // concurrently, and they start at zero.
        std::vector<std::atomic<int>> runs(37);
        forEachBlock(runs.size(), threads, {}, [&](std::size_t b, graphmatch::InterruptPoll&) { ++runs[b]; });
        for (std::size_t b = 0; b < runs.size(); ++b) EXPECT_EQ(runs[b].load(), 1) << threads << " threads, block " << b;
    }
}

TEST(ForEachBlock, AFailedBlockIsThrownOnTheCallingThread) {
    for (const int threads : {1, 4})
        EXPECT_THROW(forEachBlock(400, threads, {},
                                  [&](std::size_t b, graphmatch::InterruptPoll&) {
                                      // With several threads this may be thrown on a worker, where
                                      // an exception leaving a std::thread's function would end
                                      // the process; EXPECT_THROW sees it only if it is carried
                                      // back to the caller.
                                      if (b == 3) throw std::runtime_error("block 3");
                                  }),
                     std::runtime_error)
            << threads << " threads";
}

TEST(ForEachBlock, OnlyTheCallingThreadAsksTheHook) {
    struct Asked {
        // Initialised where `asked` is constructed, hence the id of the test's thread, the same
        // one that calls forEachBlock below.
        std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> elsewhere{0};
        std::atomic<bool> stop{false};
    } asked;
    // The lambda captures nothing and reaches its state through the context pointer, so `asked`
    // must outlive both forEachBlock calls.
    const graphmatch::InterruptHook hook{[](void* context) {
                                             auto* a = static_cast<Asked*>(context);
                                             if (std::this_thread::get_id() != a->caller) ++a->elsewhere;
                                             return a->stop.load();
                                         },
                                         &asked};
    const auto polling = [](std::size_t, graphmatch::InterruptPoll& poll) { poll.add(graphmatch::kInterruptPollWork); };
    // With stop still false this run has to finish normally; an Interrupted here would fail the
    // test.
    forEachBlock(1000, 4, hook, polling);
    asked.stop = true;
    EXPECT_THROW(forEachBlock(1000, 4, hook, polling), graphmatch::Interrupted);
    // A hook that was never asked would also leave this count at 0; the Interrupted expected
    // above, which depends on stop being read, rules that out.
    EXPECT_EQ(asked.elsewhere.load(), 0);
}

// Comparing doubles with == would take 0.0 and -0.0 as equal and a NaN as different from itself;
// their bit patterns avoid both. memcpy reads the representation without breaking the aliasing
// rules.
std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
    return bits;
}

// Each path of the pipeline: the small one, from a similarity found first
// and over every candidate, the small one with set 2's triangles sampled,
// the large one (with its candidates' triangles in one block, and in
// several).
struct PathCase {
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
    // digits and underscores.
    const char* name;
    int inliers, outliers;
    bool similarityFirst = true;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in PathCase's namespace.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class SameResultWhateverTheThreads : public ::testing::TestWithParam<PathCase> {};

TEST_P(SameResultWhateverTheThreads, MatchingConfidencesAndReport) {
    const PathCase& c = GetParam();
    matching::SyntheticParameters sp;
    sp.inliers = c.inliers;
    sp.outliers = c.outliers;
    // Outliers go to set 2 alone: the "sampled" case matches 10 points against 260.
    sp.outliersInBoth = false;
    sp.noise = 0.01;
    std::mt19937_64 random(3);
    const matching::SyntheticProblem problem = matching::makeSyntheticProblem(sp, random);
    for (const matching::Method method : matching::kMethods) {
        matching::MatchRequest one;
        one.method = method;
        one.parameters.threads = 1;
        one.parameters.sampledDescriptors = 2e5;  // a small budget keeps the sampled path cheap
        one.parameters.similarityFirst = c.similarityFirst;
        const matching::MatchedPointSets reference = matching::matchPointSets(problem.first, problem.second, one);
        for (const int threads : {3, 0}) {
            // Copied from the reference request, so that the thread setting is the only difference
            // between the two runs.
            matching::MatchRequest many = one;
            many.parameters.threads = threads;
            const matching::MatchedPointSets got = matching::matchPointSets(problem.first, problem.second, many);
            SCOPED_TRACE(std::string(matching::methodKey(method)) + ", threads " + std::to_string(threads));
            EXPECT_EQ(got.matching.match, reference.matching.match);
            EXPECT_EQ(bitsOf(got.matching.confidence), bitsOf(reference.matching.confidence));
            // Both sides must list the six fields in the same order, as the vectors are compared
            // position by position.
            EXPECT_EQ(bitsOf({got.report.scale, got.report.rotation, got.report.tx, got.report.ty,
                              got.report.residual, got.report.score}),
                      bitsOf({reference.report.scale, reference.report.rotation, reference.report.tx,
                              reference.report.ty, reference.report.residual, reference.report.score}));
            EXPECT_EQ(got.report.warnings.size(), reference.report.warnings.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SameResultWhateverTheThreads,
                         ::testing::Values(PathCase{"small", 14, 4}, PathCase{"small_every_candidate", 14, 4, false},
                                           PathCase{"sampled", 10, 250, false},
                                           PathCase{"large", 64, 4},
                                           PathCase{"large_several_blocks", 400, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
