// The interrupt hook of the cores and the pipeline: a hook that asks to stop
// at its N-th poll ends the call with graphmatch::Interrupted at exactly that
// poll (and, under the sanitizer build, with nothing leaked); a hook that is
// polled but never asks leaves every result bit as without a hook.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "interrupt.h"
#include "pipeline/match_point_sets.h"
#include "pipeline/match_report.h"
#include "point_set_matching.h"
#include "power_iteration.h"
#include "random_walk.h"

namespace {

using graphmatch::InterruptHook;
using graphmatch::Interrupted;

// Counts its polls; asks to stop at poll `stopAt` (0: never).
struct CountingHook {
    long polls = 0;
    long stopAt = 0;
    static bool requested(void* context) {
        auto* self = static_cast<CountingHook*>(context);
        ++self->polls;
        return self->stopAt > 0 && self->polls >= self->stopAt;
    }
    InterruptHook hook() { return {&CountingHook::requested, this}; }
};

// M x N candidates, `count` random third-order entries.
struct Problem {
    std::int32_t M, N;
    std::vector<double> X;
    std::vector<std::int32_t> idx3;
    std::vector<double> val3;
    std::int32_t count() const { return static_cast<std::int32_t>(val3.size()); }
};

Problem randomProblem(std::int32_t M, std::int32_t N, std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> candidate(0, M * N - 1);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    Problem p{M, N, std::vector<double>(static_cast<std::size_t>(M) * N, 1.0 / (M * N)), {}, {}};
    p.idx3.resize(3 * count);
    for (auto& k : p.idx3) k = candidate(random);
    p.val3.resize(count);
    for (auto& v : p.val3) v = value(random);
    return p;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::vector<double> walk(const Problem& p, std::int32_t maxIter, double alpha, const InterruptHook& hook = {}) {
    std::vector<double> out(p.X.size(), 0.0);
    graphmatch::randomWalkMatch(p.X.data(), p.M, p.N, nullptr, nullptr, 0, nullptr, nullptr, 0, p.idx3.data(),
                                p.val3.data(), p.count(), maxIter, alpha, out.data(), hook);
    return out;
}

std::vector<double> power(const Problem& p, std::int32_t mode, const InterruptHook& hook = {}) {
    std::vector<double> out(p.X.size() + 1, 0.0);
    graphmatch::runPowerIteration(p.X.data(), p.M, p.N, nullptr, nullptr, 0, nullptr, nullptr, 0, p.idx3.data(),
                                  p.val3.data(), p.count(), 1, mode, out.data(), &out.back(), hook);
    return out;
}

// Shapes where a poll falls inside the walk's entries, inside the balancing
// and between iterations.
struct Case {
    const char* name;
    std::int32_t M, N;
    std::size_t count;
    std::int32_t maxIter;
    double alpha;
};
const Case kCases[] = {
    {"square, many entries", 60, 60, 400000, 40, 0.5},
    {"wide, cycling (alpha beyond 1)", 20, 90, 30000, 300, 4.5625},
    {"tall, few entries", 120, 15, 500, 200, 0.2},
};

TEST(InterruptHook, PolledButNeverAskingChangesNoBit) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Problem p = randomProblem(c.M, c.N, c.count, 11);
        CountingHook never;
        EXPECT_TRUE(sameBits(walk(p, c.maxIter, c.alpha), walk(p, c.maxIter, c.alpha, never.hook())));
        EXPECT_GT(never.polls, 0) << "the walk never polled";
        for (std::int32_t mode : {0, 1, 2}) {
            CountingHook quiet;
            EXPECT_TRUE(sameBits(power(p, mode), power(p, mode, quiet.hook()))) << "mode " << mode;
            EXPECT_GT(quiet.polls, 0) << "the power iteration never polled, mode " << mode;
        }
    }
}

TEST(InterruptHook, StopsTheCoresAtTheRequestedPoll) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Problem p = randomProblem(c.M, c.N, c.count, 12);
        CountingHook counted;
        walk(p, c.maxIter, c.alpha, counted.hook());
        for (long stopAt : {1L, (counted.polls + 1) / 2, counted.polls}) {
            CountingHook stop{0, stopAt};
            EXPECT_THROW(walk(p, c.maxIter, c.alpha, stop.hook()), Interrupted) << "walk, poll " << stopAt;
            EXPECT_EQ(stop.polls, stopAt) << "the walk went on polling after it was asked to stop";
        }
        CountingHook powerPolls;
        power(p, 2, powerPolls.hook());
        for (long stopAt : {1L, powerPolls.polls}) {
            CountingHook stop{0, stopAt};
            EXPECT_THROW(power(p, 2, stop.hook()), Interrupted) << "power, poll " << stopAt;
            EXPECT_EQ(stop.polls, stopAt);
        }
    }
}

// The walk polls about every kInterruptPollWork units of work: a long call
// polls often, and at least once per iteration's worth of balancing.
TEST(InterruptHook, PollsInProportionToTheWork) {
    const Problem p = randomProblem(150, 150, 300000, 13);
    CountingHook counted;
    walk(p, 3, 4.5625, counted.hook());
    // Three walks over 3e5 entries alone are 3e5 * 3 / 2^18 > 3 polls.
    EXPECT_GE(counted.polls, 4);
}

matching::PointSet randomPoints(int n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    matching::PointSet set;
    for (int k = 0; k < 2 * n; ++k) set.xy.push_back(coordinate(random));
    return set;
}

// The pipeline from the sets to the report, on every path: the small one
// (the dense cores, the refinement), the small one with set 2's triangles
// sampled, and the large one (seed, growth, sparse matchers) on related
// sets, on unrelated ones (where it stops after the growth) and on sets of
// one place (where every query ties).
struct PipelineCase {
    const char* name;
    matching::PointSet first, second;
    matching::Method method;
    int allTriplesMaxPoints = matching::kAllTriplesMaxPoints;
    double sampledDescriptors = 25e6;
};

matching::PointSet relatedTo(const matching::PointSet& set) {
    matching::PointSet out;
    for (int p = set.size() - 1; p >= 0; --p)
        out.xy.insert(out.xy.end(), {0.6 * set.xy[2 * p] - 0.8 * set.xy[2 * p + 1] + 3.0,
                                     0.8 * set.xy[2 * p] + 0.6 * set.xy[2 * p + 1] - 1.0});
    return out;
}

std::vector<PipelineCase> pipelineCases() {
    const matching::PointSet related = randomPoints(200, 23), few = randomPoints(20, 21);
    matching::PointSet onePlace;
    for (int p = 0; p < 200; ++p) onePlace.xy.insert(onePlace.xy.end(), {4.0, 2.0});
    return {{"small", few, relatedTo(few), matching::Method::RandomWalk},
            {"small, set 2 sampled", randomPoints(12, 24), randomPoints(80, 25), matching::Method::PowerIteration, 40,
             2e5},
            {"large, related", related, relatedTo(related), matching::Method::RandomWalk},
            {"large, unrelated", randomPoints(200, 26), randomPoints(210, 27), matching::Method::PowerIteration},
            {"large, one place", onePlace, onePlace, matching::Method::RandomWalk}};
}

struct PipelineRun {
    matching::PointSetMatch found;
    matching::MatchReport report;
};

PipelineRun runPipeline(const PipelineCase& c, const InterruptHook& hook) {
    matching::PipelineParameters p;
    p.interrupt = hook;
    p.allTriplesMaxPoints = c.allTriplesMaxPoints;
    p.sampledDescriptors = c.sampledDescriptors;
    std::mt19937_64 random(5);
    const auto problem = matching::describeProblem(c.first, c.second, p, random);
    PipelineRun run{matching::matchProblem(problem, c.method, p), {}};
    run.report = matching::reportOnProblem(c.first, c.second, problem, run.found, c.method, p);
    return run;
}

TEST(InterruptHook, StopsThePipelineAndLeavesItsResultsAlone) {
    for (const PipelineCase& c : pipelineCases()) {
        SCOPED_TRACE(c.name);
        const PipelineRun expected = runPipeline(c, {});
        CountingHook never;
        const PipelineRun found = runPipeline(c, never.hook());
        EXPECT_EQ(found.found.matching.match, expected.found.matching.match);
        EXPECT_TRUE(sameBits(found.found.matching.confidence, expected.found.matching.confidence));
        EXPECT_EQ(found.report.scale, expected.report.scale);
        EXPECT_EQ(found.report.warnings.size(), expected.report.warnings.size());
        EXPECT_GT(never.polls, 0);
        for (long stopAt : {1L, (never.polls + 1) / 2, never.polls}) {
            CountingHook stop{0, stopAt};
            EXPECT_THROW(runPipeline(c, stop.hook()), Interrupted) << "poll " << stopAt;
            EXPECT_EQ(stop.polls, stop.stopAt);
        }
    }
}

}  // namespace
