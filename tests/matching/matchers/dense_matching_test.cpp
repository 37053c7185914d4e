// The dense matchers end to end on a noise-free problem.
#include <random>

#include <gtest/gtest.h>

#include "affinities/sampling.h"
#include "experiment/synthetic.h"
#include "matchers/dense_matching.h"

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

}  // namespace
