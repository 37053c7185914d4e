// The choice among the search's candidates by the evidence of their polished
// fits: the true matching chosen over a wrong one that the search put first,
// the search's kept where nothing explains the sets better, and the growth
// keeping its best distinct matchings in score order.
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "candidate_pool.h"
#include "refinement.h"

using namespace matching;

namespace {

// Set 1: 10 points N(0, 1); set 2: their images under a similarity (scale
// 0.8, 30 degrees, shifted) with noise 0.01 per coordinate, then 100 outliers
// N(0, 1). truth[i] = i.
struct Fixture {
    PointSet first, second;
    std::vector<int> truth;
};

Fixture outlierFixture(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    Fixture f;
    const double c = 0.8 * std::cos(M_PI / 6), s = 0.8 * std::sin(M_PI / 6);
    for (int i = 0; i < 10; ++i) {
        const double x = gauss(random), y = gauss(random);
        f.first.xy.insert(f.first.xy.end(), {x, y});
        f.second.xy.insert(f.second.xy.end(),
                           {c * x - s * y + 0.3 + 0.01 * gauss(random), s * x + c * y - 0.2 + 0.01 * gauss(random)});
        f.truth.push_back(i);
    }
    for (int k = 0; k < 100; ++k) f.second.xy.insert(f.second.xy.end(), {gauss(random), gauss(random)});
    return f;
}

PoolCandidate candidate(const std::vector<int>& match, double score) {
    return {match, std::vector<double>(match.size(), 0.5), score};
}

// A wrong matching: every point paired with an outlier of set 2.
std::vector<int> intoOutliers() {
    std::vector<int> m;
    for (int i = 0; i < 10; ++i) m.push_back(10 + 7 * i);
    return m;
}

TEST(PairEvidence, IsHighForTruePairsAndLowByChance) {
    const Fixture f = outlierFixture(1);
    const PointIndex index(f.second);
    const double c = 0.8 * std::cos(M_PI / 6), s = 0.8 * std::sin(M_PI / 6);
    const Similarity truth{c, s, 0.3, -0.2};
    const double right = pairEvidence(truth, f.first, f.second, index, f.truth);
    // Each true pair is far closer than the local spacing: several nats a point.
    EXPECT_GT(right, 10 * 3.0);
    EXPECT_LE(right, 10 * kEvidenceCap);
    // A similarity that misses set 2's inliers pairs points at chance
    // distances: about one nat a point.
    const Similarity away{-s, c, 0.1, 0.4};
    std::vector<int> nearest;
    for (int i = 0; i < 10; ++i) {
        double x, y;
        away.apply(f.first.xy[2 * i], f.first.xy[2 * i + 1], x, y);
        nearest.push_back(index.nearest(x, y, 1).front());
    }
    EXPECT_LT(pairEvidence(away, f.first, f.second, index, nearest), right / 3);
    // Unmatched points add nothing.
    EXPECT_EQ(pairEvidence(truth, f.first, f.second, index, std::vector<int>(10, -1)), 0.0);
}

TEST(CandidatePool, ChoosesTheTrueMatchingOverAHigherScoringWrongOne) {
    for (const std::uint64_t seed : {1, 2, 3}) {
        const Fixture f = outlierFixture(seed);
        // Truth with two points swapped: the polish sets it right.
        std::vector<int> nearlyTrue = f.truth;
        std::swap(nearlyTrue[2], nearlyTrue[5]);
        const PoolChoice choice =
            choosePolishedCandidate(f.first, f.second, {candidate(intoOutliers(), 20.0), candidate(nearlyTrue, 15.0)});
        EXPECT_EQ(choice.chosen, 1) << seed;
        EXPECT_EQ(choice.polished.match, f.truth) << seed;
        ASSERT_EQ(choice.evidence.size(), 2u);
        EXPECT_GT(choice.evidence[1], choice.evidence[0] + kEvidenceMargin) << seed;
    }
}

TEST(CandidatePool, KeepsTheSearchsMatchingUnlessAnotherExplainsClearlyMore) {
    const Fixture f = outlierFixture(4);
    struct Case {
        const char* name;
        std::vector<PoolCandidate> pool;
        std::vector<int> polished;
    };
    const Case cases[] = {
        {"the search's is the true one", {candidate(f.truth, 20.0), candidate(intoOutliers(), 15.0)}, f.truth},
        {"the same matching twice", {candidate(f.truth, 20.0), candidate(f.truth, 20.0)}, f.truth},
        {"alone", {candidate(f.truth, 20.0)}, f.truth},
    };
    for (const Case& c : cases) {
        const PoolChoice choice = choosePolishedCandidate(f.first, f.second, c.pool);
        EXPECT_EQ(choice.chosen, 0) << c.name;
        EXPECT_EQ(choice.polished.match, c.polished) << c.name;
    }
    // Two wrong ones: the search's stays (its polish, however poor).
    const std::vector<int> wrong = intoOutliers();
    std::vector<int> other = wrong;
    for (int& a : other) a += 1;
    const PoolChoice choice =
        choosePolishedCandidate(f.first, f.second, {candidate(wrong, 20.0), candidate(other, 15.0)});
    EXPECT_EQ(choice.chosen, 0);
}

// Entries over candidates i + a * n1 of a 3 x 5 problem, each of value v.
Affinities entries(std::initializer_list<std::array<int, 7>> list) {
    Affinities a;
    std::vector<std::int32_t> c[3];
    for (const auto& e : list) {
        for (int r = 0; r < 3; ++r) c[r].push_back(e[r] + e[r + 3] * 3);
        a.values.push_back(e[6]);
    }
    for (int r = 0; r < 3; ++r) a.indices.insert(a.indices.end(), c[r].begin(), c[r].end());
    return a;
}

TEST(GrownMatchings, KeepsTheBestDistinctOnesInScoreOrder) {
    // One triangle's entries: 0,1,2 -> 0,1,2 (value 3, listed twice),
    // -> 3,1,2 (2; its growth moves point 0 to 0, the same matching as the
    // first) and -> 4,3,0 (1, which nothing improves).
    const Affinities a = entries({{0, 1, 2, 0, 1, 2, 3}, {0, 1, 2, 0, 1, 2, 3}, {0, 1, 2, 3, 1, 2, 2}, {0, 1, 2, 4, 3, 0, 1}});
    const std::vector<GrownMatching> all = bestGrownMatchings(a, 3, 5, 4, 1e9, 10);
    ASSERT_EQ(all.size(), 2u) << "each matching once";
    EXPECT_EQ(all[0].match, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(all[1].match, (std::vector<int>{4, 3, 0}));
    for (const GrownMatching& g : all) EXPECT_EQ(g.score, matchingScore(a, g.match, 3, 5));
    const std::vector<GrownMatching> one = bestGrownMatchings(a, 3, 5, 4, 1e9, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].match, all[0].match);
    EXPECT_EQ(bestGrownMatching(a, 3, 5, 4, 1e9), all[0].match);
    EXPECT_TRUE(bestGrownMatchings(Affinities{}, 3, 5, 4, 1e9, 3).empty());
    EXPECT_EQ(bestGrownMatching(Affinities{}, 3, 5, 4, 1e9), std::vector<int>(3, -1));
}

}  // namespace
