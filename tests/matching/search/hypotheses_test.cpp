// The similarity hypotheses of the large path: two views of one field that
// share part of their area, or keep only a share of its points each, are
// matched over the shared points, the others are left unmatched, and
// unrelated sets end the search within its bounded work; a few points in a
// large catalogue are found; keypoints of real pictures are matched without
// pairs written for the corners that one view alone holds.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "experiment/synthetic.h"
#include "geometry/normalisation.h"
#include "io/point_files.h"
#include "point_set_matching.h"
#include "search/hypotheses.h"

using namespace matching;

namespace {

// The sanitizers run the pipeline 5-10 times slower: their builds take the
// smaller of the problems below.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

// Two views of a uniform field: window 1 is [0, 1] x [0, 1], window 2 the
// same shifted right so that they share `overlap` of their area; each field
// point is kept in each view with probability `kept`. View 2 has Gaussian
// noise of a tenth of the spacing, then a rotation by 0.7, scale 1.3 and a
// shift. truth[i]: the view-2 index of view-1 point i, -1 without partner.
struct Views {
    PointSet first, second;
    std::vector<int> truth;
    int partnered = 0;
};

Views twoViews(int n, double overlap, double kept, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double width = 2.0 - overlap, noise = 0.1 * 0.5 / std::sqrt(static_cast<double>(n));
    std::normal_distribution<double> gaussian(0.0, noise);
    const int count = static_cast<int>(n / kept * width);
    const double c = 1.3 * std::cos(0.7), s = 1.3 * std::sin(0.7);
    Views v;
    std::vector<std::pair<int, double>> order;  // view-2 points, shuffled by a random key
    std::vector<int> second;                    // field index of each view-2 point
    std::vector<int> firstOf;                   // view-1 index of each field point, or -1
    for (int p = 0; p < count; ++p) {
        const double x = width * unit(random), y = unit(random);
        const bool in1 = x <= 1.0 && unit(random) < kept, in2 = x >= 1.0 - overlap && unit(random) < kept;
        firstOf.push_back(in1 ? v.first.size() : -1);
        if (in1) v.first.xy.insert(v.first.xy.end(), {x, y});
        if (in2) {
            const double nx = x + gaussian(random), ny = y + gaussian(random);
            order.emplace_back(p, unit(random));
            v.second.xy.insert(v.second.xy.end(), {c * nx - s * ny + 0.2, s * nx + c * ny - 0.4});
            second.push_back(p);
        }
    }
    // Set 2 shuffled, so that no order of the files tells the pairs.
    std::vector<int> rank(order.size());
    for (std::size_t r = 0; r < rank.size(); ++r) rank[r] = static_cast<int>(r);
    std::sort(rank.begin(), rank.end(), [&](int a, int b) { return order[a].second < order[b].second; });
    PointSet shuffled;
    v.truth.assign(v.first.size(), -1);
    for (std::size_t r = 0; r < rank.size(); ++r) {
        const int q = rank[r];
        shuffled.xy.insert(shuffled.xy.end(), {v.second.xy[2 * q], v.second.xy[2 * q + 1]});
        const int i = firstOf[second[q]];
        if (i >= 0) {
            v.truth[i] = static_cast<int>(r);
            ++v.partnered;
        }
    }
    v.second = shuffled;
    return v;
}

PointSetMatch matchSets(const PointSet& first, const PointSet& second, Method method) {
    const PipelineParameters p;
    std::mt19937_64 random(1);
    return matchProblem(describeProblem(first, second, p, random), method, p);
}

// Counts the polls of the interrupt hook: the work done, whatever the
// machine's speed.
struct WorkCounter {
    long polls = 0;
    static bool requested(void* context) {
        ++static_cast<WorkCounter*>(context)->polls;
        return false;
    }
    graphmatch::InterruptHook hook() { return {&WorkCounter::requested, this}; }
};

struct ViewCase {
    const char* name;
    int n;
    double overlap, kept;
    std::uint64_t seed;
};

// Off-centre overlaps and views that keep a share of the points: the centres
// of the two sets are different places of the field, and the partnered
// points are found anyway, with few pairs written for the others.
TEST(SimilarityHypotheses, PartialViewsMatchTheSharedPointsAndLeaveTheOthersOut) {
    const ViewCase cases[] = {
        {"half of the area", 800, 0.5, 1.0, 11},
        {"a quarter of the area", 800, 0.25, 1.0, 12},
        {"six tenths of the points", 800, 1.0, 0.6, 13},
        {"half of the area, six tenths of the points", 1200, 0.5, 0.6, 14},
    };
    for (const ViewCase& c : cases) {
        const Views v = twoViews(c.n, c.overlap, c.kept, c.seed);
        const PointSetMatch found = matchSets(v.first, v.second, Method::RandomWalk);
        int right = 0, written = 0, unpartneredWritten = 0;
        for (std::size_t i = 0; i < v.truth.size(); ++i) {
            const int a = found.matching.match[i];
            if (a < 0) continue;
            ++written;
            right += a == v.truth[i];
            unpartneredWritten += v.truth[i] < 0;
        }
        EXPECT_GE(right, 0.95 * v.partnered) << c.name;
        EXPECT_GE(right, 0.93 * written) << c.name;
        EXPECT_LE(unpartneredWritten, 0.05 * (static_cast<int>(v.truth.size()) - v.partnered) + 5) << c.name;
    }
}

// Clustered views (keypoints crowd on texture): a wrong similarity that
// shrinks a neighbourhood onto a dense cluster explains many of its points
// with a few set-2 points, and images beyond set 2 can hit nothing; the
// draws below were not matched at all (0%) while either counted as a hit.
TEST(SimilarityHypotheses, ClusteredViewsAreMatchedInTheirOverlap) {
    const struct {
        double overlap;
        std::uint64_t seed;
    } cases[] = {{0.25, 4}, {0.25, 7}, {0.5, 2}};
    for (const auto& c : cases) {
        if (kSlowBuild && c.seed != 7) continue;
        SyntheticParameters sp;
        sp.inliers = 1000;
        sp.noise = 0.05 / std::sqrt(1000.0);
        sp.overlap = c.overlap;
        sp.repeatability = 0.6;
        sp.clustered = true;
        std::mt19937_64 random(c.seed);
        const SyntheticProblem problem = makeSyntheticProblem(sp, random);
        const PointSetMatch found = matchSets(problem.first, problem.second, Method::RandomWalk);
        SCOPED_TRACE(testing::Message() << "overlap " << c.overlap << ", seed " << c.seed << ", "
                                        << problem.inliers << " partnered of " << problem.first.size());
        EXPECT_GE(accuracy(found.matching.match, problem.truth, problem.inliers), 0.88);
        EXPECT_GE(precision(found.matching.match, problem.truth), 0.8);
    }
}

// The search itself, on the normalised sets: a similarity far beyond chance
// for the off-centre overlap, whose seed pairs are right; nothing for
// unrelated sets, after no more codes than its bound, and little work.
TEST(SimilarityHypotheses, FindTheOverlapAndStopOnUnrelatedSets) {
    const Views v = twoViews(800, 0.25, 1.0, 21);
    const PointSet one = normalisedPointSet(v.first), two = normalisedPointSet(v.second);
    WorkCounter related;
    const SimilaritySearch found = searchSimilarity(one, two, related.hook());
    ASSERT_FALSE(found.seed.empty());
    EXPECT_LE(found.log10Chance, kFoundChance);
    int seeded = 0, right = 0;
    for (std::size_t i = 0; i < found.seed.size(); ++i)
        if (found.seed[i] >= 0) {
            ++seeded;
            right += found.seed[i] == v.truth[i];
        }
    EXPECT_GE(seeded, 10);
    EXPECT_GE(right, seeded - 1);

    std::mt19937_64 random(22);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PointSet a, b;
    for (int p = 0; p < 800; ++p) a.xy.insert(a.xy.end(), {unit(random), unit(random)});
    for (int p = 0; p < 800; ++p) b.xy.insert(b.xy.end(), {unit(random), unit(random)});
    WorkCounter unrelated;
    const SimilaritySearch none = searchSimilarity(normalisedPointSet(a), normalisedPointSet(b), unrelated.hook());
    EXPECT_TRUE(none.seed.empty());
    EXPECT_GT(none.log10Chance, kFoundChance);
    EXPECT_LE(none.codesSearched, kMostSearchedCodes);
    EXPECT_LE(none.hypotheses, kMostSearchedCodes * kCodeMatches);
    // Its work stays within a few times that of the related search, which
    // found its similarity early.
    EXPECT_LE(unrelated.polls, 20 * std::max(1L, related.polls) + 200);
}

// A field of 30 points in a catalogue around it, at the field's density
// (so that near the field half of set 2 has no partner in set 1): uniform
// and Gaussian fields, both methods. The budget of set-2 descriptors is
// smaller than the default to keep the test short; the field is still found.
TEST(SimilarityHypotheses, FindAFewPointsInALargeCatalogue) {
    const Method methods[] = {Method::RandomWalk, Method::PowerIteration};
    for (const bool gaussian : {false, true})
        for (const std::uint64_t seed : {3u, 4u, 5u}) {
            if (kSlowBuild && seed != 4u) continue;
            SyntheticParameters s;
            s.inliers = 30;
            s.outliers = kSlowBuild ? 1000 : 3000;
            s.outliersInBoth = false;
            s.gaussianPoints = gaussian;
            s.noise = 0.005;
            s.catalogue = true;
            std::mt19937_64 random(seed);
            const SyntheticProblem problem = makeSyntheticProblem(s, random);
            PipelineParameters p;
            p.sampledDescriptors = 2e6;
            for (const Method method : methods) {
                std::mt19937_64 stream(1);
                const PointSetMatch found = matchProblem(describeProblem(problem.first, problem.second, p, stream),
                                                         method, p);
                const std::string name = std::string(gaussian ? "gaussian" : "uniform") + " seed " +
                                         std::to_string(seed) + (method == Method::RandomWalk ? " walk" : " power");
                EXPECT_GE(accuracy(found.matching.match, problem.truth, 30), 0.9) << name;
                EXPECT_GE(precision(found.matching.match, problem.truth), 0.9) << name;
            }
        }
}

// Harris corners of two of scikit-image's sample pictures (made with
// bench/pipeline/real_pictures.py, seed 1): gravel against a copy under a similarity
// (500 per view, 345 partnered), and two views of coins that share 60% of
// their area (1,000 per view, 356 partnered), and of grass (1,000 per view,
// 467 partnered). partners.csv gives each view-1 corner's partner in view
// 2, numbered from 1 (0: none). In the first, a polish that reassigns every
// corner once wrote all 500 pairs; in the second, wrong similarities
// passing the local checks on the coins' texture once ended the search
// before the true one was reached; in the third, a similarity shifted by a
// repeat of the grass texture, convincing but far less so than the true
// one, once ended it (73 pairs written, none right).
TEST(SimilarityHypotheses, MatchCornersOfRealPicturesAndLeaveTheUnpartneredOut) {
    for (const char* picture : {"gravel-warped-copy", "coins-two-views", "grass-two-views"}) {
        if (kSlowBuild && std::string(picture) != "gravel-warped-copy") continue;  // 1,000 corners: the plain builds
        const std::string dir = std::string(TEST_DATA_DIR) + "/" + picture + "/";
        const PointSet first = readPointsFile(dir + "first.csv"), second = readPointsFile(dir + "second.csv");
        std::ifstream partners(dir + "partners.csv");
        std::vector<int> truth;
        for (int a; partners >> a;) truth.push_back(a - 1);
        ASSERT_EQ(static_cast<int>(truth.size()), first.size()) << picture;
        const int partnered = static_cast<int>(std::count_if(truth.begin(), truth.end(), [](int a) { return a >= 0; }));
        const PointSetMatch found = matchSets(first, second, Method::RandomWalk);
        int right = 0, written = 0;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            written += found.matching.match[i] >= 0;
            right += found.matching.match[i] >= 0 && found.matching.match[i] == truth[i];
        }
        EXPECT_GE(right, 0.95 * partnered) << picture;
        // Some corners lie a little beyond the 1.5 px that made the truth.
        EXPECT_GE(right, 0.85 * written) << picture;
    }
}

}  // namespace
