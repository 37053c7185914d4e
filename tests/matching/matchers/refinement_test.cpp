// The local search on the third-order score: it reaches a better matching by
// the moves it makes, never lowers the score, and the support it reports is
// what one added pair would contribute.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "affinities/affinities.h"
#include "experiment/synthetic.h"
#include "matchers/refinement.h"
#include "point_set_matching.h"

namespace matching {
namespace {

// Entries over candidates i + a * n1 of a 3 x 4 problem.
Affinities entries(std::initializer_list<std::array<int, 6>> list) {
    Affinities a;
    std::vector<std::int32_t> c[3];
    for (const auto& e : list) {
        for (int r = 0; r < 3; ++r) c[r].push_back(e[r] + e[r + 3] * 3);
        a.values.push_back(1.0);
    }
    for (int r = 0; r < 3; ++r) a.indices.insert(a.indices.end(), c[r].begin(), c[r].end());
    return a;
}

TEST(Refinement, MovesAndSwapsReachTheBetterMatching) {
    // Points 0, 1, 2 of set 1; the entries support 0->0, 1->1, 2->2 twice
    // (two listings of the triangle) and 0->3, 1->1, 2->2 once.
    const Affinities a = entries({{0, 1, 2, 0, 1, 2}, {0, 1, 2, 0, 1, 2}, {0, 1, 2, 3, 1, 2}});
    struct Case {
        const char* name;
        std::vector<int> start;
    };
    const Case cases[] = {
        {"one move to a free point", {3, 1, 2}},
        {"a swap", {1, 0, 2}},
        {"already best", {0, 1, 2}},
        {"unmatched points", {-1, 1, 2}},
    };
    for (const Case& c : cases) {
        const std::vector<int> refined = refineMatching(a, 3, 4, c.start);
        EXPECT_GE(matchingScore(a, refined, 3, 4), matchingScore(a, c.start, 3, 4)) << c.name;
        EXPECT_EQ(matchingScore(a, refined, 3, 4), 2.0) << c.name;
    }
    // No entry supports a swap of a matching without support: it stays.
    EXPECT_EQ(refineMatching(a, 3, 4, {1, 0, 3}), (std::vector<int>{1, 0, 3}));
}

TEST(Refinement, SupportIsWhatAddingThePairWouldGain) {
    const Affinities a = entries({{0, 1, 2, 0, 1, 2}, {0, 1, 2, 3, 1, 2}});
    const std::vector<double> s = matchingSupport(a, 3, 4, {-1, 1, 2});
    EXPECT_EQ(s[0 * 4 + 0], 1.0);
    EXPECT_EQ(s[0 * 4 + 3], 1.0);
    EXPECT_EQ(s[0 * 4 + 1], 0.0);
    EXPECT_EQ(s[1 * 4 + 1], 0.0);  // point 0 is unmatched: no entry holding 1->1 is complete
}

TEST(Refinement, NeverLowersTheScoreOfTheMatchersResult) {
    std::mt19937_64 random(3);
    SyntheticParameters sp;
    sp.inliers = 10;
    sp.outliers = 40;
    sp.outliersInBoth = false;
    sp.gaussianPoints = true;
    sp.noise = 0.03;
    for (int trial = 0; trial < 4; ++trial) {
        const SyntheticProblem problem = makeSyntheticProblem(sp, random);
        const DescribedProblem a = describeProblem(problem.first, problem.second, {}, random);
        // The geometric polish after the search may trade score for fit;
        // here the search is judged on its own.
        PipelineParameters refined;
        refined.polish = false;
        PipelineParameters plain = refined;
        plain.refine = false;
        for (Method method : {Method::RandomWalk, Method::PowerIteration}) {
            const PointSetMatch without = matchProblem(a, method, plain);
            const PointSetMatch with = matchProblem(a, method, refined);
            EXPECT_GE(with.score, without.score) << methodName(method) << ", trial " << trial;
            EXPECT_EQ(with.score, matchingScore(a.orientation[0], with.matching.match, a.n1, a.n2));
            const std::vector<int> again = refineMatching(a.orientation[0], a.n1, a.n2, with.matching.match);
            EXPECT_EQ(again, with.matching.match) << "a refined matching is a local optimum";
        }
    }
}

TEST(Growth, GrowsTheTrueMatchingFromItsEntriesAndRespectsTheBudget) {
    std::mt19937_64 random(11);
    SyntheticParameters sp;
    sp.inliers = 10;
    sp.outliers = 40;
    sp.outliersInBoth = false;
    sp.gaussianPoints = true;
    const SyntheticProblem problem = makeSyntheticProblem(sp, random);
    const DescribedProblem a = describeProblem(problem.first, problem.second, {}, random);
    const Affinities& e = a.orientation[0];
    const std::vector<int> grown = bestGrownMatching(e, a.n1, a.n2, 3, 1e8);
    EXPECT_EQ(grown, problem.truth);
    // No seed, or a budget of one seed: still a one-to-one matching, scoring
    // no more than the best of many seeds.
    EXPECT_EQ(bestGrownMatching(e, a.n1, a.n2, 0, 1e8), std::vector<int>(a.n1, -1));
    const std::vector<int> one = bestGrownMatching(e, a.n1, a.n2, 3, 1.0);
    std::vector<int> seen(a.n2, 0);
    for (int m : one) {
        if (m >= 0) {
            EXPECT_EQ(seen[m]++, 0);
        }
    }
    EXPECT_LE(matchingScore(e, one, a.n1, a.n2), matchingScore(e, grown, a.n1, a.n2));
    EXPECT_EQ(bestGrownMatching(Affinities{}, 3, 4, 3, 1e8), (std::vector<int>{-1, -1, -1}));
}

}  // namespace
}  // namespace matching
