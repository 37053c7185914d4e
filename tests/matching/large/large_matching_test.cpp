// The path for large point sets: seed, growth, candidates and the matcher
// over them; the order of the sets; every point of the smaller set paired.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/synthetic.h"
#include "geometry/normalisation.h"
#include "geometry/point_index.h"
#include "io/point_files.h"
#include "large/large_sets.h"
#include "matchers/dense_matching.h"
#include "point_set_matching.h"

using namespace matching;

namespace {

const Method kBoth[2] = {Method::RandomWalk, Method::PowerIteration};

// n points uniform in the unit square and the same under a random similarity
// with noise `spacings` times the mean nearest-neighbour distance 0.5/sqrt(n),
// plus `outliers` others in each set.
SyntheticProblem uniformProblem(int n, double spacings, int outliers, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    SyntheticParameters p;
    p.inliers = n;
    p.outliers = outliers;
    p.noise = spacings * 0.5 / std::sqrt(static_cast<double>(n + outliers));
    return makeSyntheticProblem(p, random);
}

PointSetMatch matchSets(const PointSet& first, const PointSet& second, Method method,
                        const PipelineParameters& p = {}) {
    std::mt19937_64 random(1);
    return matchProblem(describeProblem(first, second, p, random), method, p);
}

int pairs(const std::vector<int>& match) {
    return static_cast<int>(std::count_if(match.begin(), match.end(), [](int a) { return a >= 0; }));
}

TEST(LargeSets, MatchNoisySimilarCopiesAndPairEveryPoint) {
    // 400 points: past the small path, with noise a twentieth of the spacing.
    const SyntheticProblem problem = uniformProblem(400, 0.05, 0, 3);
    for (Method method : kBoth) {
        const PointSetMatch found = matchSets(problem.first, problem.second, method);
        EXPECT_GE(accuracy(found.matching.match, problem.truth, 400), 0.98) << methodName(method);
        EXPECT_EQ(pairs(found.matching.match), 400) << methodName(method);
        EXPECT_TRUE(found.sparse) << "the large path keeps its candidates";
    }
}

TEST(LargeSets, OutliersInBothSetsLeaveTheInliersMatched) {
    // 240 inliers and 60 outliers in each set: the inliers matched, and the
    // points left unmatched (the polish's gate) outliers, most of them.
    const SyntheticProblem problem = uniformProblem(240, 0.05, 60, 5);
    for (Method method : kBoth) {
        const PointSetMatch found = matchSets(problem.first, problem.second, method);
        EXPECT_GE(accuracy(found.matching.match, problem.truth, 240), 0.93) << methodName(method);
        for (int i = 0; i < 300; ++i) {
            if (found.matching.match[i] < 0) {
                EXPECT_LT(problem.truth[i], 0) << methodName(method) << ": inlier " << i;
            }
        }
        EXPECT_LE(pairs(found.matching.match), 270) << methodName(method);
    }
}

TEST(LargeSets, TheWalkHoldsWhereTheEntriesAreUneven) {
    // 1,000 points, a fifth of each set outliers: the entries are dense in
    // some places and sparse in others. Inflating the jump against one global
    // maximum left the walk at 87% here.
    const SyntheticProblem problem = uniformProblem(800, 0.1, 200, 106);
    const PointSetMatch found = matchSets(problem.first, problem.second, Method::RandomWalk);
    EXPECT_GE(accuracy(found.matching.match, problem.truth, 800), 0.92);
}

TEST(LargeSets, ConfidenceSeparatesRightFromWrongMatches) {
    // Noise a quarter of the spacing: some matches are wrong.
    const SyntheticProblem problem = uniformProblem(600, 0.25, 0, 8);
    const PointSetMatch found = matchSets(problem.first, problem.second, Method::PowerIteration);
    double right = 0.0, wrong = 0.0;
    int nRight = 0, nWrong = 0;
    for (int i = 0; i < 600; ++i) {
        if (found.matching.match[i] == problem.truth[i]) {
            right += found.matching.confidence[i];
            ++nRight;
        } else {
            wrong += found.matching.confidence[i];
            ++nWrong;
        }
    }
    ASSERT_GT(nRight, 500);
    ASSERT_GT(nWrong, 0) << "the fixture should hold a few wrong matches";
    EXPECT_GT(right / nRight, 0.3);
    EXPECT_GT(right / nRight, 3.0 * wrong / nWrong);
}

// The same pairs whichever set comes first: on the small path (12 against
// 40), and on the large path with sets of equal size.
TEST(SetOrder, SwappingTheSetsGivesTheInverseMatching) {
    struct Case {
        const char* name;
        SyntheticProblem problem;
    };
    std::mt19937_64 random(4);
    SyntheticParameters small;
    small.inliers = 12;
    small.outliers = 28;
    small.outliersInBoth = false;
    small.noise = 0.01;
    const Case cases[] = {{"small path", makeSyntheticProblem(small, random)},
                          {"large path, equal sizes", uniformProblem(150, 0.1, 20, 6)}};
    for (const Case& c : cases)
        for (Method method : kBoth) {
            const Matching forward = matchSets(c.problem.first, c.problem.second, method).matching;
            const Matching backward = matchSets(c.problem.second, c.problem.first, method).matching;
            ASSERT_EQ(forward.match.size(), static_cast<std::size_t>(c.problem.first.size()));
            ASSERT_EQ(backward.match.size(), static_cast<std::size_t>(c.problem.second.size()));
            for (int i = 0; i < c.problem.first.size(); ++i) {
                const int a = forward.match[i];
                if (a < 0) continue;
                EXPECT_EQ(backward.match[a], i) << c.name << ", " << methodName(method) << ", point " << i;
                EXPECT_EQ(backward.confidence[a], forward.confidence[i]) << c.name << ", point " << i;
            }
            EXPECT_EQ(pairs(forward.match), pairs(backward.match)) << c.name;
        }
}

TEST(Growth, FromACorrectSeedReachesEveryPointOfANoiseFreeCopy) {
    const SyntheticProblem problem = uniformProblem(300, 0.0, 0, 2);
    const PointSet one = normalisedPointSet(problem.first), two = normalisedPointSet(problem.second);
    const int k = 12;
    const std::vector<std::int32_t> near = nearestNeighbours(one, k);
    // The seed: point 0 and its five nearest, with their true partners.
    std::vector<int> match(300, -1);
    match[0] = problem.truth[0];
    for (int r = 0; r < 5; ++r) match[near[r]] = problem.truth[near[r]];
    const double scale = matchedTriangleScale(one, two, near, k, match);
    growMatching(one, two, near, k, scale, match);
    EXPECT_EQ(accuracy(match, problem.truth, 300), 1.0);
}

TEST(Growth, AWrongSeedPairDoesNotSpread) {
    const SyntheticProblem problem = uniformProblem(300, 0.05, 0, 7);
    const PointSet one = normalisedPointSet(problem.first), two = normalisedPointSet(problem.second);
    const int k = 12;
    const std::vector<std::int32_t> near = nearestNeighbours(one, k);
    std::vector<int> right(300, -1);
    right[0] = problem.truth[0];
    for (int r = 0; r < 8; ++r) right[near[r]] = problem.truth[near[r]];
    // The same seed with two of its pairs swapped.
    std::vector<int> wrong = right;
    std::swap(wrong[near[2]], wrong[near[3]]);
    const double scale = matchedTriangleScale(one, two, near, k, right);
    growMatching(one, two, near, k, scale, right);
    growMatching(one, two, near, k, scale, wrong);
    const double reached = accuracy(right, problem.truth, 300);
    EXPECT_GE(reached, 0.9);
    EXPECT_GE(accuracy(wrong, problem.truth, 300), reached - 0.02);
}

TEST(Growth, ProposedCandidatesHoldTheTruePartners) {
    const SyntheticProblem problem = uniformProblem(300, 0.1, 0, 9);
    const PointSet one = normalisedPointSet(problem.first), two = normalisedPointSet(problem.second);
    const std::vector<std::int32_t> near = nearestNeighbours(one, 12);
    // A matching right on every other point: the candidates still name
    // every true partner, a few per point.
    std::vector<int> half(300, -1);
    for (int i = 0; i < 300; i += 2) half[i] = problem.truth[i];
    const CandidateSet c = proposeCandidates(one, two, near, 12, half, 5);
    int held = 0;
    for (int i = 0; i < 300; ++i) held += c.find(i, problem.truth[i]) >= 0;
    EXPECT_GE(held, 297);
    EXPECT_LE(c.count(), 300u * 11);
}

TEST(CompleteMatching, PairsTheLeftoverPointsByTheFittedSimilarity) {
    const SyntheticProblem problem = uniformProblem(40, 0.0, 0, 11);
    std::vector<int> match = problem.truth;
    std::vector<double> confidence(40, 1.0);
    for (int i = 0; i < 40; i += 5) match[i] = -1;
    completeMatching(problem.first, problem.second, match, confidence);
    EXPECT_EQ(match, problem.truth);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(confidence[i], i % 5 == 0 ? 0.0 : 1.0);
}

// A few points sought in a large set with noise: their triangles lie beyond
// the first sampled descriptors, and the similarity verified on all of set 1
// finds them (the matchers on those descriptors alone matched 24 and 0 of 30).
TEST(FewPointsInALargeSet, NoisyCopiesAreFoundThroughAVerifiedSimilarity) {
    std::mt19937_64 random(21);
    SyntheticParameters p;
    p.inliers = 30;
    p.outliers = 570;
    p.outliersInBoth = false;
    p.gaussianPoints = true;
    p.noise = 0.005;
    const SyntheticProblem problem = makeSyntheticProblem(p, random);
    for (Method method : kBoth) {
        const PointSetMatch found = matchSets(problem.first, problem.second, method);
        EXPECT_GE(accuracy(found.matching.match, problem.truth, 30), 0.9) << methodName(method);
        EXPECT_TRUE(found.sparse) << "found through the verified similarity";
    }
}

// A problem where the power iteration once wrote three pairs, all wrong, at
// confidence 1: 500 points and the same under a similarity with noise 0.001.
TEST(KnownFaults, FiveHundredNoisyPointsArePairedAndMatched) {
    const std::string dir = std::string(TEST_DATA_DIR) + "/power-three-pairs/";
    const PointSet first = readPointsFile(dir + "first.csv"), second = readPointsFile(dir + "second.csv");
    for (Method method : kBoth) {
        const PointSetMatch found = matchSets(first, second, method);
        const std::vector<int>& m = found.matching.match;
        ASSERT_EQ(pairs(m), 500) << methodName(method);
        // Without the truth: the similarity of the matching explains nearly
        // every pair to within a few times the noise.
        std::vector<std::pair<std::int32_t, std::int32_t>> all;
        for (int i = 0; i < 500; ++i) all.emplace_back(i, m[i]);
        const Similarity t = fitSimilarityTrimmed(first, second, all);
        int close = 0;
        for (const auto& [i, a] : all) close += squaredResidual(t, first, i, second, a) < 0.005 * 0.005;
        EXPECT_GE(close, 495) << methodName(method);
    }
}

}  // namespace

namespace {

// Counts the polls of the interrupt hook, about one per kInterruptPollWork
// units of work: a measure of the work a match does that no machine's speed
// changes.
struct WorkCounter {
    long polls = 0;
    static bool requested(void* context) {
        ++static_cast<WorkCounter*>(context)->polls;
        return false;
    }
    graphmatch::InterruptHook hook() { return {&WorkCounter::requested, this}; }
};

PointSet shapeSet(const std::string& kind, int n, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> cluster(0.0, 0.01);
    PointSet set;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
    for (int p = 0; p < n; ++p) {
        double x = unit(random), y = unit(random);
        if (kind == "identical") x = y = 0.5;
        if (kind == "collinear") y = 0.0;
        if (kind == "gridded") x = p % side, y = p / side;
        if (kind == "clustered") x = 0.3 * (p % 3) + cluster(random), y = 0.2 * (p % 3) + cluster(random);
        set.xy.insert(set.xy.end(), {x, y});
    }
    return set;
}

// Sets that match nothing, or whose points tie everywhere: the large path
// does at most the work of a related pair of the same size (it stops when
// its growth explains set 1 no better than chance), and every point of the
// smaller set is still paired.
TEST(LargeSets, HostileSetsCostNoMoreThanRelatedOnes) {
    const int n = 600;
    const SyntheticProblem related = uniformProblem(n, 0.1, 0, 31);
    WorkCounter reference;
    PipelineParameters p;
    p.interrupt = reference.hook();
    matchSets(related.first, related.second, Method::RandomWalk, p);
    ASSERT_GT(reference.polls, 10);
    for (const char* kind : {"unrelated", "identical", "collinear", "gridded", "clustered"}) {
        const std::string shape = kind == std::string("unrelated") ? "uniform" : kind;
        const PointSet first = shapeSet(shape, n, 32), second = shapeSet(shape, n, 33);
        WorkCounter work;
        p.interrupt = work.hook();
        const PointSetMatch found = matchSets(first, second, Method::RandomWalk, p);
        EXPECT_LE(work.polls, 3 * reference.polls) << kind;
        EXPECT_EQ(pairs(found.matching.match), first.size()) << kind;
        std::vector<int> partners = found.matching.match;
        std::sort(partners.begin(), partners.end());
        EXPECT_EQ(std::adjacent_find(partners.begin(), partners.end()), partners.end()) << kind << ": not one-to-one";
    }
}

// Unrelated sets: the growth explains nothing, the large path stops there
// with no candidates, and nothing is polished.
TEST(LargeSets, UnrelatedSetsStopWhereTheGrowthFindsNothing) {
    const PointSet first = shapeSet("uniform", 400, 41), second = shapeSet("uniform", 400, 42);
    const PointSet one = normalisedPointSet(first), two = normalisedPointSet(second);
    std::mt19937_64 random(1);
    const SparseMatching nothing = matchLargeSets(one, two, Method::RandomWalk, {}, random, smallPathMatcher());
    EXPECT_EQ(nothing.candidates.count(), 0u);
    EXPECT_EQ(pairs(nothing.match), 0);
    for (Method method : kBoth) {
        const PointSetMatch found = matchSets(first, second, method);
        EXPECT_FALSE(found.polished) << methodName(method);
        EXPECT_EQ(pairs(found.matching.match), 400) << methodName(method);
        for (const double c : found.matching.confidence) EXPECT_EQ(c, 0.0);
    }
    // The same sets related: the grown matching is far beyond chance.
    const SyntheticProblem related = uniformProblem(400, 0.1, 0, 43);
    const PointSet r1 = normalisedPointSet(related.first), r2 = normalisedPointSet(related.second);
    EXPECT_LT(grownMatchingChance(r1, r2, related.truth), -50.0);
    std::vector<int> shuffled(related.truth);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(44));
    EXPECT_GT(grownMatchingChance(r1, r2, shuffled), -3.0);
}

// Three tight clusters, matched to their noise: the kernel follows the
// clusters' own spacing, so a triangle keeps a few entries (a floor in
// normalised units alone let every triple of a cluster through, to the
// limit per triangle), and the matching is right.
TEST(LargeSets, TightClustersKeepTheirEntriesFew) {
    std::mt19937_64 random(51);
    std::normal_distribution<double> spread(0.0, 1e-5), noise(0.0, 1e-9);
    PointSet first, second;
    std::vector<int> order(600);
    for (int p = 0; p < 600; ++p) order[p] = p;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<double> xy(1200);
    for (int p = 0; p < 600; ++p) {
        xy[2 * p] = 0.4 * (p % 3) + spread(random);
        xy[2 * p + 1] = 0.3 * (p % 3) + spread(random);
    }
    first.xy = xy;
    second.xy.resize(1200);
    std::vector<int> truth(600);
    for (int p = 0; p < 600; ++p) {
        const int q = order[p];  // point p of set 1 is point q of set 2
        truth[p] = q;
        second.xy[2 * q] = 0.8 * xy[2 * p] - 0.6 * xy[2 * p + 1] + 2.0 + noise(random);
        second.xy[2 * q + 1] = 0.6 * xy[2 * p] + 0.8 * xy[2 * p + 1] - 1.0 + noise(random);
    }
    const PointSetMatch found = matchSets(first, second, Method::RandomWalk);
    ASSERT_TRUE(found.sparse);
    EXPECT_LE(found.sparse->affinities.count(), 100 * 600);
    EXPECT_GE(accuracy(found.matching.match, truth, 600), 0.95);
}

// The entries per triangle: the most while they fit the budget, fewer past
// it, never below the least.
TEST(LargeSets, EntriesPerTriangleKeepToTheBudget) {
    EXPECT_EQ(entriesPerTriangle(0), kMostEntriesPerTriangle);
    EXPECT_EQ(entriesPerTriangle(1000), kMostEntriesPerTriangle);
    EXPECT_EQ(entriesPerTriangle(kLargeEntryBudget / kMostEntriesPerTriangle), kMostEntriesPerTriangle);
    EXPECT_EQ(entriesPerTriangle(2000000), kLargeEntryBudget / 2000000);
    EXPECT_EQ(entriesPerTriangle(1000000000), kLeastEntriesPerTriangle);
    for (std::size_t t : {1000000u, 2000000u, 5000000u})
        EXPECT_LE(t * entriesPerTriangle(t), kLargeEntryBudget) << t;
}

// The estimate of the entries, from a sample of the triangles, is close to
// their count.
TEST(LargeSets, TheEntriesAreEstimatedBeforeTheyAreMade) {
    const SyntheticProblem problem = uniformProblem(3000, 0.1, 0, 61);
    const PointSet one = normalisedPointSet(problem.first), two = normalisedPointSet(problem.second);
    const std::vector<std::int32_t> near = nearestNeighbours(one, 12);
    const std::vector<Triangle> triangles = informativeTriangles(one, near, 12);
    const CandidateSet candidates = proposeCandidates(one, two, near, 12, problem.truth, 5);
    const double scale = matchedTriangleScale(one, two, near, 12, problem.truth);
    const double estimate = candidateEntriesEstimate(one, two, triangles, candidates, scale);
    const double made = candidateAffinities(one, two, triangles, candidates, scale).count();
    EXPECT_GT(made, 0.0);
    EXPECT_NEAR(estimate / made, 1.0, 0.15);
}

}  // namespace
