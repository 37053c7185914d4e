// The dense matchers end to end on a noise-free problem.
#include <random>

#include <gtest/gtest.h>

#include "affinities/sampling.h"
#include "experiment/synthetic.h"
#include "matchers/dense_matching.h"
#include "matchers/power_settled.h"

using namespace graphmatch;  // the cores
using namespace matching;

namespace {

TEST(Pipeline, BothMethodsMatchANoiseFreeProblemExactly) {
    std::mt19937_64 random(11);
    const SyntheticProblem problem = makeSyntheticProblem({15, 0, 0.0}, random);
    const PipelineParameters parameters;
    const auto triangles = sampleTriangles(15, 30, random);
    const Affinities a = buildAffinities(problem.first, problem.second, triangles, 15, 0.0);
    for (Method method : {Method::RandomWalk, Method::PowerIteration}) {
        const Matching m = matchAffinities(method, a, 15, 15, parameters);
        EXPECT_EQ(accuracy(m.match, problem.truth, 15), 1.0) << methodName(method);
        EXPECT_DOUBLE_EQ(matchingScore(a, m.match, 15, 15), matchingScore(a, problem.truth, 15, 15));
        for (double c : m.confidence) EXPECT_TRUE(c >= 0.0 && c <= 1.0);
    }
}

// The power iteration settles once every point's leading candidate has
// stayed for kSettledPowerRounds rounds, after at least kLeastPowerRounds:
// a change in any row starts the count again, ties go to the first.
TEST(RowLeaders, SettleOnceEveryRowsLeaderStays) {
    struct Case {
        const char* name;
        int changeAt;     // the round whose iterate moves a leader (0: none)
        int settledAt;    // the first round that answers true
    };
    const Case cases[] = {{"steady from the start", 0, kLeastPowerRounds},
                          {"a change before the fewest rounds end", kLeastPowerRounds - 5, kLeastPowerRounds - 5 + kSettledPowerRounds},
                          {"an early change", 5, kLeastPowerRounds}};
    for (const Case& c : cases) {
        // Two points of three candidates each; point 1's leader is a tie,
        // the first of equal values, until the change makes it the last.
        RowLeaders leaders({0, 3, 6});
        int settled = 0;
        for (int round = 1; round <= 200 && settled == 0; ++round) {
            const bool moved = c.changeAt > 0 && round >= c.changeAt;
            const std::vector<double> x{0.1, 0.9, 0.2 + 0.001 * round, 0.5, 0.5, moved ? 0.7 : 0.3};
            if (leaders.settled(x.data())) settled = round;
        }
        EXPECT_EQ(settled, c.settledAt) << c.name;
    }
}

}  // namespace
