// The accuracy ceiling (the optimal assignment under the true
// transformation) and the synthetic warp, tilted plane and sine
// displacement it maps through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "assignment/assignment.h"
#include "experiment/ceiling.h"
#include "experiment/experiment.h"
#include "experiment/synthetic.h"
#include "geometry/point_index.h"
#include "pictures/sweep_plot.h"

using namespace matching;

namespace {

double mappedSquaredDistance(const SyntheticProblem& p, int i, int j) {
    double x, y;
    p.transformation.apply(p.first.xy[2 * i], p.first.xy[2 * i + 1], x, y);
    const double dx = x - p.second.xy[2 * j], dy = y - p.second.xy[2 * j + 1];
    return dx * dx + dy * dy;
}

// The cost ceilingAssignment minimises: squared distances of the pairs, the
// unmatched bound of every set-1 point left out.
double cost(const SyntheticProblem& p, const SyntheticParameters& sp, const std::vector<int>& match) {
    double total = 0.0;
    for (int i = 0; i < p.first.size(); ++i)
        total += match[i] >= 0 ? mappedSquaredDistance(p, i, match[i]) : unmatchedSquaredDistance(p, sp, i);
    return total;
}

// Every assignment of set-1 points to distinct set-2 points (a point may stay
// unmatched where its bound is finite), the cheapest kept.
std::vector<int> bruteForce(const SyntheticProblem& p, const SyntheticParameters& sp) {
    const int n1 = p.first.size(), n2 = p.second.size();
    std::vector<int> match(n1, -1), best;
    std::vector<bool> used(n2, false);
    double bestCost = std::numeric_limits<double>::infinity();
    std::function<void(int, double)> place = [&](int i, double sofar) {
        if (sofar >= bestCost) return;
        if (i == n1) {
            bestCost = sofar;
            best = match;
            return;
        }
        for (int j = 0; j < n2; ++j) {
            if (used[j]) continue;
            used[j] = true;
            match[i] = j;
            place(i + 1, sofar + mappedSquaredDistance(p, i, j));
            used[j] = false;
        }
        match[i] = -1;
        const double alone = unmatchedSquaredDistance(p, sp, i);
        if (std::isfinite(alone)) place(i + 1, sofar + alone);
    };
    place(0, 0.0);
    return best;
}

struct BruteCase {
    const char* name;
    int inliers, outliers;
    bool both, gaussian, warp;
    double noise;
};

void PrintTo(const BruteCase& c, std::ostream* os) { *os << c.name; }

class CeilingAgainstEnumeration : public ::testing::TestWithParam<BruteCase> {};

SyntheticParameters protocol(int inliers, int outliers, bool both, bool gaussian, bool warp, double noise) {
    SyntheticParameters sp;
    sp.inliers = inliers;
    sp.outliers = outliers;
    sp.outliersInBoth = both;
    sp.gaussianPoints = gaussian;
    sp.warp = warp;
    sp.noise = noise;
    return sp;
}

// Noise large enough that the optimal assignment often differs from the
// truth: the ceiling must be that of the cheapest assignment, not the truth's.
TEST_P(CeilingAgainstEnumeration, FindsTheCheapestAssignment) {
    const BruteCase& c = GetParam();
    const SyntheticParameters sp = protocol(c.inliers, c.outliers, c.both, c.gaussian, c.warp, c.noise);
    int belowOne = 0, someUnmatched = 0;
    for (std::uint64_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        const SyntheticProblem p = makeSyntheticProblem(sp, random);
        const std::vector<int> found = ceilingAssignment(p, sp);
        const std::vector<int> best = bruteForce(p, sp);
        ASSERT_EQ(found.size(), best.size());
        EXPECT_NEAR(cost(p, sp, found), cost(p, sp, best), 1e-12 * std::max(1.0, cost(p, sp, best)));
        EXPECT_EQ(accuracyCeiling(p, sp), accuracy(best, p.truth, p.inliers));
        belowOne += accuracyCeiling(p, sp) < 1.0;
        someUnmatched += std::count(found.begin(), found.end(), -1) > 0;
    }
    EXPECT_GT(belowOne, 0) << "no problem where noise misleads the optimal assignment";
    if (c.both && c.outliers > 0) {
        EXPECT_GT(someUnmatched, 0) << "no problem leaves a point unmatched";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CeilingAgainstEnumeration,
    ::testing::Values(BruteCase{"set2_outliers_gaussian", 5, 2, false, true, false, 0.3},
                      BruteCase{"set2_outliers_uniform_warp", 5, 2, false, false, true, 0.08},
                      BruteCase{"both_sets_gaussian", 4, 2, true, true, false, 0.3},
                      BruteCase{"both_sets_uniform_warp", 4, 2, true, false, true, 0.1},
                      BruteCase{"no_outliers_complete", 7, 0, true, true, false, 0.4}),
    [](const auto& info) { return std::string(info.param.name); });

// Without noise the true partner is the only exact image: 100% on every
// protocol, small and large (the sparse paths), warped or not.
TEST(Ceiling, IsOneWithoutNoise) {
    struct Case {
        const char* name;
        int inliers, outliers;
        bool both, gaussian, warp;
    };
    const Case cases[] = {{"set 2 outliers", 20, 10, false, true, false}, {"both sets", 20, 10, true, false, false},
                          {"both sets, warped", 20, 10, true, true, true},  {"none", 20, 0, true, true, false},
                          {"large complete", 600, 0, true, false, true},     {"large both", 500, 200, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SyntheticParameters sp = protocol(c.inliers, c.outliers, c.both, c.gaussian, c.warp, 0.0);
        std::mt19937_64 random(3);
        const SyntheticProblem p = makeSyntheticProblem(sp, random);
        EXPECT_EQ(accuracyCeiling(p, sp), 1.0);
    }
}

// Above kDenseCeilingPairs the complete assignment runs over nearest
// neighbours: on a noisy problem it costs what the dense solver's does.
TEST(Ceiling, SparseCompleteAssignmentCostsWhatTheDenseOneDoes) {
    SyntheticParameters sp;
    sp.inliers = 520;
    sp.outliers = 0;
    sp.noise = 0.02;
    ASSERT_GT(520.0 * 520.0, kDenseCeilingPairs);
    std::mt19937_64 random(5);
    const SyntheticProblem p = makeSyntheticProblem(sp, random);
    const int n = p.first.size();
    std::vector<double> gain(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) gain[static_cast<std::size_t>(i) * n + j] = -mappedSquaredDistance(p, i, j);
    const std::vector<int> dense = maximumGainAssignment(gain, n, n);
    const std::vector<int> sparse = ceilingAssignment(p, sp);
    EXPECT_EQ(std::count(sparse.begin(), sparse.end(), -1), 0);
    EXPECT_NEAR(cost(p, sp, sparse), cost(p, sp, dense), 1e-9 * cost(p, sp, dense));
    const double ceiling = accuracyCeiling(p, sp);
    EXPECT_LT(ceiling, 1.0);
    EXPECT_EQ(ceiling, accuracy(dense, p.truth, p.inliers));
}

// The bound: the squared distance where N(0, sigma^2 I)'s density equals the
// outlier density, here 10 uniform outliers over a square of side s.
TEST(Ceiling, UnmatchedBoundWhereTheLikelihoodsMeet) {
    SyntheticParameters sp;
    sp.inliers = 5;
    sp.outliers = 10;
    sp.noise = 0.01;
    sp.rotate = false;
    std::mt19937_64 random(1);
    const SyntheticProblem p = makeSyntheticProblem(sp, random);
    const double s = p.transformation.scale, sigma2 = 1e-4, rho = 10.0 / (s * s);
    const double bound = unmatchedSquaredDistance(p, sp, 0);
    const double pi = 3.14159265358979323846;
    EXPECT_NEAR(std::exp(-bound / (2 * sigma2)) / (2 * pi * sigma2), rho, 1e-9 * rho);
    sp.outliersInBoth = false;
    EXPECT_TRUE(std::isinf(unmatchedSquaredDistance(p, sp, 0)));
}

// ---- The sweep picture ----

// The numbers of an SVG path's "d" (x y pairs) in the element of class `cls`.
std::vector<std::vector<double>> pathNumbers(const std::string& svg, const std::string& cls) {
    std::vector<std::vector<double>> paths;
    const std::regex element("<path class=\"" + cls + "\" d=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        std::istringstream d(std::regex_replace((*it)[1].str(), std::regex("[ML]"), " "));
        std::vector<double> values;
        for (double v; d >> v;) values.push_back(v);
        paths.push_back(values);
    }
    return paths;
}

// One dotted line per group at the ceiling's height on the accuracy axis (a
// walk marker of the same accuracy sits at the same height); none where the
// summaries carry no ceiling.
TEST(SweepPlot, DrawsTheCeilingOnTheAccuracyAxis) {
    std::vector<SettingSummary> sweep;
    for (int outliers : {0, 5})
        for (double noise : {0.0, 0.1, 0.2}) {
            SettingSummary s;
            s.noise = noise;
            s.outliers = outliers;
            s.accuracy[0] = {1.0 - noise, 0.01};
            s.accuracy[1] = {0.9 - noise, 0.01};
            s.ceiling = {1.0 - noise, 0.01};
            sweep.push_back(s);
        }
    std::ostringstream out;
    writeSweepSvg(out, sweep, "with ceiling");
    const std::string svg = out.str();
    const auto lines = pathNumbers(svg, "ceiling");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(svg.find(">ceiling, 5 outliers<"), std::string::npos);
    // Each group's line looks its own, and its legend entry as it does.
    std::vector<std::string> looks;
    const std::regex ceilingPath("<path class=\"ceiling\" d=\"[^\"]*\" fill=\"none\" ([^/]*)/>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), ceilingPath); it != std::sregex_iterator(); ++it)
        looks.push_back((*it)[1].str());
    ASSERT_EQ(looks.size(), 2u);
    EXPECT_NE(looks[0], looks[1]);
    for (const std::string& look : looks) {
        std::size_t uses = 0;  // the line and its legend entry
        for (std::size_t at = svg.find(look); at != std::string::npos; at = svg.find(look, at + 1)) ++uses;
        EXPECT_EQ(uses, 2u) << look;
    }
    std::vector<double> walkHeights;
    const std::regex circle("<circle class=\"marker\" cx=\"[^\"]*\" cy=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator(); ++it)
        walkHeights.push_back(std::stod((*it)[1].str()));
    ASSERT_EQ(walkHeights.size(), 6u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(lines[0][2 * k + 1], walkHeights[k], 1e-3) << k;
        if (k > 0) {
            EXPECT_GT(lines[0][2 * k + 1], lines[0][2 * k - 1]) << "a lower ceiling is drawn lower";
        }
    }

    for (SettingSummary& s : sweep) s.ceiling = SettingSummary{}.ceiling;  // not computed
    std::ostringstream without;
    writeSweepSvg(without, sweep, "no ceiling");
    EXPECT_TRUE(pathNumbers(without.str(), "ceiling").empty());
    EXPECT_EQ(without.str().find(">ceiling"), std::string::npos);
}

// ---- The warp ----

SyntheticParameters warpProtocol(bool warp, double size) {
    SyntheticParameters sp;
    sp.inliers = 30;
    sp.outliers = 8;
    sp.noise = 0.01;
    sp.outliersInBoth = false;
    sp.gaussianPoints = true;
    sp.warp = warp;
    sp.warpSize = size;
    return sp;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
}

TEST(Warp, OfSizeZeroIsThePlainSimilarityBitForBit) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        std::mt19937_64 plainRandom(seed), warpRandom(seed);
        const SyntheticProblem plain = makeSyntheticProblem(warpProtocol(false, 0.0), plainRandom);
        const SyntheticProblem warped = makeSyntheticProblem(warpProtocol(true, 0.0), warpRandom);
        EXPECT_FALSE(warped.transformation.warp.control.empty()) << "size 0 still draws and applies a spline";
        EXPECT_TRUE(sameBits(plain.first.xy, warped.first.xy));
        EXPECT_TRUE(sameBits(plain.second.xy, warped.second.xy));
        EXPECT_EQ(plain.truth, warped.truth);
        EXPECT_EQ(plainRandom(), warpRandom()) << "the warp took draws from the problem's stream";
    }
}

TEST(Warp, IsDeterministicForASeedAndDiffersBetweenSeeds) {
    std::mt19937_64 a(9), b(9), c(10);
    const SyntheticProblem first = makeSyntheticProblem(warpProtocol(true, 0.15), a);
    const SyntheticProblem again = makeSyntheticProblem(warpProtocol(true, 0.15), b);
    const SyntheticProblem other = makeSyntheticProblem(warpProtocol(true, 0.15), c);
    EXPECT_TRUE(sameBits(first.second.xy, again.second.xy));
    EXPECT_TRUE(sameBits(first.transformation.warp.weights, again.transformation.warp.weights));
    EXPECT_FALSE(sameBits(first.transformation.warp.control, other.transformation.warp.control));
}

// Noise-free set 2 is the true transformation's image of set 1, to the bit.
TEST(Warp, TrueTransformationMapsSetOneOntoSetTwoExactly) {
    SyntheticParameters sp = warpProtocol(true, 0.2);
    sp.noise = 0.0;
    std::mt19937_64 random(4);
    const SyntheticProblem p = makeSyntheticProblem(sp, random);
    for (int i = 0; i < p.inliers; ++i) {
        double x, y;
        p.transformation.apply(p.first.xy[2 * i], p.first.xy[2 * i + 1], x, y);
        EXPECT_EQ(x, p.second.xy[2 * p.truth[i]]);
        EXPECT_EQ(y, p.second.xy[2 * p.truth[i] + 1]);
    }
}

// The spline moves each control point by its shift; nearby points move
// alike (the displacement changes by less than the distance between them, so
// the set does not fold); and it bends the set: no similarity fits the
// warped points to better than a few percent of the extent.
TEST(Warp, InterpolatesIsSmoothAndBends) {
    PointSet box;
    for (double v : {0.0, 0.0, 4.0, 0.0, 1.0, 3.0, 2.5, 2.0}) box.xy.push_back(v);
    const double size = 0.15, extent = 4.0, h = 1e-4 * extent;
    for (std::uint64_t seed : {12u, 13u, 14u, 15u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        const ThinPlateWarp warp = randomWarp(box, size, random);
        ASSERT_EQ(warp.control.size(), 10u);
        for (std::size_t k = 0; k < 5; ++k) {
            double x, y;
            warp.apply(warp.control[2 * k], warp.control[2 * k + 1], x, y);
            EXPECT_NEAR(std::hypot(x - warp.control[2 * k], y - warp.control[2 * k + 1]), size * extent, 1e-9);
        }
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        double steepest = 0.0;
        PointSet grid, warped;
        for (int t = 0; t < 2000; ++t) {
            const double x = extent * unit(random), y = 3.0 * unit(random), angle = 6.283185307179586 * unit(random);
            double ax, ay, bx, by;
            warp.apply(x, y, ax, ay);
            warp.apply(x + h * std::cos(angle), y + h * std::sin(angle), bx, by);
            const double moved = std::hypot((bx - ax) - h * std::cos(angle), (by - ay) - h * std::sin(angle));
            steepest = std::max(steepest, moved / h);
            grid.xy.insert(grid.xy.end(), {x, y});
            warped.xy.insert(warped.xy.end(), {ax, ay});
        }
        EXPECT_LT(steepest, 1.0) << "nearby points move apart faster than they are apart: the set folds";
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        for (std::int32_t i = 0; i < grid.size(); ++i) pairs.emplace_back(i, i);
        const Similarity fit = fitSimilarity(grid, warped, pairs);
        double squares = 0.0;
        for (std::int32_t i = 0; i < grid.size(); ++i) squares += squaredResidual(fit, grid, i, warped, i);
        EXPECT_GT(std::sqrt(squares / grid.size()), 0.01 * extent) << "the warp is close to a similarity";
    }
}

TEST(Warp, NeedsControlPointsOffALine) {
    EXPECT_THROW(fitThinPlateWarp({0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0}), std::invalid_argument);
    EXPECT_THROW(fitThinPlateWarp({0, 0, 1, 0}, {0, 0, 0, 0}), std::invalid_argument);
    PointSet one;
    one.xy = {2.0, 3.0, 2.0, 3.0};
    std::mt19937_64 random(1);
    EXPECT_TRUE(randomWarp(one, 0.2, random).control.empty());  // nothing to bend
}

// ---- The tilted plane and the sine displacement ----

using Deformation = SyntheticParameters::Deformation;

SyntheticParameters deformed(Deformation deformation, int inliers, int outliers, bool both, double noise) {
    SyntheticParameters sp;
    sp.inliers = inliers;
    sp.outliers = outliers;
    sp.outliersInBoth = both;
    sp.gaussianPoints = true;
    sp.noise = noise;
    sp.deformation = deformation;
    return sp;
}

// Untilted, the plane is seen as it is, and a sine of amplitude 0 moves
// nothing: the plain similarity's problem, and the problem's stream left
// where the similarity leaves it.
TEST(Deformations, OfSizeZeroAreThePlainSimilarity) {
    for (const Deformation deformation : {Deformation::TiltedPlane, Deformation::Sine})
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE("deformation " + std::to_string(static_cast<int>(deformation)) + ", seed " +
                         std::to_string(seed));
            SyntheticParameters flat = deformed(deformation, 30, 8, false, 0.01);
            flat.tiltDegrees = 0.0;
            flat.warpSize = 0.0;
            std::mt19937_64 plainRandom(seed), flatRandom(seed);
            const SyntheticProblem plain = makeSyntheticProblem(deformed(Deformation::None, 30, 8, false, 0.01),
                                                                plainRandom);
            const SyntheticProblem same = makeSyntheticProblem(flat, flatRandom);
            EXPECT_TRUE(sameBits(plain.first.xy, same.first.xy));
            EXPECT_EQ(plain.truth, same.truth);
            ASSERT_EQ(plain.second.xy.size(), same.second.xy.size());
            for (std::size_t k = 0; k < plain.second.xy.size(); ++k)
                EXPECT_NEAR(plain.second.xy[k], same.second.xy[k], 1e-12) << k;
            EXPECT_EQ(plainRandom(), flatRandom()) << "the deformation took draws from the problem's stream";
        }
}

// Noise-free set 2 is the true transformation's image of set 1 to the bit;
// the plane's homography is the pinhole view of the tilted plane, worked out
// here in space; the tilt stays within its bound, and bends straight lines
// into none (a homography) while it keeps them straight.
TEST(Deformations, TiltedPlaneIsThePinholeViewOfThePlaneDrawn) {
    const double pi = 3.14159265358979323846;
    double largestTilt = 0.0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SyntheticParameters sp = deformed(Deformation::TiltedPlane, 40, 5, true, 0.0);
        std::mt19937_64 random(seed);
        const SyntheticProblem p = makeSyntheticProblem(sp, random);
        const PlaneView& view = p.transformation.plane;
        ASSERT_TRUE(view.tilted);
        EXPECT_GE(view.tilt, 0.0);
        EXPECT_LE(view.tilt, sp.tiltDegrees * pi / 180.0);
        largestTilt = std::max(largestTilt, view.tilt);
        double extent = 0.0;
        for (int i = 0; i < p.inliers; ++i)
            for (int j = 0; j < p.inliers; ++j)
                for (int d = 0; d < 2; ++d)
                    extent = std::max(extent, p.first.xy[2 * i + d] - p.first.xy[2 * j + d]);
        EXPECT_GE(view.distance, kCameraDistance * extent * (1 - 1e-12)) << "the camera is nearer than twice the set";
        const double a[3] = {std::cos(view.axis), std::sin(view.axis), 0.0};
        for (int i = 0; i < p.first.size(); ++i) {
            const double x = p.first.xy[2 * i], y = p.first.xy[2 * i + 1];
            // Rodrigues on the plane point q = (u, v, 0): q cos + (a x q) sin + a (a . q)(1 - cos).
            const double q[3] = {x - view.centre[0], y - view.centre[1], 0.0};
            const double cross[3] = {a[1] * q[2] - a[2] * q[1], a[2] * q[0] - a[0] * q[2], a[0] * q[1] - a[1] * q[0]};
            const double along = a[0] * q[0] + a[1] * q[1] + a[2] * q[2];
            double r[3];
            for (int d = 0; d < 3; ++d)
                r[d] = q[d] * std::cos(view.tilt) + cross[d] * std::sin(view.tilt) + a[d] * along * (1 - std::cos(view.tilt));
            const double z = r[2] + view.distance;
            double seenX, seenY;
            view.apply(x, y, seenX, seenY);
            EXPECT_NEAR(seenX, view.centre[0] + view.distance * r[0] / z, 1e-12 * extent);
            EXPECT_NEAR(seenY, view.centre[1] + view.distance * r[1] / z, 1e-12 * extent);
            if (i < p.inliers) {
                double mx, my;
                p.transformation.apply(x, y, mx, my);
                EXPECT_EQ(mx, p.second.xy[2 * p.truth[i]]);
                EXPECT_EQ(my, p.second.xy[2 * p.truth[i] + 1]);
            }
        }
        // A line of the plane is seen as a line (collinear points stay so).
        double ends[3][2];
        for (int k = 0; k < 3; ++k) view.apply(0.3 * k - 0.2, 0.7 * k + 0.1, ends[k][0], ends[k][1]);
        const double area = (ends[1][0] - ends[0][0]) * (ends[2][1] - ends[0][1]) -
                            (ends[1][1] - ends[0][1]) * (ends[2][0] - ends[0][0]);
        EXPECT_NEAR(area, 0.0, 1e-12);
    }
    EXPECT_GT(largestTilt, 0.3) << "no draw tilted the plane much";
}

// However far the points reach (a catalogue around set 1), each point of
// set 2 is seen in front of the camera: undoing the similarity and the
// homography, its point of the plane has a positive depth.
TEST(Deformations, TiltedPlaneSeesEveryPointInFront) {
    for (const bool gaussian : {false, true}) {
        SCOPED_TRACE(gaussian ? "gaussian" : "uniform");
        SyntheticParameters sp = deformed(Deformation::TiltedPlane, 12, 400, false, 0.0);
        sp.gaussianPoints = gaussian;
        sp.catalogue = true;
        sp.tiltDegrees = kMaxTiltDegrees;
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            std::mt19937_64 random(seed);
            const SyntheticProblem p = makeSyntheticProblem(sp, random);
            const TrueTransformation& t = p.transformation;
            const double* m = t.plane.matrix;
            // The homography's inverse, up to a factor: its adjugate.
            const double inverse[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                                       m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                                       m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
            for (int j = 0; j < p.second.size(); ++j) {
                const double sx = p.second.xy[2 * j] / t.scale, sy = p.second.xy[2 * j + 1] / t.scale;
                const double x = t.cosine * sx + t.sine * sy, y = -t.sine * sx + t.cosine * sy;
                const double h[3] = {inverse[0] * x + inverse[1] * y + inverse[2],
                                     inverse[3] * x + inverse[4] * y + inverse[5],
                                     inverse[6] * x + inverse[7] * y + inverse[8]};
                const double depth = m[6] * h[0] / h[2] + m[7] * h[1] / h[2] + m[8];
                EXPECT_GT(depth, 0.0) << "seed " << seed << ", set-2 point " << j;
            }
        }
    }
}

// Noise-free, unrotated and unscaled, set 2 minus set 1 is the displacement:
// every move along the one direction drawn, none longer than the amplitude
// (the share of set 1's extent asked for), the longest of many points at it;
// the wave spans the periods asked for across the extent.
TEST(Deformations, SineMovesByAtMostItsAmplitudeAlongOneDirection) {
    for (const double periods : {1.0, 0.5, 3.0}) {
        SCOPED_TRACE("periods " + std::to_string(periods));
        SyntheticParameters sp = deformed(Deformation::Sine, 2000, 0, true, 0.0);
        sp.gaussianPoints = false;
        sp.rotate = false;
        sp.scaleMin = sp.scaleMax = 1.0;
        sp.warpSize = 0.2;
        sp.periods = periods;
        std::mt19937_64 random(5);
        const SyntheticProblem p = makeSyntheticProblem(sp, random);
        const SineDisplacement& s = p.transformation.sineDisplacement;
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (int i = 0; i < p.inliers; ++i)
            for (int d = 0; d < 2; ++d) {
                lo[d] = std::min(lo[d], p.first.xy[2 * i + d]);
                hi[d] = std::max(hi[d], p.first.xy[2 * i + d]);
            }
        const double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
        EXPECT_NEAR(s.amplitude, 0.2 * extent, 1e-15);
        EXPECT_NEAR(std::hypot(s.wave[0], s.wave[1]) * extent, 2 * 3.14159265358979323846 * periods, 1e-12);
        double longest = 0.0;
        for (int i = 0; i < p.inliers; ++i) {
            const double dx = p.second.xy[2 * p.truth[i]] - p.first.xy[2 * i];
            const double dy = p.second.xy[2 * p.truth[i] + 1] - p.first.xy[2 * i + 1];
            EXPECT_NEAR(dx * s.direction[1] - dy * s.direction[0], 0.0, 1e-12);
            const double move = std::hypot(dx, dy);
            EXPECT_LE(move, s.amplitude * (1 + 1e-12));
            longest = std::max(longest, move);
        }
        EXPECT_NEAR(longest, s.amplitude, 1e-3 * s.amplitude);
    }
}

// The ceiling maps set 1 through the deformation: without noise the true
// partner is the only exact image (100%, dense and sparse paths); with
// noise it is the cheapest assignment under the deformed map.
TEST(Deformations, CeilingIsTheOptimalAssignmentUnderTheTrueMap) {
    const struct {
        const char* name;
        int inliers, outliers;
        bool both;
    } cases[] = {{"set 2 outliers", 20, 10, false}, {"both sets", 20, 10, true}, {"large complete", 600, 0, true}};
    for (const Deformation deformation : {Deformation::TiltedPlane, Deformation::Sine}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", deformation " + std::to_string(static_cast<int>(deformation)));
            const SyntheticParameters sp = deformed(deformation, c.inliers, c.outliers, c.both, 0.0);
            std::mt19937_64 random(3);
            const SyntheticProblem p = makeSyntheticProblem(sp, random);
            EXPECT_EQ(accuracyCeiling(p, sp), 1.0);
        }
        SyntheticParameters noisy = deformed(deformation, 5, 2, true, 0.25);
        noisy.warpSize = 0.3;
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            std::mt19937_64 random(seed);
            const SyntheticProblem p = makeSyntheticProblem(noisy, random);
            const std::vector<int> best = bruteForce(p, noisy);
            EXPECT_NEAR(cost(p, noisy, ceilingAssignment(p, noisy)), cost(p, noisy, best),
                        1e-12 * std::max(1.0, cost(p, noisy, best)))
                << "seed " << seed;
        }
    }
}

TEST(Deformations, RefuseTiltsAndPeriodsOutOfRange) {
    for (const auto& [tilt, periods] : std::vector<std::pair<double, double>>{
             {-1.0, 1.0}, {kMaxTiltDegrees + 1.0, 1.0}, {std::nan(""), 1.0}, {40.0, 0.0}, {40.0, -1.0},
             {40.0, std::numeric_limits<double>::infinity()}}) {
        SyntheticParameters sp = deformed(Deformation::TiltedPlane, 10, 0, true, 0.0);
        sp.tiltDegrees = tilt;
        sp.periods = periods;
        std::mt19937_64 random(1);
        EXPECT_THROW(makeSyntheticProblem(sp, random), std::invalid_argument) << tilt << " " << periods;
    }
}

}  // namespace

namespace {

// Two views of a field without rotation, scale or noise: set 2 holds the
// field's coordinates themselves.
SyntheticParameters fieldViews(int inliers, double overlap, double repeatability) {
    SyntheticParameters p;
    p.inliers = inliers;
    p.outliers = 0;
    p.rotate = false;
    p.scaleMin = p.scaleMax = 1.0;
    p.overlap = overlap;
    p.repeatability = repeatability;
    return p;
}

int sameCoordinates(const PointSet& a, int i, const PointSet& b) {
    for (int j = 0; j < b.size(); ++j)
        if (a.xy[2 * i] == b.xy[2 * j] && a.xy[2 * i + 1] == b.xy[2 * j + 1]) return j;
    return -1;
}

}  // namespace

// Set 1 is the unit square's kept points, set 2 those of [1 - S, 2 - S] x
// [0, 1]; a point is partnered exactly when it is in both, and set 1 lists
// the partnered points first.
TEST(SyntheticViews, PartneredPointsAreThoseInBothViews) {
    const struct {
        double overlap, repeatability;
    } cases[] = {{0.5, 1.0}, {1.0, 0.6}, {0.3, 0.7}};
    for (const auto& c : cases) {
        for (std::uint64_t seed = 1; seed <= 10; ++seed) {
            std::mt19937_64 random(seed);
            SyntheticParameters sp = fieldViews(40, c.overlap, c.repeatability);
            sp.clustered = seed > 5;
            const SyntheticProblem p = makeSyntheticProblem(sp, random);
            const double shift = 1.0 - c.overlap;
            SCOPED_TRACE(testing::Message() << "overlap " << c.overlap << ", repeatability " << c.repeatability
                                            << ", seed " << seed << (sp.clustered ? ", clustered" : ""));
            ASSERT_EQ(p.truth.size(), static_cast<std::size_t>(p.first.size()));
            std::set<int> partners;
            for (int i = 0; i < p.first.size(); ++i) {
                const double x = p.first.xy[2 * i], y = p.first.xy[2 * i + 1];
                EXPECT_TRUE(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0) << i;
                EXPECT_EQ(p.truth[i], sameCoordinates(p.first, i, p.second)) << i;
                EXPECT_EQ(p.truth[i] >= 0, i < p.inliers) << i;
                if (c.repeatability == 1.0 && x >= shift) { EXPECT_GE(p.truth[i], 0) << i; }  // in both windows
                if (p.truth[i] >= 0) partners.insert(p.truth[i]);
            }
            EXPECT_EQ(partners.size(), static_cast<std::size_t>(p.inliers));
            for (int j = 0; j < p.second.size(); ++j) {
                const double x = p.second.xy[2 * j];
                EXPECT_TRUE(x >= shift && x <= 2.0 - c.overlap) << j;
                if (c.repeatability == 1.0 && x <= 1.0) { EXPECT_EQ(partners.count(j), 1u) << j; }
            }
            if (c.repeatability == 1.0) { EXPECT_EQ(p.first.size(), 40); }  // --inliers: the points of set 1's window
        }
    }
}

// On a large draw the shares come out near S and R: set 1 keeps R of its
// window's points, S R^2 of them are partnered, set 2 holds as many as set
// 1 on average. Tolerances of about six standard deviations of the draw.
TEST(SyntheticViews, SharesFollowOverlapAndRepeatability) {
    const int n = 20000;
    const struct {
        double overlap, repeatability;
    } cases[] = {{0.5, 1.0}, {1.0, 0.6}, {0.4, 0.8}};
    for (const auto& c : cases) {
        std::mt19937_64 random(11);
        const SyntheticProblem p = makeSyntheticProblem(fieldViews(n, c.overlap, c.repeatability), random);
        const double r = c.repeatability;
        EXPECT_NEAR(static_cast<double>(p.first.size()) / n, r, 0.025) << c.overlap << " " << r;
        EXPECT_NEAR(static_cast<double>(p.inliers) / n, c.overlap * r * r, 0.025) << c.overlap << " " << r;
        EXPECT_NEAR(static_cast<double>(p.second.size()) / n, r, 0.04) << c.overlap << " " << r;
    }
}

// The ceiling leaves the unpartnered points unmatched: without noise it is
// the truth itself, outliers in one set or in both.
TEST(SyntheticViews, CeilingPairsExactlyThePartneredPointsWithoutNoise) {
    for (const bool both : {false, true}) {
        SyntheticParameters sp = fieldViews(60, 0.6, 0.8);
        sp.rotate = true;
        sp.scaleMin = 0.5;
        sp.scaleMax = 1.5;
        sp.outliers = 5;
        sp.outliersInBoth = both;
        std::mt19937_64 random(3);
        const SyntheticProblem p = makeSyntheticProblem(sp, random);
        EXPECT_EQ(ceilingAssignment(p, sp), p.truth) << both;
        EXPECT_EQ(accuracyCeiling(p, sp), 1.0);
    }
}

// The unmatched bound of two views follows the density of set 2's
// unpartnered points near the image: the field's points kept in view 2
// alone and the outliers; with neither, a partner far beyond the noise still
// pays. A point whose image falls outside set 2's window has no partner:
// its bound is 0.
TEST(SyntheticViews, UnmatchedBoundFollowsTheUnpartneredDensity) {
    const double pi = 3.14159265358979323846;
    const struct {
        double overlap, repeatability;
        int outliers;
    } cases[] = {{0.5, 1.0, 0}, {1.0, 0.6, 0}, {0.5, 0.8, 4}, {1.0, 1.0 - 1e-9, 3}};
    for (const auto& c : cases) {
        SyntheticParameters sp = fieldViews(50, c.overlap, c.repeatability);
        sp.noise = 0.01;
        sp.outliers = c.outliers;
        std::mt19937_64 random(4);
        const SyntheticProblem p = makeSyntheticProblem(sp, random);
        const double s = p.transformation.scale, sigma2 = sp.noise * sp.noise;
        for (int i = 0; i < p.first.size(); ++i) {
            const bool inBoth = p.first.xy[2 * i] >= 1.0 - c.overlap;
            const double rho = (50 * c.repeatability * (1.0 - c.repeatability) + c.outliers) / (s * s);
            const double bound = unmatchedSquaredDistance(p, sp, i);
            if (!inBoth)
                EXPECT_EQ(bound, 0.0) << i;
            else if (rho > 0.0)
                EXPECT_NEAR(std::exp(-bound / (2 * sigma2)) / (2 * pi * sigma2), rho, 1e-9 * rho) << i;
            else
                EXPECT_GT(bound, 900.0 * sigma2) << i;
        }
    }
}

// Points outside the overlap are never paired, so that none takes the
// partner of a partnered point by the window's edge (which left 8% of them
// unmatched at noise 0.1 spacing, overlap 0.5 and repeatability 0.6); the
// ceiling stays near that of one window (lower on clusters, where points
// crowd within a few sigma).
TEST(SyntheticViews, CeilingPairsNothingOutsideTheOverlap) {
    for (const bool clustered : {false, true})
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SyntheticParameters sp = fieldViews(600, 0.5, 0.6);
            sp.noise = 0.1 / std::sqrt(600.0);
            sp.clustered = clustered;
            std::mt19937_64 random(seed);
            const SyntheticProblem p = makeSyntheticProblem(sp, random);
            const std::vector<int> m = ceilingAssignment(p, sp);
            for (int i = 0; i < p.first.size(); ++i)
                if (p.first.xy[2 * i] < 0.5) { EXPECT_EQ(m[i], -1) << i; }
            EXPECT_GE(accuracyCeiling(p, sp), clustered ? 0.8 : 0.95) << clustered << " " << seed;
        }
}

// A clustered field leaves blank areas that a uniform one of as many points
// does not, and its points follow its density: their mean density is the
// integral of the density squared.
TEST(SyntheticViews, ClusteredFieldsAreUnevenAndFollowTheirDensity) {
    const int n = 2000, cells = 20;
    for (const double overlap : {1.0, 0.5}) {
        SyntheticParameters sp = fieldViews(n, overlap, 1.0);
        sp.clustered = true;
        std::mt19937_64 random(9);
        const SyntheticProblem p = makeSyntheticProblem(sp, random);
        const ClusteredField& field = p.clusters;
        ASSERT_FALSE(field.centres.empty());
        EXPECT_EQ(p.first.size(), n);  // set 1's window holds the field's points asked for
        std::vector<int> count(cells * cells, 0);
        double atPoints = 0.0;
        for (int i = 0; i < p.first.size(); ++i) {
            const double x = p.first.xy[2 * i], y = p.first.xy[2 * i + 1];
            ++count[std::min(cells - 1, static_cast<int>(y * cells)) * cells + std::min(cells - 1, static_cast<int>(x * cells))];
            atPoints += field.density(x, y);
        }
        // 5 points a cell: a uniform field leaves about 0.7% of the cells empty.
        EXPECT_GT(std::count(count.begin(), count.end(), 0), cells * cells / 10) << overlap;
        const int grid = 200;
        const double width = field.hi[0] - field.lo[0], height = field.hi[1] - field.lo[1];
        double integral = 0.0, squares = 0.0;
        for (int gx = 0; gx < grid; ++gx)
            for (int gy = 0; gy < grid; ++gy) {
                const double d = field.density(field.lo[0] + (gx + 0.5) * width / grid, field.lo[1] + (gy + 0.5) * height / grid);
                integral += d / (grid * grid);
                squares += d * d / (grid * grid);
            }
        EXPECT_NEAR(integral, 1.0, 0.02) << overlap;
        // Set 1's window is the box's first 1 / width: its points' mean
        // density is that of the box's points there.
        if (overlap == 1.0) { EXPECT_NEAR(atPoints / n, squares, 0.1 * squares); }
    }
}

TEST(SyntheticViews, PrecisionCountsTheWrittenPairs) {
    const std::vector<int> truth{2, 0, -1, -1};
    const struct {
        std::vector<int> match;
        double precision;
    } cases[] = {
        {{2, 0, -1, -1}, 1.0}, {{2, 1, -1, -1}, 0.5}, {{2, 0, 1, 3}, 0.5}, {{-1, -1, -1, -1}, 1.0}, {{0, 2, 1, 3}, 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(precision(c.match, truth), c.precision);
}

TEST(SyntheticViews, RefusesOverlapOrRepeatabilityOutOfRange) {
    for (const auto& [overlap, repeatability] :
         std::vector<std::pair<double, double>>{{0.0, 1.0}, {1.5, 1.0}, {0.5, 0.0}, {0.5, -1.0}, {1.0, 2.0}}) {
        std::mt19937_64 random(1);
        EXPECT_THROW(makeSyntheticProblem(fieldViews(10, overlap, repeatability), random), std::invalid_argument)
            << overlap << " " << repeatability;
    }
    SyntheticParameters gaussian = fieldViews(10, 0.5, 1.0);
    gaussian.gaussianPoints = true;
    std::mt19937_64 random(1);
    EXPECT_THROW(makeSyntheticProblem(gaussian, random), std::invalid_argument);
    // Clusters are of a field in the unit square, and not a catalogue's.
    SyntheticParameters clustered = fieldViews(10, 1.0, 1.0);
    clustered.clustered = clustered.gaussianPoints = true;
    EXPECT_THROW(makeSyntheticProblem(clustered, random), std::invalid_argument);
    clustered.gaussianPoints = false;
    clustered.catalogue = true;
    clustered.outliersInBoth = false;
    clustered.outliers = 100;
    EXPECT_THROW(makeSyntheticProblem(clustered, random), std::invalid_argument);
}
