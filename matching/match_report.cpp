#include "match_report.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <sstream>
#include <utility>

#include "normalisation.h"
#include "point_index.h"
#include "polish.h"

namespace matching {
namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
using Complex = std::complex<double>;

std::string number(double v) {
    std::ostringstream text;
    text.precision(4);
    text << v;
    return text.str();
}

std::string pointText(const PointSet& set, int p) {
    return "(" + number(set.xy[2 * p]) + ", " + number(set.xy[2 * p + 1]) + ")";
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A caller's set as the report sees it: normalised as the pipeline normalises it.
struct Described {
    const PointSet* points;
    const char* name;
    Normalisation how;
    PointSet normalised;
    std::vector<char> far;  // per point
};

Described describe(const PointSet& points, const char* name) {
    Described d{&points, name, {}, {}, std::vector<char>(points.size(), 0)};
    d.normalised = normalisedPointSet(points, &d.how);
    for (const int p : d.how.far) d.far[p] = 1;
    return d;
}

// The similarity fit of a matching, in normalised coordinates, and how many
// of its pairs it explains. Pairs with a far point are left out.
struct Fit {
    Similarity t;
    int pairs = 0;
    int kept = 0;           // within 2.5 times the median distance (the trimmed fit's rule); all below 4 pairs
    double rms = 0.0;       // of the kept pairs, in normalised set-2 units
    int close = 0;          // pairs within half of set 2's median spacing of their partner
    int near = 0;           // within one median spacing
    int lowConfidence = 0;  // pairs of confidence below kLowConfidence
};

// The fit is polish.h's robustSimilarity, with half a spacing as the radius
// of a close pair.
Fit fitMatching(const PointSet& one, const PointSet& two, const std::vector<char>& far1,
                const std::vector<char>& far2, const Matching& m, double spacing) {
    Fit fit;
    Pairs pairs;
    std::vector<double> confidence;
    for (std::size_t i = 0; i < m.match.size(); ++i)
        if (m.match[i] >= 0 && !far1[i] && !far2[m.match[i]]) {
            pairs.emplace_back(static_cast<std::int32_t>(i), m.match[i]);
            confidence.push_back(m.confidence[i]);
            fit.lowConfidence += m.confidence[i] < kLowConfidence;
        }
    fit.pairs = static_cast<int>(pairs.size());
    if (pairs.empty()) return fit;

    const double closeSquared = 0.25 * spacing * spacing;
    fit.t = robustSimilarity(one, two, pairs, confidence, 0.5 * spacing);

    std::vector<double> errors;
    for (const auto& [i, a] : pairs) errors.push_back(squaredResidual(fit.t, one, i, two, a));
    double limit = HUGE_VAL;
    if (pairs.size() >= 4) {
        std::vector<double> sorted = errors;
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        // 2.5 times the median distance; pairs exact to rounding are all kept.
        limit = std::max(6.25 * *middle, kExactResidual * kExactResidual * spacing * spacing);
    }
    double sum = 0.0;
    for (const double e : errors) {
        if (e <= limit) {
            ++fit.kept;
            sum += e;
        }
        fit.close += e <= closeSquared;
        fit.near += e <= 4 * closeSquared;
    }
    fit.rms = fit.kept > 0 ? std::sqrt(sum / fit.kept) : 0.0;
    return fit;
}

bool mostlyLow(const Fit& fit) { return 2 * fit.lowConfidence > fit.pairs; }
bool offTheFit(const Fit& fit) { return 2 * fit.near < fit.pairs; }

// At least three quarters of the pairs within half a spacing of the fit.
bool closeFit(const Fit& fit) { return 4 * fit.close >= 3 * fit.pairs; }

// A matching worth comparing with the mirrored orientation.
bool weak(const Fit& fit) { return mostlyLow(fit) || !closeFit(fit); }

PointSet mirroredInY(PointSet set) {
    for (int p = 0; p < set.size(); ++p) set.xy[2 * p + 1] = -set.xy[2 * p + 1];
    return set;
}

// The pipeline's matching of set 2 mirrored alone: the orientation that
// allowMirror adds, matched on the same triangles and random streams, so
// that its score is the one allowMirror would compare.
PointSetMatch matchMirrored(const PointSet& first, const PointSet& second, const ProblemAffinities& problem,
                            Method method, const PipelineParameters& parameters) {
    ProblemAffinities mirrored;
    if (problem.large) {
        mirrored = problem;
        PointSet& two = mirrored.second[0];
        for (int q = 0; q < two.size(); ++q) two.xy[2 * q] = -two.xy[2 * q];
    } else {
        PipelineParameters both = parameters;
        both.allowMirror = true;
        std::mt19937_64 random = problem.start;
        mirrored = describeProblem(first, second, both, random);
        mirrored.orientation[0] = std::move(mirrored.orientation[1]);
        mirrored.second[0] = std::move(mirrored.second[1]);
    }
    mirrored.orientations = 1;
    return matchProblem(mirrored, method, parameters);
}

// How the points of a set lie: the number of distinct points, the first
// one that repeats an earlier one, and (of the points that are not far, in
// normalised units) the RMS spread across the principal axis and its ratio
// to the spread along it.
struct Shape {
    int distinct = 0;
    int firstRepeated = -1;
    double across = 0.0;
    double flatness = 1.0;
};

Shape shapeOf(const Described& d) {
    Shape s;
    const PointSet& points = *d.points;
    const int n = points.size();
    std::vector<int> order(n);
    for (int p = 0; p < n; ++p) order[p] = p;
    const auto key = [&](int p) { return std::make_pair(points.xy[2 * p], points.xy[2 * p + 1]); };
    std::sort(order.begin(), order.end(), [&](int p, int q) { return key(p) < key(q) || (key(p) == key(q) && p < q); });
    for (int r = 0; r < n; ++r) {
        if (r > 0 && key(order[r]) == key(order[r - 1])) {
            if (s.firstRepeated < 0 || order[r] < s.firstRepeated) s.firstRepeated = order[r];
        } else {
            ++s.distinct;
        }
    }
    const std::vector<char>& far = d.far;
    double xx = 0, yy = 0, xy = 0;
    int kept = 0;
    for (int p = 0; p < n; ++p)
        if (!far[p]) {
            const double x = d.normalised.xy[2 * p], y = d.normalised.xy[2 * p + 1];
            xx += x * x;
            yy += y * y;
            xy += x * y;
            ++kept;
        }
    // Along the principal axis and across it, each summed directly, so that
    // a thin set's width is not lost to cancellation.
    const double angle = 0.5 * std::atan2(2 * xy, xx - yy), c = std::cos(angle), sn = std::sin(angle);
    double along = 0, across = 0;
    for (int p = 0; p < n; ++p)
        if (!far[p]) {
            const double x = d.normalised.xy[2 * p], y = d.normalised.xy[2 * p + 1];
            along += (c * x + sn * y) * (c * x + sn * y);
            across += (c * y - sn * x) * (c * y - sn * x);
        }
    s.across = kept > 0 ? std::sqrt(across / kept) : 0.0;
    s.flatness = along > 0 ? std::sqrt(across / along) : 0.0;
    return s;
}

// A set on a line, or so thin that the residual of the matching (in the
// set's normalised units) is no smaller than its width.
bool onALine(const Shape& s, double residual) {
    return s.distinct >= 3 && (s.flatness < kExactlyFlat || (s.flatness < kThinSet && s.across < 3 * residual));
}

void warn(MatchReport& report, const char* code, const std::string& text) { report.warnings.push_back({code, text}); }

void shapeWarnings(MatchReport& report, const Described& d, const Shape& s, bool line) {
    const std::string name = d.name;
    if (s.distinct < 3) {
        warn(report, "degenerate",
             name + " has only " + counted(s.distinct, "distinct point", "distinct points") +
                 ", which make no triangle, so the matching is arbitrary; give at least three points in different "
                 "places.");
        return;
    }
    if (s.firstRepeated >= 0)
        warn(report, "degenerate",
             name + " repeats " + counted(d.points->size() - s.distinct, "point", "points") + " (the first at " +
                 pointText(*d.points, s.firstRepeated) +
                 "), and which copy of a point is matched where is arbitrary; remove the duplicates.");
    if (line)
        warn(report, "degenerate",
             "the points of " + name + " lie on a line, or within the matching's residual of one, so their "
                 "triangles are too flat to tell them apart; match points that spread in two dimensions, or order "
                 "points on a line by their position along it.");
}

void farWarnings(MatchReport& report, const Described& d) {
    const std::vector<int>& far = d.how.far;
    if (far.empty()) return;
    int farthest = far[0];
    double most = 0.0;
    for (const int p : far) {
        const double r = std::hypot(d.normalised.xy[2 * p], d.normalised.xy[2 * p + 1]);
        if (r > most) {
            most = r;
            farthest = p;
        }
    }
    warn(report, "far-outliers",
         std::string(d.name) + " has " + counted(far.size(), "point", "points") + " more than " +
             number(kFarFactor) + " times as far from its median as is typical (the farthest at " +
             pointText(*d.points, farthest) +
             "), left out of its centring and scaling; check for a unit or parsing error, or remove " +
             (far.size() == 1 ? "it." : "them."));
}

}  // namespace

MatchReport reportOn(const PointSet& first, const PointSet& second, const ProblemAffinities& problem,
                     const PointSetMatch& found, Method method, const PipelineParameters& parameters,
                     const std::string& allowMirrorOption) {
    MatchReport report;
    report.score = found.score;
    report.mirrored = found.mirrored;
    report.polished = found.polished;
    const Described one = describe(first, "set 1"), two = describe(second, "set 2");
    const double spacing = medianSpacing(two.normalised);

    // The fit in normalised coordinates, z2 = A z1 + B, taken back to the
    // caller's: z = 2^e (s zn + c) for each set, with set 1 conjugated
    // (y negated) when mirrored.
    const PointSet oneFitted = found.mirrored ? mirroredInY(one.normalised) : one.normalised;
    const Fit fit = fitMatching(oneFitted, two.normalised, one.far, two.far, found.matching, spacing);
    const Complex A(fit.t.a, fit.t.b), B(fit.t.tx, fit.t.ty);
    const Complex c1(one.how.centreX, found.mirrored ? -one.how.centreY : one.how.centreY);
    const Complex c2(two.how.centreX, two.how.centreY);
    const double s1 = one.how.spread, s2 = two.how.spread;
    report.scale = std::ldexp(s2 / s1 * std::abs(A), two.how.exponent - one.how.exponent);
    report.rotation = std::arg(A);
    const Complex shift = c2 + s2 * B - (s2 / s1) * A * c1;
    report.tx = std::ldexp(shift.real(), two.how.exponent);
    report.ty = std::ldexp(shift.imag(), two.how.exponent);
    report.residual = std::ldexp(s2 * fit.rms, two.how.exponent);
    report.pairsFitted = fit.kept;

    // The input.
    const Shape shape1 = shapeOf(one), shape2 = shapeOf(two);
    const bool line1 = onALine(shape1, std::abs(A) > 0 ? fit.rms / std::abs(A) : HUGE_VAL);
    const bool line2 = onALine(shape2, fit.rms);
    shapeWarnings(report, one, shape1, line1);
    shapeWarnings(report, two, shape2, line2);
    const bool degenerate = shape1.distinct < 3 || shape2.distinct < 3 || line1 || line2;

    // Chance placements of the smaller set's m points among the larger set's
    // N: N (N - 1) for two of them, times 1/16 for each other point that
    // must land near a point of the other set.
    const int m = fit.pairs, n = std::max(first.size(), second.size());
    const double chance = std::log(static_cast<double>(n) * (n - 1)) - (m - 2) * std::log(16.0);
    if (m >= 3 && chance >= 0.0 && fit.rms > kExactResidual * spacing && !offTheFit(fit))
        warn(report, "few-points",
             "only " + std::to_string(m) + " points are placed among " + std::to_string(n) +
                 ", and at this noise other placements fit them about as well, so the matching may be a guess; "
                 "match more points, or look for them among fewer.");
    farWarnings(report, one);
    farWarnings(report, two);

    // The result.
    if (!parameters.allowMirror && !degenerate && weak(fit)) {
        const PointSetMatch other = matchMirrored(first, second, problem, method, parameters);
        const Fit mirroredFit = fitMatching(mirroredInY(one.normalised), two.normalised, one.far, two.far,
                                            other.matching, spacing);
        if (other.score > found.score && closeFit(mirroredFit) && mirroredFit.close > fit.close)
            warn(report, "mirrored",
                 "set 2 looks like a mirror image of set 1: matched mirrored it scores " + number(other.score) +
                     " against " + number(found.score) + "; match again with " + allowMirrorOption + ".");
    }
    if (offTheFit(fit)) {
        const std::string off = "only " + std::to_string(fit.near) + " of the " + std::to_string(fit.pairs) +
                                " pairs lie within a point spacing of where one similarity takes them";
        const std::string check = "the sets differ by more than a similarity and noise; check that they show the "
                                  "same scene, with noise well below the points' spacing and most of set 1 also "
                                  "in set 2.";
        if (mostlyLow(fit))
            warn(report, "low-confidence",
                 std::to_string(fit.lowConfidence) + " of the " + std::to_string(fit.pairs) +
                     " matches have a confidence below " + number(kLowConfidence) + " and " + off +
                     ": the matching is probably wrong, or " + check);
        else
            warn(report, "poor-fit", off + ": most of the matching is probably wrong, or " + check);
    }
    return report;
}

}  // namespace matching
