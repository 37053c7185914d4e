// The report on a matching: the similarity it implies in the caller's
// coordinates, each warning on a small set that shows its cause, none on
// clean problems; chance fits and symmetric sets called so; and the
// normalisation that far outliers no longer ruin.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assignment/polish.h"
#include "experiment/synthetic.h"
#include "geometry/normalisation.h"
#include "geometry/point_index.h"
#include "pipeline/match_point_sets.h"
#include "pipeline/match_report.h"
#include "point_set_matching.h"

using namespace matching;

namespace {

constexpr double kPi = 3.14159265358979323846;

PointSet uniformPoints(int n, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    PointSet set;
    for (int k = 0; k < 2 * n; ++k) set.xy.push_back(u(random));
    return set;
}

// Set 2: set 1 under scale * R(angle) * (x, y or -y) + (tx, ty), with
// Gaussian noise, in shuffled order; truth[i] is where point i went.
struct Pair {
    PointSet first, second;
    std::vector<int> truth;
};

Pair transformed(const PointSet& first, double scale, double angle, double tx, double ty, bool mirrored = false,
                 double noise = 0.0, std::uint64_t seed = 7) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const int n = first.size();
    Pair pair{first, {}, std::vector<int>(n)};
    std::iota(pair.truth.begin(), pair.truth.end(), 0);
    std::shuffle(pair.truth.begin(), pair.truth.end(), random);
    pair.second.xy.resize(2 * n);
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < n; ++i) {
        const double x = first.xy[2 * i], y = mirrored ? -first.xy[2 * i + 1] : first.xy[2 * i + 1];
        pair.second.xy[2 * pair.truth[i]] = scale * (c * x - s * y) + tx + noise * gauss(random);
        pair.second.xy[2 * pair.truth[i] + 1] = scale * (s * x + c * y) + ty + noise * gauss(random);
    }
    return pair;
}

// A lattice of columns x rows points spanned by the steps (1, 0) and
// (shear, height), scaled into the unit square.
PointSet gridPoints(int columns, int rows, double shear = 0.0, double height = 1.0) {
    PointSet set;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            set.xy.insert(set.xy.end(), {(c + shear * r) / columns, height * r / columns});
    return set;
}

PointSet withPoints(PointSet set, const std::vector<double>& xy) {
    set.xy.insert(set.xy.end(), xy.begin(), xy.end());
    return set;
}

// The pipeline and the report, as a front end calls them.
struct Outcome {
    std::unique_ptr<DescribedProblem> problem;
    PointSetMatch found;
    MatchReport report;
};

Outcome runPipeline(const PointSet& first, const PointSet& second, const PipelineParameters& p = {},
             Method method = Method::RandomWalk, std::uint64_t seed = 1) {
    std::mt19937_64 random(seed);
    Outcome r;
    r.problem = std::make_unique<DescribedProblem>(describeProblem(first, second, p, random));
    r.found = matchProblem(*r.problem, method, p);
    r.report = reportOnProblem(first, second, *r.problem, r.found, method, p);
    return r;
}

std::vector<std::string> codes(const MatchReport& report) {
    std::vector<std::string> out;
    for (const MatchWarning& w : report.warnings) out.push_back(w.code);
    return out;
}

std::string listed(const MatchReport& report) {
    std::string text;
    for (const MatchWarning& w : report.warnings) text += "\n  [" + w.code + "] " + w.text;
    return text.empty() ? " (none)" : text;
}

bool has(const MatchReport& report, const std::string& code) {
    const auto c = codes(report);
    return std::find(c.begin(), c.end(), code) != c.end();
}

std::string textOf(const MatchReport& report, const std::string& code) {
    for (const MatchWarning& w : report.warnings)
        if (w.code == code) return w.text;
    return "";
}

int rightOf(const std::vector<int>& match, const std::vector<int>& truth) {
    int right = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) right += match[i] == truth[i];
    return right;
}

double angleBetween(double a, double b) { return std::remainder(a - b, 2 * kPi); }

struct SimilarityCase {
    const char* name;
    int n;
    double scale, angle, tx, ty;
    bool mirrored;
    double noise;
    int dropped;  // set-1 points left out of set 2: set 1 is the larger, matched second
};

void PrintTo(const SimilarityCase& c, std::ostream* os) { *os << c.name; }

class ReportedSimilarity : public ::testing::TestWithParam<SimilarityCase> {};

// The report gives back the transformation that made set 2, in the caller's
// units and orientation, whatever the scale, path or order of the sets.
TEST_P(ReportedSimilarity, IsTheOneThatMadeSetTwo) {
    const SimilarityCase& c = GetParam();
    const PointSet points = uniformPoints(c.n, 3);
    Pair pair = transformed(points, c.scale, c.angle, c.tx, c.ty, c.mirrored, c.noise);
    if (c.dropped > 0) {
        // Set 2 keeps the points that went to its first n - dropped places.
        PointSet kept;
        kept.xy.assign(pair.second.xy.begin(), pair.second.xy.end() - 2 * c.dropped);
        pair.second = kept;
    }
    PipelineParameters p;
    p.allowMirror = c.mirrored;
    const Outcome r = runPipeline(pair.first, pair.second, p);
    const MatchReport& report = r.report;
    EXPECT_EQ(report.mirrored, c.mirrored);
    EXPECT_NEAR(report.scale / c.scale, 1.0, c.noise > 0 ? 0.02 : 1e-9);
    EXPECT_NEAR(angleBetween(report.rotation, c.angle), 0.0, c.noise > 0 ? 0.02 : 1e-9);
    const double shift = std::hypot(c.tx, c.ty) + c.scale;
    EXPECT_NEAR(report.tx, c.tx, (c.noise > 0 ? 0.02 : 1e-9) * shift);
    EXPECT_NEAR(report.ty, c.ty, (c.noise > 0 ? 0.02 : 1e-9) * shift);
    const int pairs = c.n - c.dropped;
    if (c.noise > 0) {
        // Noise of sigma per coordinate: pairs off by about sigma * sqrt(2),
        // less the worst ones that the trimmed fit leaves out.
        EXPECT_GT(report.residual, 0.5 * c.noise * std::sqrt(2.0));
        EXPECT_LT(report.residual, 1.2 * c.noise * std::sqrt(2.0));
        EXPECT_GE(report.pairsFitted, pairs * 3 / 4);
    } else {
        EXPECT_LT(report.residual, 1e-9 * c.scale);
        EXPECT_EQ(report.pairsFitted, pairs);
    }
    EXPECT_EQ(report.score, r.found.score);
    EXPECT_FALSE(report.trueScore.has_value());
    EXPECT_TRUE(report.warnings.empty()) << listed(report);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportedSimilarity,
    ::testing::Values(SimilarityCase{"rotated_scaled_shifted", 30, 2.5, 0.7, 3.0, -2.0, false, 0.0, 0},
                      SimilarityCase{"tiny_scale", 30, 1e-6, -2.0, 2e-3, -1e-3, false, 0.0, 0},
                      SimilarityCase{"huge_scale", 25, 1e150, 3.0, -4e150, 1e149, false, 0.0, 0},
                      SimilarityCase{"mirrored_with_allowMirror", 30, 1.3, 2.0, -1.0, 4.0, true, 0.0, 0},
                      SimilarityCase{"set_1_larger", 40, 0.5, -1.2, 0.25, 0.5, false, 0.0, 12},
                      SimilarityCase{"noisy", 60, 2.0, 1.0, 0.0, 0.0, false, 0.004, 0},
                      SimilarityCase{"large_path", 500, 0.8, -1.0, 10.0, 10.0, false, 0.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// No warning on synthetic problems with the answer in them, noise-free or
// noisy, with up to a quarter outliers, on both paths and both methods: a
// warning that comes on good matchings would teach users to ignore it.
TEST(MatchReport, CleanProblemsGiveNoWarnings) {
    const struct {
        int inliers, outliers;
        double noise;
        std::uint64_t seed;
    } cases[] = {{12, 0, 0.0, 1}, {12, 3, 0.01, 2}, {20, 5, 0.01, 3}, {60, 0, 0.01, 4}, {45, 15, 0.0, 5},
                 {300, 75, 0.001, 6}, {2000, 0, 0.0005, 7}};
    const PipelineParameters p;
    for (const auto& c : cases) {
        std::mt19937_64 random(c.seed);
        SyntheticParameters sp;
        sp.inliers = c.inliers;
        sp.outliers = c.outliers;
        sp.noise = c.noise;
        const SyntheticProblem problem = makeSyntheticProblem(sp, random);
        const DescribedProblem described = describeProblem(problem.first, problem.second, p, random);
        for (Method method : {Method::RandomWalk, Method::PowerIteration}) {
            const PointSetMatch found = matchProblem(described, method, p);
            const MatchReport report = reportOnProblem(problem.first, problem.second, described, found, method, p);
            EXPECT_TRUE(report.warnings.empty()) << c.inliers << " inliers, " << c.outliers << " outliers, noise "
                                                 << c.noise << ", " << methodName(method) << ":" << listed(report);
        }
    }
}

struct WarningCase {
    const char* name;
    PointSet first, second;
    std::string code, words;          // a warning of this code whose text has these words
    std::vector<std::string> absent;  // codes that must not come
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

std::vector<WarningCase> warningCases() {
    const PointSet thirty = uniformPoints(30, 5);
    const Pair moved = transformed(thirty, 1.7, 0.7, 3.0, -2.0);
    std::vector<WarningCase> cases;
    cases.push_back({"mirrored", thirty, transformed(thirty, 1.7, 0.7, 3.0, -2.0, true).second, "mirrored",
                     "match again with --allow-mirror", {"degenerate", "far-outliers", "few-points"}});
    PointSet same;
    for (int p = 0; p < 30; ++p) same.xy.insert(same.xy.end(), {1.0, 2.0});
    cases.push_back({"identical_points", same, moved.second, "degenerate", "set 1 has only 1 distinct point", {}});
    PointSet two;
    for (int p = 0; p < 30; ++p) two.xy.insert(two.xy.end(), {p % 2 == 0 ? 0.0 : 1.0, 0.5});
    cases.push_back({"two_distinct_points", moved.second, two, "degenerate", "set 2 has only 2 distinct points", {}});
    cases.push_back({"repeated_points", withPoints(thirty, {thirty.xy[4], thirty.xy[5], thirty.xy[8], thirty.xy[9]}),
                     moved.second, "degenerate", "set 1 repeats 2 points", {"far-outliers"}});
    PointSet line;
    for (int p = 0; p < 30; ++p) line.xy.insert(line.xy.end(), {0.1 * p, 0.2 * p - 1.0});
    cases.push_back({"collinear", line, moved.second, "degenerate", "the points of set 1 lie on a line", {"mirrored"}});
    // Three points a little off their places among 30: a guess. Exact ones
    // are found (see ExactPointsAreNoGuess).
    const PointSet three{{0.2, 0.1, 0.8, 0.3, 0.4, 0.9}};
    const Pair placed = transformed(withPoints(three, uniformPoints(27, 8).xy), 1.0, 0.3, 0.0, 0.0, false, 0.005);
    cases.push_back({"three_points_among_thirty", three, placed.second, "few-points",
                     "only 3 points are placed among 30", {"degenerate"}});
    cases.push_back({"far_point_in_set_2", thirty, withPoints(moved.second, {-1e20, 3e19}), "far-outliers",
                     "set 2 has 1 point more than 1000 times as far", {"low-confidence", "poor-fit", "degenerate"}});
    cases.push_back({"unrelated_large_sets", uniformPoints(100, 11), uniformPoints(100, 12), "low-confidence",
                     "the matching is probably wrong", {"mirrored"}});
    // Three groups, each moved its own way: no one similarity.
    PointSet groups, moved3;
    for (int g = 0; g < 3; ++g) {
        const Pair part = transformed(uniformPoints(10, 30 + g), 1.0, 1.2 * g, 4.0 * g, 2.0 * (g % 2));
        groups = withPoints(groups, [&] {
            std::vector<double> xy = part.first.xy;
            for (std::size_t k = 0; k < xy.size(); k += 2) xy[k] += 3.0 * g;
            return xy;
        }());
        moved3 = withPoints(moved3, part.second.xy);
    }
    cases.push_back({"groups_moved_apart", groups, moved3, "poor-fit", "differ by more than a similarity",
                     {"mirrored", "low-confidence"}});
    const PointSet grid = gridPoints(12, 12);
    cases.push_back({"grid", grid, transformed(grid, 0.8, 0.4, 1.0, 2.0).second, "ambiguous",
                     "the sets look symmetric", {"low-confidence", "poor-fit", "degenerate", "few-points"}});
    return cases;
}

class ReportWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(ReportWarning, ComesWithWhatToDo) {
    const WarningCase& c = GetParam();
    const Outcome r = runPipeline(c.first, c.second);
    bool found = false;
    for (const MatchWarning& w : r.report.warnings)
        if (w.code == c.code && w.text.find(c.words) != std::string::npos) found = true;
    EXPECT_TRUE(found) << "no " << c.code << " warning with \"" << c.words << "\":" << listed(r.report);
    for (const std::string& code : c.absent) EXPECT_FALSE(has(r.report, code)) << code << ":" << listed(r.report);
    for (const MatchWarning& w : r.report.warnings) {
        // One sentence, ending in what to do.
        EXPECT_EQ(w.text.back(), '.') << w.text;
        EXPECT_EQ(w.text.find('\n'), std::string::npos) << w.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportWarning, ::testing::ValuesIn(warningCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The report on a given matching, without the mirror check (which would
// run the pipeline again).
MatchReport reportOnMatching(const PointSet& first, const PointSet& second, const std::vector<int>& match,
                             double confidence = 1.0) {
    PointSetMatch found;
    found.matching.match = match;
    found.matching.confidence.assign(match.size(), confidence);
    PipelineParameters p;
    p.allowMirror = true;
    return reportOn(first, second, found, p, FrontEnd::Program, [] { return PointSetMatch{}; });
}

// Set 1 placed on an unrelated set 2 as a search finds such a placement:
// of many random similarities into set 2's square, the one that brings
// most of its points within one spacing of a point of set 2, each point
// paired with the nearest free one, then polished.
std::vector<int> chancePlacement(const PointSet& first, const PointSet& second, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const PointIndex index(second);
    const double spacing = medianSpacing(second);
    const auto place = [&](const Similarity& t, std::vector<int>* match) {
        std::vector<char> taken(second.size(), 0);
        int near = 0;
        for (int i = 0; i < first.size(); ++i) {
            double x, y;
            t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
            for (const std::int32_t a : index.nearest(x, y, 8)) {
                if (taken[a]) continue;
                taken[a] = 1;
                near += std::hypot(second.xy[2 * a] - x, second.xy[2 * a + 1] - y) <= spacing;
                if (match) (*match)[i] = a;
                break;
            }
        }
        return near;
    };
    Similarity best;
    int most = -1;
    for (int trial = 0; trial < 300; ++trial) {
        const double angle = 2 * kPi * u(random), scale = 0.6 + 0.3 * u(random);
        Similarity t{scale * std::cos(angle), scale * std::sin(angle), 0.0, 0.0};
        // About the squares' centres, shifted a little.
        double cx, cy;
        t.apply(0.5, 0.5, cx, cy);
        t.tx = 0.5 - cx + 0.05 * (u(random) - 0.5);
        t.ty = 0.5 - cy + 0.05 * (u(random) - 0.5);
        const int near = place(t, nullptr);
        if (near > most) {
            most = near;
            best = t;
        }
    }
    std::vector<int> match(first.size(), -1);
    place(best, &match);
    // Refitted and reassigned as the pipeline's polish leaves a matching.
    return polishMatching(first, second, match, std::vector<double>(match.size(), 1.0)).match;
}

// A chance placement on a dense set 2 takes most points within one spacing
// of a point of set 2, which the rule by set 2's spacing took for a good
// fit (no warning); measured against what a random similarity explains
// there, it is chance.
TEST(MatchReport, ChanceFitsOnDenseSetsAreLowConfidence) {
    const struct {
        const char* name;
        int n1, n2;
    } cases[] = {{"ten_times_as_many", 100, 1000},
                 {"twenty_times_as_many", 50, 1000},
                 {"five_times_as_many", 100, 500}};
    for (const auto& c : cases) {
        const PointSet first = uniformPoints(c.n1, 21), second = uniformPoints(c.n2, 22);
        const std::vector<int> match = chancePlacement(first, second, 23);
        const MatchReport report = reportOnMatching(first, second, match);
        const std::string text = textOf(report, "low-confidence");
        EXPECT_NE(text.find("no more than chance gives on a set 2 this dense"), std::string::npos)
            << c.name << ":" << listed(report);
        // The same sets given the other way round.
        std::vector<int> back(c.n2, -1);
        for (int i = 0; i < c.n1; ++i)
            if (match[i] >= 0) back[match[i]] = i;
        EXPECT_TRUE(has(reportOnMatching(second, first, back), "low-confidence")) << c.name << ", swapped";
    }
}

// A true matching is no chance however dense set 2 is and whatever the
// noise up to the clean problems' (a third of set 2's spacing at scale
// 0.5), with set-1 outliers paired or not: no warning at any size.
TEST(MatchReport, TrueMatchingsAreNoChance) {
    const struct {
        const char* name;
        int inliers, outliers;
        double noise, scale;
        bool outliersInBoth;
        std::uint64_t seed;
    } cases[] = {{"ten_exact", 10, 0, 0.0, 1.0, true, 17},
                 {"thirteen_noisy", 10, 3, 0.01, 1.0, true, 31},
                 {"twenty_noisy_shrunk", 20, 0, 0.02, 0.5, true, 31},
                 {"fifty_with_outliers", 40, 10, 0.01, 0.55, true, 31},
                 {"outliers_shrunk", 60, 15, 0.01, 0.5, true, 31},
                 {"among_nine_times_as_many", 100, 900, 0.003, 1.0, false, 31},
                 {"thousand", 1000, 250, 0.001, 0.5, true, 31},
                 {"five_thousand", 5000, 0, 0.0005, 0.5, true, 31}};
    for (const auto& c : cases) {
        std::mt19937_64 random(c.seed);
        SyntheticParameters sp;
        sp.inliers = c.inliers;
        sp.outliers = c.outliers;
        sp.noise = c.noise;
        sp.scaleMin = sp.scaleMax = c.scale;
        sp.outliersInBoth = c.outliersInBoth;
        const SyntheticProblem problem = makeSyntheticProblem(sp, random);
        // Set-1 outliers paired with the nearest free point, as the pipeline completes a matching.
        std::vector<int> match = problem.truth;
        PointSet first = problem.first;
        const PointSet& second = problem.second;
        if (c.outliersInBoth) {
            std::vector<char> taken(second.size(), 0);
            for (const int a : match)
                if (a >= 0) taken[a] = 1;
            for (std::size_t i = 0; i < match.size(); ++i)
                if (match[i] < 0)
                    for (int a = 0; a < second.size() && match[i] < 0; ++a)
                        if (!taken[a]) taken[a] = 1, match[i] = a;
        }
        const MatchReport report = reportOnMatching(first, second, match);
        EXPECT_TRUE(report.warnings.empty()) << c.name << ":" << listed(report);
    }
}

// A lattice matches itself after any of its steps or turns: the fit
// explains no more than the fit composed with one of them, and the matching
// is ambiguous, whether the pairs are right or not. Points off the lattice
// that the second similarity cannot explain settle it.
TEST(MatchReport, SymmetricSetsAreAmbiguous) {
    const struct {
        const char* name;
        PointSet points;
        bool ambiguous;
    } cases[] = {{"square_grid", gridPoints(12, 12), true},
                 {"hexagonal_lattice", gridPoints(12, 12, 0.5, std::sqrt(0.75)), true},
                 {"long_grid", gridPoints(30, 4), true},
                 {"grid_among_as_many_random_points", withPoints(gridPoints(12, 12), uniformPoints(144, 41).xy), false},
                 {"random_points", uniformPoints(144, 42), false}};
    for (const auto& c : cases) {
        const Pair pair = transformed(c.points, 1.6, 0.3, 2.0, -1.0, false, 1e-4);
        const MatchReport report = reportOnMatching(pair.first, pair.second, pair.truth);
        EXPECT_EQ(has(report, "ambiguous"), c.ambiguous) << c.name << ":" << listed(report);
        EXPECT_EQ(report.warnings.size(), c.ambiguous ? 1u : 0u) << c.name << ":" << listed(report);
        // The second similarity may itself be the matching found.
        if (!c.ambiguous) continue;
        // Each point paired with its right-hand neighbour's partner.
        std::vector<int> shifted(pair.truth.size(), -1);
        const std::size_t columns = c.name == std::string("long_grid") ? 30 : 12;
        for (std::size_t i = 0; i < shifted.size(); ++i)
            if (i % columns + 1 < columns) shifted[i] = pair.truth[i + 1];
        EXPECT_TRUE(has(reportOnMatching(pair.first, pair.second, shifted), "ambiguous")) << c.name << ", shifted";
    }
}

// The mirrored orientation is matched only as allowMirror would match it:
// with allowMirror the same problem is matched mirrored and is clean, and
// the warning names the front end's option. Matched over every candidate,
// the warning quotes the score allowMirror keeps; from a similarity found
// first for the mirror image alone, it says so instead of comparing scores
// on different affinities.
TEST(MatchReport, MirroredSetsAreMatchedWithAllowMirror) {
    const PointSet points = uniformPoints(30, 5);
    const Pair mirrored = transformed(points, 1.7, 0.7, 3.0, -2.0, true);
    for (const bool similarityFirst : {false, true}) {
        SCOPED_TRACE(similarityFirst ? "similarity first" : "every candidate");
        std::mt19937_64 random(1);
        PipelineParameters plain;
        plain.similarityFirst = similarityFirst;
        const DescribedProblem problem = describeProblem(mirrored.first, mirrored.second, plain, random);
        const PointSetMatch found = matchProblem(problem, Method::PowerIteration, plain);
        EXPECT_FALSE(found.fromSimilarity);
        const MatchReport report = reportOnProblem(mirrored.first, mirrored.second, problem, found,
                                                   Method::PowerIteration, plain, FrontEnd::Matlab);
        const std::string text = textOf(report, "mirrored");
        ASSERT_FALSE(text.empty()) << listed(report);
        EXPECT_NE(text.find("match again with 'AllowMirror', true."), std::string::npos) << text;

        PipelineParameters allow = plain;
        allow.allowMirror = true;
        const Outcome again = runPipeline(mirrored.first, mirrored.second, allow, Method::PowerIteration);
        EXPECT_TRUE(again.report.mirrored);
        EXPECT_EQ(again.found.fromSimilarity, similarityFirst);
        EXPECT_EQ(rightOf(again.found.matching.match, mirrored.truth), 30);
        EXPECT_TRUE(again.report.warnings.empty()) << listed(again.report);
        if (similarityFirst) {
            EXPECT_NE(text.find("matched mirrored, one similarity places set 1 on it far beyond chance;"),
                      std::string::npos)
                << text;
            continue;
        }
        std::ostringstream score;
        score.precision(4);
        score << again.found.score;
        EXPECT_NE(text.find("matched mirrored it scores " + score.str() + " against"), std::string::npos) << text;
    }
}

// A weak fit is matched again mirrored only when chance could have given
// it: a quarter of set 1 paired wrongly beside 22 right pairs is a partial
// overlap, not a mirror image; pairs mostly wrong are checked.
TEST(MatchReport, OnlyChanceFitsAreMatchedAgainMirrored) {
    const PointSet inliers = uniformPoints(22, 15);
    const Pair moved = transformed(inliers, 1.3, 0.4, 1.0, 2.0, false, 0.002);
    const PointSet first = withPoints(inliers, uniformPoints(8, 16).xy);
    PointSet second = withPoints(moved.second, uniformPoints(8, 17).xy);
    for (int p = 22; p < 30; ++p)
        for (int d = 0; d < 2; ++d) second.xy[2 * p + d] = 1.3 * second.xy[2 * p + d] + (d == 0 ? 1.0 : 2.0);
    std::vector<int> partial = moved.truth, wrong(30);
    for (int p = 22; p < 30; ++p) partial.push_back(p);
    std::iota(wrong.begin(), wrong.end(), 0);
    std::shuffle(wrong.begin(), wrong.end(), std::mt19937_64(3));
    PipelineParameters p;
    for (const auto& [match, checks] : {std::pair{partial, 0}, std::pair{wrong, 1}}) {
        PointSetMatch found;
        found.matching.match = match;
        found.matching.confidence.assign(match.size(), 1.0);
        int calls = 0;
        reportOn(first, second, found, p, FrontEnd::Program, [&] {
            ++calls;
            return found;
        });
        EXPECT_EQ(calls, checks) << (checks ? "mostly wrong pairs" : "a partial overlap");
    }
}

// A few points at their exact places among many are no guess: the residual
// of the fit shows that nothing else fits them.
TEST(MatchReport, ExactPointsAreNoGuess) {
    const PointSet three{{0.2, 0.1, 0.8, 0.3, 0.4, 0.9}};
    const Pair placed = transformed(withPoints(three, uniformPoints(27, 8).xy), 1.0, 0.3, 0.0, 0.0);
    const Outcome r = runPipeline(three, placed.second);
    EXPECT_EQ(rightOf(r.found.matching.match, {placed.truth[0], placed.truth[1], placed.truth[2]}), 3);
    EXPECT_TRUE(r.report.warnings.empty()) << listed(r.report);
}

// A set of 30 points with far points added, in the order given.
struct FarCase {
    const char* name;
    std::vector<double> far;  // x, y of each far point
    double scale;             // of the 30 ordinary points
};

void PrintTo(const FarCase& c, std::ostream* os) { *os << c.name; }

const FarCase kFarCases[] = {
    {"one_at_1e20", {1e20, 1e20}, 1.0},
    {"a_few_far_points", {1e20, 1e20, -3e18, 5e17, 2e300, -1e300}, 1.0},
    {"moderately_far", {4000.0, -2500.0}, 1.0},
    {"tiny_points_and_a_huge_one", {1e300, -1e300}, 1e-300},
};

class FarPoints : public ::testing::TestWithParam<FarCase> {};

// The far points are found and left out of centre and spread: the others
// get the very coordinates they would get without them, and every
// coordinate stays finite.
TEST_P(FarPoints, LeaveTheOtherPointsAsTheyWouldBeAlone) {
    const FarCase& c = GetParam();
    PointSet ordinary = uniformPoints(30, 9);
    for (double& v : ordinary.xy) v *= c.scale;
    const PointSet set = withPoints(ordinary, c.far);
    Normalisation how;
    const PointSet normalised = normalisedPointSet(set, &how);
    const PointSet alone = normalisedPointSet(ordinary);
    std::vector<int> expectedFar(c.far.size() / 2);
    std::iota(expectedFar.begin(), expectedFar.end(), 30);
    EXPECT_EQ(how.far, expectedFar);
    EXPECT_EQ(std::vector<double>(normalised.xy.begin(), normalised.xy.begin() + 60), alone.xy);
    for (std::size_t k = 0; k < c.far.size() / 2; ++k) {
        const double x = normalised.xy[60 + 2 * k], y = normalised.xy[61 + 2 * k];
        ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << k;
        // Along its direction from the others, far out (and, within
        // kFarthestLinear spreads, at its true distance).
        EXPECT_GT(std::hypot(x, y), 100.0);
        EXPECT_EQ(x > 0, c.far[2 * k] > 0);
        EXPECT_EQ(y > 0, c.far[2 * k + 1] > 0);
        if (c.scale != 1.0) continue;
        const double spread = std::ldexp(how.spread, how.exponent);
        const double distance = std::hypot(c.far[2 * k] - std::ldexp(how.centreX, how.exponent),
                                           c.far[2 * k + 1] - std::ldexp(how.centreY, how.exponent)) / spread;
        if (distance <= kFarthestLinear) {
            EXPECT_NEAR(std::hypot(x, y) / distance, 1.0, 1e-12);
        } else {
            EXPECT_GT(std::hypot(x, y), kFarthestLinear);
            EXPECT_LT(std::hypot(x, y), kFarthestLinear * (1.0 + std::log(distance / kFarthestLinear)) * 1.000001);
        }
    }
}

// One point at 1e20 among 30 used to squeeze the others into rounding
// errors (2 of 30 right, every confidence 0); now they are matched right,
// and the report says what was left out.
TEST_P(FarPoints, NoLongerRuinTheMatching) {
    const FarCase& c = GetParam();
    PointSet ordinary = uniformPoints(30, 9);
    for (double& v : ordinary.xy) v *= c.scale;
    const Pair moved = transformed(ordinary, 2.0, -0.4, 1.0 * c.scale, 0.0);
    const PointSet first = withPoints(ordinary, c.far);
    std::vector<double> mirroredFar = c.far;
    for (double& v : mirroredFar) v = -v;
    const PointSet second = withPoints(moved.second, mirroredFar);
    for (Method method : {Method::RandomWalk, Method::PowerIteration}) {
        const Outcome r = runPipeline(first, second, {}, method);
        EXPECT_EQ(rightOf(r.found.matching.match, moved.truth), 30) << methodName(method);
        EXPECT_TRUE(has(r.report, "far-outliers")) << listed(r.report);
        EXPECT_FALSE(has(r.report, "low-confidence")) << listed(r.report);
        EXPECT_FALSE(has(r.report, "poor-fit")) << listed(r.report);
        EXPECT_NEAR(r.report.scale, 2.0, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FarPoints, ::testing::ValuesIn(kFarCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Ordinary sets have no far points, so that they are normalised, described
// and matched bit for bit as before; the threshold sits far beyond them.
TEST(FarPoints, OrdinarySetsHaveNone) {
    std::mt19937_64 random(4);
    std::normal_distribution<double> gauss(0.0, 1.0);
    PointSet gaussian;
    for (int k = 0; k < 400000; ++k) gaussian.xy.push_back(gauss(random));
    EXPECT_TRUE(farPoints(gaussian).empty());
    for (int inliers : {3, 20, 1000}) {
        SyntheticParameters sp;
        sp.inliers = inliers;
        sp.outliers = inliers / 2;
        const SyntheticProblem problem = makeSyntheticProblem(sp, random);
        EXPECT_TRUE(farPoints(problem.first).empty()) << inliers;
        EXPECT_TRUE(farPoints(problem.second).empty()) << inliers;
    }
    // Most points in one place: the typical distance is that of the others.
    PointSet clustered = uniformPoints(10, 2);
    for (int p = 0; p < 20; ++p) clustered.xy.insert(clustered.xy.end(), {0.5, 0.5});
    EXPECT_TRUE(farPoints(clustered).empty());
    EXPECT_EQ(farPoints(withPoints(clustered, {1e6, 0.0})), std::vector<int>{30});
}

// Far points in a large problem: the seed and growth work on the others.
TEST(FarPoints, LeaveLargeProblemsRight) {
    const PointSet ordinary = uniformPoints(300, 13);
    const Pair moved = transformed(ordinary, 0.7, 2.2, -5.0, 5.0);
    const Outcome r = runPipeline(withPoints(ordinary, {3e19, -1e19}), withPoints(moved.second, {-2e21, 0.0}));
    EXPECT_EQ(rightOf(r.found.matching.match, moved.truth), 300);
    EXPECT_TRUE(has(r.report, "far-outliers")) << listed(r.report);
}

}  // namespace
