// The pipeline around the cores: the settings it chooses from the set
// sizes, normalised coordinates, the sampled set-2 path, confidence, mirror
// images and parallel experiments.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "affinities/sampling.h"
#include "experiment/experiment.h"
#include "experiment/synthetic.h"
#include "geometry/normalisation.h"
#include "matchers/dense_matching.h"
#include "pictures/sweep_plot.h"
#include "point_set_matching.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

using namespace matching;

namespace {

// One row of the settings table: the two set sizes and the overrides go in, and the remaining
// fields are what chooseSettings must return. Rows are filled by position, so a field that is
// added or moved here shifts the meaning of each row below.
struct SettingsCase {
    const char* name;
    int n1, n2;
    PipelineParameters parameters;
    bool sampled, allFirst;
    int trianglesPerPoint, neighbours;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingsCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

// Overrides both counts at once; the other parameters keep their defaults, so a row using this
// differs from a `{}` row in these two values alone.
PipelineParameters with(int triangles, int neighbours) {
    PipelineParameters p;
    p.trianglesPerPoint = triangles;
    p.neighbours = neighbours;
    return p;
}

class ChooseSettings : public ::testing::TestWithParam<SettingsCase> {};

// The four expectations don't stop the test, so one run shows every setting that went wrong for a
// row.
TEST_P(ChooseSettings, FollowsTheSizesUnlessOverridden) {
    const SettingsCase& c = GetParam();
    const Settings s = chooseSettings(c.n1, c.n2, c.parameters);
    EXPECT_EQ(s.sampled, c.sampled);
    EXPECT_EQ(s.allFirst, c.allFirst);
    EXPECT_EQ(s.trianglesPerPoint, c.trianglesPerPoint);
    EXPECT_EQ(s.neighbours, c.neighbours);
}

// The last lambda turns the row's name into the test's name, so names must be unique and hold only
// letters, digits and underscores. Worked values: 10 * 9 * 8 = 720 and 720 / 20 = 36; 60 points
// with the 28 pairs of their 8 nearest give 1,680 triangles, and 200,000 / 1,680 = 119.05, cut to
// 119. OverriddenBoth has the sizes of ThirtyPointsEveryTriangle, which shows that an override
// also clears allFirst; LargeSecondSetOverridden shows that it leaves sampled set.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseSettings,
    ::testing::Values(
        // 720 ordered triples in set 2: a twentieth of them, 36, are kept.
        SettingsCase{"TenPointsEveryTriangleFewNeighbours", 10, 10, {}, false, true, 200, 36},
        SettingsCase{"ThirtyPointsEveryTriangle", 30, 30, {}, false, true, 200, 300},
        // 120 triangles: 1,000 neighbours stay under 120,000 entries; 1,140 do not.
        SettingsCase{"TenAgainstTwoHundredTen", 10, 210, {}, false, true, 200, 1000},
        SettingsCase{"TwentyAgainstSixty", 20, 60, {}, false, true, 200, 300},
        SettingsCase{"HundredPointsSampledFirstSet", 100, 100, {}, false, false, 60, 300},
        SettingsCase{"FourHundredPointsAtLeastThirty", 400, 120, {}, false, false, 30, 300},
        SettingsCase{"OverriddenBoth", 30, 30, with(40, 15), false, false, 40, 15},
        // 30 points, each with the pairs of its 3 nearest: 90 triangles,
        // so 1,000 neighbours keep the entries under 200,000.
        SettingsCase{"LargeSecondSetSampled", 30, 1000, {}, true, false, 0, 1000},
        // 60 points with their 8 nearest: 1,680 triangles, 119 neighbours.
        SettingsCase{"LargeSecondSetManyTriangles", 60, 300, {}, true, false, 0, 119},
        SettingsCase{"LargeSecondSetOverridden", 30, 1000, with(5, 20), true, false, 5, 20}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the neighbourhood sizes against the default descriptor budget as set 2 grows, with set 1
// fixed at 30 points. The floor of 40 nearest and the budget pull against each other: 40 nearest
// give 780 pairs a point, so 2,000 points already need 3 * 2000 * 780 = 4,680,000 descriptors
// before a random pair is added.
TEST(ChooseSettings, SampledNeighbourhoodsStayInTheBudget) {
    for (int n2 : {251, 500, 1000, 2000}) {
        const Settings s = chooseSettings(30, n2, {});
        // Pairs of set-2 points that go with one point: every pair of its nearest plus the random
        // ones. The factor 3 below counts the three rotations of each triangle.
        const double pairs = s.nearestSecond * (s.nearestSecond - 1) / 2.0 + s.randomPairsSecond;
        EXPECT_LE(3.0 * n2 * pairs, PipelineParameters().sampledDescriptors) << n2;
        EXPECT_GE(s.nearestSecond, 40) << n2;
        EXPECT_GE(s.nearestFirst, 3);
        EXPECT_LE(s.nearestFirst, 8);
    }
}

// The shift is given in units of the unscaled set and grows with the factor, so the result is (v +
// shift) * factor. The offset therefore stays in proportion to the set at 1e160 as at 1e-160, and
// the shape is the same up to rounding.
PointSet scaled(const PointSet& p, double factor, double shift) {
    PointSet out = p;
    for (double& v : out.xy) v = v * factor + shift * factor;
    return out;
}

// Runs one noise-free set of 12 points through normalisation at scales where the plain formulas
// break down: squaring a coordinate near 1e160 overflows a double, squaring one near 1e-160 loses
// nearly all its digits, and 3e300 is close to the largest double.
TEST(Normalisation, CentresAndScalesToUnitSpreadAtAnyScale) {
    std::mt19937_64 random(4);
    const SyntheticProblem problem = makeSyntheticProblem({12, 0, 0.0}, random);
    // 5e-310 lies below the smallest normal double, about 2.2e-308, so coordinates at that scale
    // are stored with fewer significant digits. That is why the spread is not checked there and
    // the descriptors get a tolerance of 1e-6 instead of 1e-12.
    for (double factor : {1.0, 1e160, 1e-160, 3e300, 5e-310}) {
        SCOPED_TRACE(factor);
        const PointSet n = normalisedPointSet(scaled(problem.first, factor, 2.0));
        double cx = 0, cy = 0, squares = 0;
        for (int p = 0; p < n.size(); ++p) {
            cx += n.xy[2 * p];
            cy += n.xy[2 * p + 1];
            squares += n.xy[2 * p] * n.xy[2 * p] + n.xy[2 * p + 1] * n.xy[2 * p + 1];
        }
        EXPECT_NEAR(cx, 0.0, 1e-12);
        EXPECT_NEAR(cy, 0.0, 1e-12);
        if (factor > 1e-300) {
            // Unit spread means that the mean squared distance from the centroid is 1, taken over
            // both coordinates together and not per axis.
            EXPECT_NEAR(squares / n.size(), 1.0, 1e-12);
        }
        // The descriptors of the normalised set are those of the original.
        double before[3], after[3];
        // Descriptors are compared with those of the unscaled set, so scale and shift must both
        // cancel out; comparing with the scaled set would put the extreme values into the
        // reference too.
        tripleDescriptor(problem.first.xy.data(), 0, 1, 2, before);
        tripleDescriptor(n.xy.data(), 0, 1, 2, after);
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(after[r], before[r], factor > 1e-300 ? 1e-12 : 1e-6);
    }
    // Two coinciding points have no spread to divide by. The result must be exact zeros, not the
    // NaN that 0 / 0 would give.
    const PointSet same = normalisedPointSet(PointSet{{2, 3, 2, 3}});
    EXPECT_EQ(same.xy, (std::vector<double>{0, 0, 0, 0}));
}

// Follows extreme scales through the whole pipeline instead of normalisation alone. The two sets
// get different shifts, 0.5 and -1.0, so a match can't rest on a common origin.
TEST(Normalisation, ExtremeScalesMatchLikeUnitScale) {
    std::mt19937_64 random(9);
    const SyntheticProblem problem = makeSyntheticProblem({12, 0, 0.0}, random);
    for (double factor : {1.0, 1e160, 1e-160}) {
        // Seeded anew for each factor, so the scales start from the same random draws and a
        // difference between them comes from the coordinates.
        std::mt19937_64 stream(3);
        const DescribedProblem a =
            describeProblem(scaled(problem.first, factor, 0.5), scaled(problem.second, factor, -1.0), {}, stream);
        for (Method method : {Method::RandomWalk, Method::PowerIteration})
            EXPECT_EQ(accuracy(matchProblem(a, method, {}).matching.match, problem.truth, 12), 1.0)
                << methodName(method) << " at scale " << factor;
    }
}

// Asks for the 4 nearest neighbours and 2 random pairs per point. The result is a flat list with
// three point indices per triangle.
TEST(LocalTriangles, EachOnceClockwiseAndHoldingTheNeighbourPairs) {
    std::mt19937_64 random(6);
    const SyntheticProblem problem = makeSyntheticProblem({30, 0, 0.0}, random);
    const std::vector<std::int32_t> t = localTriangles(problem.first, 4, 2, random);
    std::set<std::vector<int>> seen;
    for (std::size_t k = 0; k < t.size(); k += 3) {
        // Sorting removes rotation and winding, so a triangle listed again from another vertex
        // counts as a repeat.
        std::vector<int> sorted{t[k], t[k + 1], t[k + 2]};
        std::sort(sorted.begin(), sorted.end());
        // With the indices in order, two comparisons are enough to show that all three differ.
        EXPECT_TRUE(sorted[0] != sorted[1] && sorted[1] != sorted[2]);
        EXPECT_TRUE(seen.insert(sorted).second) << "triangle listed twice";
        double d[3];
        tripleDescriptor(problem.first.xy.data(), t[k], t[k + 1], t[k + 2], d);
        // The sign of the first descriptor component carries the winding, so it is read from the
        // triangle as listed, not from the sorted copy.
        EXPECT_GE(d[0], 0.0) << "not clockwise";
    }
    // Point 0 with the two points nearest to it.
    std::vector<std::pair<double, int>> byDistance;
    // Starts at 1 because point 0, at distance zero from itself, would otherwise come out as its
    // own nearest neighbour.
    for (int p = 1; p < 30; ++p)
        byDistance.push_back({std::hypot(problem.first.xy[2 * p] - problem.first.xy[0],
                                         problem.first.xy[2 * p + 1] - problem.first.xy[1]),
                              p});
    std::sort(byDistance.begin(), byDistance.end());
    std::vector<int> nearest{0, byDistance[0].second, byDistance[1].second};
    std::sort(nearest.begin(), nearest.end());
    EXPECT_TRUE(seen.count(nearest));
    // At most C(4, 2) + 2 per point.
    EXPECT_LE(t.size() / 3, 30u * 8);
}

// Adds order, completeness and repeatability to the checks above, on 60 points with 6 neighbours
// and 3 random pairs each.
TEST(LocalTriangles, EveryNeighbourPairOnceInIncreasingOrderOfTheirVertices) {
    std::mt19937_64 random(8);
    const SyntheticProblem problem = makeSyntheticProblem({60, 0, 0.0}, random);
    const PointSet& points = problem.first;
    std::mt19937_64 stream(4), again(4);
    const std::vector<std::int32_t> t = localTriangles(points, 6, 3, stream);
    // Two generators with the same seed must give the same list, so the result may depend on
    // nothing but the points, the counts and the stream.
    EXPECT_EQ(localTriangles(points, 6, 3, again), t);
    std::set<std::vector<int>> listed;
    std::vector<int> previous;
    for (std::size_t k = 0; k < t.size(); k += 3) {
        std::vector<int> sorted{t[k], t[k + 1], t[k + 2]};
        std::sort(sorted.begin(), sorted.end());
        // Strict lexicographic order proves two things at once: the list is sorted and holds no
        // repeats. The first comparison passes because an empty vector is less than any other.
        EXPECT_LT(previous, sorted) << "triangle " << k / 3 << " out of order or repeated";
        previous = sorted;
        listed.insert(sorted);
    }
    // Each point with every pair of its six nearest, by a scan.
    std::set<std::vector<int>> near;
    // Brute-force reference that shares no code with localTriangles. A triangle can be found from
    // up to three of its vertices, so `near` is a set and may hold fewer than 60 * 15 = 900
    // entries.
    for (int a = 0; a < 60; ++a) {
        std::vector<std::pair<double, int>> byDistance;
        for (int b = 0; b < 60; ++b)
            if (b != a)
                byDistance.push_back({std::hypot(points.xy[2 * b] - points.xy[2 * a],
                                                 points.xy[2 * b + 1] - points.xy[2 * a + 1]),
                                      b});
        std::sort(byDistance.begin(), byDistance.end());
        for (int i = 0; i < 6; ++i)
            for (int j = i + 1; j < 6; ++j) {
                std::vector<int> triangle{a, byDistance[i].second, byDistance[j].second};
                // Must be sorted like the entries of `listed`, or the lookup below would miss
                // triangles that are there.
                std::sort(triangle.begin(), triangle.end());
                near.insert(triangle);
                // Reports the point and its two neighbours in the order of the scan, which tells
                // more about a failure than the sorted triple.
                EXPECT_TRUE(listed.count(triangle)) << a << " " << byDistance[i].second << " " << byDistance[j].second;
            }
    }
    // The rest: at most three random pairs per point.
    EXPECT_LE(listed.size(), near.size() + 60u * 3);
}

TEST(SampledPath, NearestDescriptorOfEveryRotationIsTheTrueOne) {
    // Set 2 is set 1 rotated and permuted; its triangles are listed in one
    // rotation each, set 1's in any: the entry found first names the true
    // candidates.
    const PointSet first{{0.1, 0.2, 0.9, 0.1, 0.5, 0.8, 0.3, 0.6, 0.7, 0.4}};
    // sigma[i] is the set-2 index of the partner of set-1 point i; for example point 2 becomes
    // point 4.
    const std::vector<int> sigma{3, 0, 4, 1, 2};
    PointSet second{std::vector<double>(10)};
    for (int i = 0; i < 5; ++i) {
        // A rotation with cosine 0.6 and sine 0.8. As 0.36 + 0.64 = 1 it changes no lengths and
        // keeps the winding, so true partners have equal descriptors up to rounding.
        second.xy[2 * sigma[i]] = 0.6 * first.xy[2 * i] - 0.8 * first.xy[2 * i + 1];
        second.xy[2 * sigma[i] + 1] = 0.8 * first.xy[2 * i] + 0.6 * first.xy[2 * i + 1];
    }
    // The first two entries are the same triangle started from different vertices, which tests
    // that the rotation chosen in set 1 doesn't matter.
    std::vector<std::int32_t> triangles{0, 1, 2, 2, 0, 1, 4, 2, 3};
    // Has to come before the images are built: they copy the vertex order from here, and both
    // lists must have the same winding for the descriptors to agree.
    orientClockwise(first, triangles);
    std::vector<std::int32_t> triangles2;
    for (std::size_t k = 0; k < triangles.size(); k += 3)  // the images, listed from another vertex
        triangles2.insert(triangles2.end(), {sigma[triangles[k + 1]], sigma[triangles[k + 2]], sigma[triangles[k]]});
    const Affinities a = buildSampledAffinities(first, second, triangles, triangles2, 2, 0.0);
    // Three triangles with 2 neighbours each make 6 entries. This is an ASSERT because the
    // indexing below relies on that count.
    ASSERT_EQ(a.count(), 6);
    for (int t = 0; t < 3; ++t)
        for (int v = 0; v < 3; ++v) {
            const int point = triangles[3 * t + v];
            // The indices come in three blocks of count() entries, one block per triangle vertex,
            // and each triangle's two neighbours lie next to each other with the nearest first.
            // For t = 1 and v = 2 the position is 2 + 2 * 6 = 14. A candidate is numbered point +
            // 5 * partner, so point 2 with partner 4 is 2 + 20 = 22.
            EXPECT_EQ(a.indices[2 * t + v * a.count()], point + sigma[point] * 5) << "triangle " << t;
        }
}

// Lowers the limit for full enumeration to force the sampled path on a problem small enough to be
// matched quickly. The 25 outliers go into one set only, which makes its size 15 + 25 = 40, above
// the limit of 20.
TEST(SampledPath, MatchesLikeTheFullPathOnASmallProblem) {
    std::mt19937_64 random(12);
    SyntheticParameters sp;
    sp.inliers = 15;
    sp.outliers = 25;
    sp.outliersInBoth = false;
    const SyntheticProblem problem = makeSyntheticProblem(sp, random);
    PipelineParameters sampled;
    sampled.allTriplesMaxPoints = 20;  // 40 points: sampled
    sampled.sampledDescriptors = 3e5;
    sampled.similarityFirst = false;  // the sampled triangles themselves
    std::mt19937_64 stream(1);
    const DescribedProblem a = describeProblem(problem.first, problem.second, sampled, stream);
    // Stops here if the sizes no longer lead to sampling; otherwise the accuracy below could pass
    // while testing the full path.
    ASSERT_TRUE(a.settings.sampled);
    // With 15 inliers a threshold of 0.9 allows one miss: 14 / 15 = 0.93 passes, 13 / 15 = 0.87
    // does not.
    EXPECT_GE(accuracy(matchProblem(a, Method::RandomWalk, sampled).matching.match, problem.truth, 15), 0.9);
}

TEST(Confidence, MarginOverTheBestAlternativeInRowAndColumn) {
    // 2 x 3 gains, row-major. Row 0 takes column 0 (4 against 1 in its row
    // and 2 in its column): 1 - 2/4. Row 1 takes column 1 (3 against 2 and
    // 1): 1 - 2/3. A tie gives 0; an unmatched row 0.
    const std::vector<double> gain{4, 1, 0, 2, 3, 1};
    const std::vector<double> c = matchConfidence(gain, 2, 3, {0, 1});
    EXPECT_DOUBLE_EQ(c[0], 0.5);
    EXPECT_DOUBLE_EQ(c[1], 1.0 - 2.0 / 3.0);
    // Row 0 has an equal gain beside its match, so 1 - 2/2 = 0. Row 1 is given as -1, unmatched,
    // and must give 0 without being used as a column index.
    const std::vector<double> tie = matchConfidence({2, 2, 1, 1}, 2, 2, {0, -1});
    EXPECT_EQ(tie[0], 0.0);
    EXPECT_EQ(tie[1], 0.0);
    // Where the alternatives are all zero the margin is complete, which is the upper end of the
    // range.
    EXPECT_EQ(matchConfidence({5, 0, 0, 5}, 2, 2, {0, 1}), (std::vector<double>{1.0, 1.0}));
}

// The threshold of 0.3 is on the mean over the 15 points, so single points may have low
// confidence; each value still has to lie within 0 and 1. Dividing by 15 inside the loop relies on
// one confidence per set-1 point.
TEST(Confidence, HighOnACleanProblemForBothMethods) {
    std::mt19937_64 random(8);
    const SyntheticProblem problem = makeSyntheticProblem({15, 0, 0.0}, random);
    const DescribedProblem a = describeProblem(problem.first, problem.second, {}, random);
    for (Method method : {Method::RandomWalk, Method::PowerIteration}) {
        const Matching m = matchProblem(a, method, {}).matching;
        double mean = 0.0;
        for (double c : m.confidence) {
            EXPECT_TRUE(c >= 0.0 && c <= 1.0);
            mean += c / 15;
        }
        EXPECT_GT(mean, 0.3) << methodName(method);
    }
}

TEST(Mirror, AllowMirrorMatchesAMirroredSecondSet) {
    std::mt19937_64 random(5);
    SyntheticProblem problem = makeSyntheticProblem({12, 0, 0.0}, random);
    // Negating x reflects set 2 and turns the winding of its triangles round. No rotation, scale
    // or shift can undo that, so the plain run must fail before allowMirror is tried.
    for (int q = 0; q < problem.second.size(); ++q) problem.second.xy[2 * q] = -problem.second.xy[2 * q];
    PipelineParameters p;
    std::mt19937_64 stream(2);
    const DescribedProblem plain = describeProblem(problem.first, problem.second, p, stream);
    const PointSetMatch without = matchProblem(plain, Method::RandomWalk, p);
    EXPECT_FALSE(without.mirrored);
    EXPECT_LT(accuracy(without.matching.match, problem.truth, 12), 0.5);
    // Set before both calls below, because the description and the matching each receive the
    // parameters. The plain run above has finished with p by then.
    p.allowMirror = true;
    const DescribedProblem both = describeProblem(problem.first, problem.second, p, stream);
    const PointSetMatch with = matchProblem(both, Method::RandomWalk, p);
    // The flag and the accuracy are checked together: the match is still given in the numbering of
    // set 2, so it compares with the truth directly.
    EXPECT_TRUE(with.mirrored);
    EXPECT_EQ(accuracy(with.matching.match, problem.truth, 12), 1.0);
}

// The small path's similarity found first: taken where it places set 1 far
// beyond chance (clean sets, outliers in both, half of set 1 without a
// partner), with every pair written right for both matchers (points whose
// neighbours have no partner may be left out: `least` of the inliers are
// matched) and its score on the candidates it proposed; not taken on
// unrelated sets or where noise hides the similarity, which are matched over
// every candidate as before.
struct RouteCase {
    const char* name;
    SyntheticParameters problem;
    bool fromSimilarity;
    // Smallest accepted share of matched inliers. The default asks for all of them; the row with
    // 0.84 accepts 21 of 25.
    double least = 1.0;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class SimilarityFirst : public ::testing::TestWithParam<RouteCase> {};

// Follows the choice of route through three places: the description, the match, and whether
// affinities exist. Rows that don't take the similarity stop after these checks, as the accuracy
// asked for below is meant for the similarity route.
TEST_P(SimilarityFirst, TakenWhereConvincingAndMatchesEveryInlier) {
    const RouteCase& c = GetParam();
    std::mt19937_64 random(21);
    const SyntheticProblem problem = makeSyntheticProblem(c.problem, random);
    for (const Method method : kMethods) {
        SCOPED_TRACE(methodName(method));
        // Seeded inside the loop so that each method starts from the same random state and both
        // are judged on the same route.
        std::mt19937_64 stream(1);
        const PipelineParameters p;
        const DescribedProblem described = describeProblem(problem.first, problem.second, p, stream);
        EXPECT_EQ(described.fromSimilarity, c.fromSimilarity);
        const PointSetMatch found = matchProblem(described, method, p);
        EXPECT_EQ(found.fromSimilarity, c.fromSimilarity);
        // The comparison works both ways: no affinities when the similarity answers, and
        // affinities present when the matching goes over every candidate.
        EXPECT_EQ(found.affinities == nullptr, c.fromSimilarity);
        if (!c.fromSimilarity) continue;
        EXPECT_GE(accuracy(found.matching.match, problem.truth, c.problem.inliers), c.least);
        // Precision looks at the pairs written, accuracy at the inliers found. A row may leave
        // inliers out, down to `least`, but may not write a wrong pair.
        EXPECT_EQ(precision(found.matching.match, problem.truth), 1.0);
        // The score is the candidates' score of the matching, and the truth
        // is scored on the same candidates.
        EXPECT_GT(found.score, 0.0);
        // Exact equality is intended: scoring the same matching again on the same candidates must
        // repeat the stored value, or scores of different matchings could not be compared.
        EXPECT_EQ(scoreLike(described, found, found.matching.match), found.score);
        EXPECT_GT(scoreLike(described, found, problem.truth), 0.0);
        // The mirror image of such sets is placed by no similarity: the
        // report's mirror check finds nothing there, and keeps set 2 as given.
        const PointSetMatch mirrored = matchMirrored(problem.first, problem.second, described, method, p);
        EXPECT_FALSE(mirrored.fromSimilarity);
        EXPECT_EQ(mirrored.score, 0.0);
        // The mirrored result is passed first, so false means that the orientation given is kept.
        EXPECT_FALSE(preferredOrientation(mirrored, found));
    }
}

// Sets the fields by name, so the table below doesn't depend on their order in
// SyntheticParameters. Outliers go into both sets unless stated otherwise.
SyntheticParameters synthetic(int inliers, int outliers, double noise, bool outliersInBoth = true) {
    SyntheticParameters sp;
    sp.inliers = inliers;
    sp.outliers = outliers;
    sp.noise = noise;
    sp.outliersInBoth = outliersInBoth;
    return sp;
}

// The two rows that must be refused fail for different reasons: `unrelated` has 3 true partners
// among 20 points, too few to stand out from chance, while `noise_hides_it` has 20 partners and no
// outliers but noise of 0.08.
INSTANTIATE_TEST_SUITE_P(
    Problems, SimilarityFirst,
    ::testing::Values(RouteCase{"clean", synthetic(20, 0, 0.0), true},
                      RouteCase{"outliers_in_both", synthetic(20, 10, 0.005), true},
                      RouteCase{"half_of_set_one_unpartnered", synthetic(25, 25, 0.002), true, 0.84},
                      RouteCase{"unrelated", synthetic(3, 17, 0.0), false},
                      RouteCase{"noise_hides_it", synthetic(20, 0, 0.08), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs one plan with 1, 3 and 8 jobs: 2 noises by 2 outlier counts by 5 trials, 20 trials in all.
// Both callbacks write to plain local variables, so the test relies on their calls not
// overlapping.
TEST(Experiment, SameResultsWhateverTheNumberOfJobs) {
    ExperimentPlan plan;
    plan.problem.inliers = 8;
    plan.noises = {0.0, 0.03};
    plan.outliers = {0, 3};
    plan.trials = 5;
    plan.seed = 7;
    std::vector<std::vector<SettingSummary>> runs;
    for (int jobs : {1, 3, 8}) {
        plan.jobs = jobs;
        std::vector<double> order;
        std::size_t lastDone = 0;
        runs.push_back(runExperiment(
            plan, [&](std::size_t done, std::size_t total) {
                EXPECT_LE(done, total);
                // Progress may repeat a value but must not go back, even when trials finish out of
                // order.
                EXPECT_GE(done, lastDone);
                lastDone = done;
            },
            [&](const SettingSummary& s) { order.push_back(s.noise + 1000 * s.outliers); }));
        // Each setting is coded as noise + 1000 * outliers, so the list shows the order of
        // reporting: noise varies fastest, and settings arrive in plan order whichever finishes
        // first.
        EXPECT_EQ(order, (std::vector<double>{0.0, 0.03, 3000.0, 3000.03})) << jobs << " jobs";
    }
    // Compared for equality, not closeness. Floating-point sums depend on the order of their
    // terms, so trials have to be combined in a fixed order and not as the threads finish.
    for (std::size_t r = 1; r < runs.size(); ++r)
        for (std::size_t s = 0; s < runs[0].size(); ++s)
            for (int m = 0; m < 2; ++m) {
                EXPECT_EQ(runs[r][s].accuracy[m].mean, runs[0][s].accuracy[m].mean);
                EXPECT_EQ(runs[r][s].accuracy[m].standardError, runs[0][s].accuracy[m].standardError);
                EXPECT_EQ(runs[r][s].score[m].mean, runs[0][s].score[m].mean);
            }
    // The first setting has neither noise nor outliers, so every trial is matched fully; equal
    // trials leave no spread and the standard error is exactly 0.
    EXPECT_EQ(runs[0][0].accuracy[0].mean, 1.0);
    EXPECT_EQ(runs[0][0].accuracy[0].standardError, 0.0);
}

// Compares the first draw of each generator. Changing any one of the three arguments must change
// it, and repeating all three must repeat it, which lets a trial be run on any thread with the
// same outcome.
TEST(Experiment, StreamsDifferByTrialAndSetting) {
    EXPECT_NE(trialStream(1, 0, 0)(), trialStream(1, 0, 1)());
    EXPECT_NE(trialStream(1, 0, 0)(), trialStream(1, 1, 0)());
    EXPECT_NE(trialStream(1, 0, 0)(), trialStream(2, 0, 0)());
    EXPECT_EQ(trialStream(1, 2, 3)(), trialStream(1, 2, 3)());
}

TEST(SweepPlot, LabelsAxesAndOneLinePerMethod) {
    std::vector<SettingSummary> sweep(3);
    // Only the outlier count varies, so it has to become the horizontal axis. Its last value, 50 *
    // 2 = 100, is looked for below as a label.
    for (int i = 0; i < 3; ++i) {
        sweep[i].outliers = 50 * i;
        sweep[i].noise = 0.01;
        sweep[i].accuracy[0] = {1.0 - 0.1 * i, 0.02};
        sweep[i].accuracy[1] = {0.9 - 0.2 * i, 0.05};
    }
    std::ostringstream out;
    writeSweepSvg(out, sweep, "outlier sweep");
    const std::string svg = out.str();
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    // The angle brackets make a text match the whole content of an element; "standard error" has
    // none because it stands inside a longer text.
    for (const char* text : {">outliers<", ">accuracy (inliers matched correctly)<", ">walk<", ">power<", ">100<",
                             ">outlier sweep<", "standard error"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
}

// The elements of a sweep plot with the given class, as their SVG text.
std::vector<std::string> svgElements(const std::string& svg, const std::string& cls) {
    std::vector<std::string> found;
    // Finds the attribute, then widens to the '<' before it and the '>' after it, so what is
    // returned is the opening tag. This needs attribute values without angle brackets. The space
    // and the closing quote keep longer class names from matching.
    for (std::size_t at = svg.find(" class=\"" + cls + "\""); at != std::string::npos;
         at = svg.find(" class=\"" + cls + "\"", at + 1))
        found.push_back(svg.substr(svg.rfind('<', at), svg.find('>', at) - svg.rfind('<', at) + 1));
    return found;
}

double svgNumber(const std::string& element, const std::string& attribute) {
    // The leading space keeps "x" from matching inside "cx". The 3 added below covers the space,
    // the equals sign and the opening quote, and stod stops at the closing quote. A missing
    // attribute gives NAN, which fails the range checks on the marks.
    const std::size_t at = element.find(" " + attribute + "=\"");
    return at == std::string::npos ? NAN : std::stod(element.substr(at + attribute.size() + 3));
}

// Centre of a marker in SVG units, where y grows downwards.
struct PlotMark {
    double x, y;
    bool walk;  // a circle; power markers are squares
};

// Squares are placed by their corner and circles by their centre, so half the side is added to
// make the two comparable with each other and with the error bars.
std::vector<PlotMark> plotMarkers(const std::string& svg) {
    std::vector<PlotMark> marks;
    for (const std::string& e : svgElements(svg, "marker"))
        if (e.rfind("<circle", 0) == 0)
            marks.push_back({svgNumber(e, "cx"), svgNumber(e, "cy"), true});
        else
            marks.push_back({svgNumber(e, "x") + 0.5 * svgNumber(e, "width"),
                             svgNumber(e, "y") + 0.5 * svgNumber(e, "height"), false});
    return marks;
}

// Every setting is a marker inside the frame, with an error bar centred on
// it whose length follows the standard error; lines join only curves of two
// or more settings. One setting with one trial (no spread) is two markers.
TEST(SweepPlot, AMarkerAndErrorBarPerSettingLinesOnlyBetweenSettings) {
    const auto setting = [](double noise, int outliers, MeanWithError walk, MeanWithError power) {
        SettingSummary s;
        s.noise = noise;
        s.outliers = outliers;
        s.accuracy[0] = walk;
        s.accuracy[1] = power;
        return s;
    };
    // Expected counts per case. Each setting gives two markers, one per method, and two bars if it
    // has spread. Curves join settings with the same outlier count: the last case has 2 outlier
    // counts by 2 methods, so 4 curves over 8 markers.
    const struct {
        const char* name;
        std::vector<SettingSummary> sweep;
        std::size_t markers, bars, curves;
    } cases[] = {
        {"one setting, one trial", {setting(0.0, 0, {1.0, 0.0}, {1.0, 0.0})}, 2, 0, 0},
        {"one setting, several trials", {setting(0.02, 5, {0.8, 0.04}, {0.6, 0.1})}, 2, 2, 0},
        {"outlier sweep",
         {setting(0.01, 0, {0.9, 0.02}, {0.8, 0.05}), setting(0.01, 10, {0.8, 0.02}, {0.6, 0.05}),
          setting(0.01, 20, {0.7, 0.02}, {0.4, 0.05})},
         6, 6, 2},
        {"noise by outliers",
         {setting(0.0, 0, {0.9, 0.02}, {0.8, 0.05}), setting(0.02, 0, {0.8, 0.02}, {0.7, 0.05}),
          setting(0.0, 5, {0.7, 0.02}, {0.6, 0.05}), setting(0.02, 5, {0.6, 0.02}, {0.5, 0.05})},
         8, 8, 4},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        writeSweepSvg(out, c.sweep, c.name);
        const std::string svg = out.str();
        const std::vector<PlotMark> marks = plotMarkers(svg);
        const std::vector<std::string> bars = svgElements(svg, "error-bar");
        EXPECT_EQ(marks.size(), c.markers) << c.name;
        EXPECT_EQ(bars.size(), c.bars) << c.name;
        EXPECT_EQ(svgElements(svg, "curve").size(), c.curves) << c.name;
        EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const PlotMark& m) { return m.walk; }),
                  static_cast<long>(c.markers / 2)) << c.name;
        // The legend has to agree with the picture: it explains the bars when some are drawn and
        // says that there are none otherwise.
        EXPECT_NE(svg.find(c.bars ? "±1 standard error" : "error bars: none"), std::string::npos) << c.name;
        // The frame is x 80 to 520, y 50 to 370; data keep clear of its edges.
        for (const PlotMark& m : marks) {
            EXPECT_GT(m.x, 90.0) << c.name;
            EXPECT_LT(m.x, 510.0) << c.name;
            EXPECT_GT(m.y, 55.0) << c.name;
            EXPECT_LT(m.y, 365.0) << c.name;
        }
        // Each bar "Mx top Lx bottom ..." stands on a marker; power bars here
        // are 2.5 times the walk bars, as their standard errors.
        std::vector<double> lengths[2];
        for (const std::string& bar : bars) {
            double x, high, x2, low;
            // The 4 skips the space, the d, the equals sign and the quote. Stopping unless all
            // four numbers were read keeps the code below from using unset values.
            ASSERT_EQ(std::sscanf(bar.substr(bar.find(" d=\"") + 4).c_str(), "M%lf %lf L%lf %lf", &x, &high, &x2,
                                  &low), 4) << bar;
            // A bar belongs to the marker that lies at its middle. The 0.01 leaves room for
            // coordinates rounded when they were written.
            const auto on = std::find_if(marks.begin(), marks.end(), [&](const PlotMark& m) {
                return std::fabs(m.x - x) < 0.01 && std::fabs(m.y - 0.5 * (high + low)) < 0.01;
            });
            ASSERT_NE(on, marks.end()) << c.name << ": " << bar;
            // The top of a bar has the smaller y, so low - high is its positive length. It is
            // filed by the shape of the marker, as the bar itself is not asked for its method.
            lengths[on->walk ? 0 : 1].push_back(low - high);
        }
        // Within a case each method has one standard error, so any power bar can be set against
        // any walk bar: 0.1 / 0.04 and 0.05 / 0.02 are both 2.5. With no bars the loops do
        // nothing.
        for (double walk : lengths[0])
            for (double power : lengths[1]) EXPECT_NEAR(power / walk, 2.5, 0.01) << c.name;
    }

    // Two methods of the same accuracy stay apart: different markers, side by side.
    std::ostringstream out;
    writeSweepSvg(out, {setting(0.0, 0, {1.0, 0.0}, {1.0, 0.0})}, "one setting");
    const std::vector<PlotMark> marks = plotMarkers(out.str());
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NE(marks[0].walk, marks[1].walk);
    EXPECT_DOUBLE_EQ(marks[0].y, marks[1].y);
    // Equal accuracy gives equal height, so the sideways distance alone keeps one marker from
    // covering the other.
    EXPECT_GE(std::fabs(marks[0].x - marks[1].x), 5.0);
}

}  // namespace
