#include "pipeline/match_report.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <sstream>
#include <utility>

#include "base/number_text.h"
#include "assignment/polish.h"
#include "geometry/plane_map.h"
#include "geometry/median.h"
#include "geometry/normalisation.h"
#include "geometry/point_index.h"

namespace matching {
namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
using Complex = std::complex<double>;

std::string pointText(const PointSet& set, int p) {
    return "(" + numberText(set.xy[2 * p]) + ", " + numberText(set.xy[2 * p + 1]) + ")";
}

// The characters of an id that a warning quotes.
constexpr std::size_t kIdShown = 60;

// The point's coordinates and, when the caller gave ids, its id in quotes.
std::string pointText(const PointSet& set, const std::vector<std::string>& ids, int p) {
    if (ids.empty()) return pointText(set, p);
    const std::string& id = ids[p];
    return pointText(set, p) + ", id \"" + (id.size() > kIdShown ? id.substr(0, kIdShown) + "..." : id) + "\"";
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
    const std::vector<std::string>* ids;  // per point, or empty
};

Described describe(const PointSet& points, const char* name, const std::vector<std::string>& ids) {
    Described d{&points, name, {}, {}, std::vector<char>(points.size(), 0), &ids};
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
                const std::vector<char>& far2, const Matching& m, double spacing,
                const graphmatch::InterruptHook& interrupt) {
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
    fit.t = robustSimilarity(one, two, pairs, confidence, 0.5 * spacing, interrupt);
    graphmatch::InterruptPoll(interrupt).check();

    std::vector<double> errors;
    for (const auto& [i, a] : pairs) errors.push_back(squaredResidual(fit.t, one, i, two, a));
    double limit = HUGE_VAL;
    if (pairs.size() >= 4) {
        // Pairs exact to rounding are all kept.
        limit = std::max(trimLimit(errors), kExactResidual * kExactResidual * spacing * spacing);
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

// The chance model behind "low-confidence" and "ambiguous" (match_report.h).
// The smaller set's points are the trials: each is explained when its image
// under the fit lies within the acceptance radius of a point of the larger
// set. The larger set's density around the images gives the probability
// that a similarity unrelated to the data explains each, and the tail of
// the binomial law of the count is weighed against the number of
// similarities that a search can tell apart (logTests).
struct ChanceGeometry {
    const PointSet* from;     // the smaller set, normalised (mirrored when the matching is)
    std::vector<int> points;  // its points that are not far: the trials
    const PointSet* to;       // the larger set, normalised
    const PointIndex* index;  // over `to`
    double spacing = 0.0;     // median spacing of `to`
    std::vector<int> sample;  // up to kChanceSample of `points`, evenly spread over them
    std::vector<double> logFactorial;
    double logPairs = 0.0;    // log of n1 (n1 - 1) n2 (n2 - 1)
    double logLarge = 0.0;    // log of the larger set's size
    double logRadii = 0.0;    // log of the number of radii tried
    graphmatch::InterruptPoll* poll = nullptr;  // counts each search of the index
};

// The points that give the density and the alternative similarities their
// counts, and the acceptance radii tried.
constexpr std::size_t kChanceSample = 2000;
constexpr std::size_t kRadii = 400;
// The nearest points of the larger set that give its density around an image.
constexpr int kDensityNeighbours = 8;
// The refits of a second similarity, each over twice the reach of the last.
constexpr int kMostRefits = 64;
// Poll units (interrupt.h) for a search of the index.
constexpr std::size_t kPollUnitsPerSearch = 256;

void imageOf(const Similarity& t, const PointSet& set, int p, double& x, double& y) {
    t.apply(set.xy[2 * p], set.xy[2 * p + 1], x, y);
}

double squaredDistance(const PointSet& set, int q, double x, double y) {
    const double dx = set.xy[2 * q] - x, dy = set.xy[2 * q + 1] - y;
    return dx * dx + dy * dy;
}

// The squared distance from the image of `from`'s point p to the nearest
// point of `to` (which that is, in `nearest`).
double nearestSquared(const ChanceGeometry& g, const Similarity& t, int p, int* nearest = nullptr) {
    double x, y;
    imageOf(t, *g.from, p, x, y);
    g.poll->add(kPollUnitsPerSearch);
    const std::int32_t found = g.index->nearestPoint(x, y);
    if (found < 0 || !std::isfinite(x) || !std::isfinite(y)) return HUGE_VAL;
    if (nearest) *nearest = found;
    return squaredDistance(*g.to, found, x, y);
}

// The expected number of `to`'s points within radius r of the image of p is
// this factor times r^2: (k - 1) / d_k^2 from the distance d_k to its k-th
// nearest point, the larger set's local density times pi.
double densityFactor(const ChanceGeometry& g, const Similarity& t, int p) {
    double x, y;
    imageOf(t, *g.from, p, x, y);
    g.poll->add(kDensityNeighbours * kPollUnitsPerSearch);
    const std::vector<std::int32_t> found = g.index->nearest(x, y, kDensityNeighbours);
    if (found.size() < 2) return 0.0;
    const double d2 = squaredDistance(*g.to, found.back(), x, y);
    return d2 > 0.0 ? static_cast<double>(found.size() - 1) / d2 : HUGE_VAL;
}

// log P(X >= k) for X ~ Binomial(n, p): the first term over one minus the
// ratio of the second to it, which bounds the rest of the tail; 0 where k
// is no more than the mean.
double logBinomialTail(int n, int k, double p, const std::vector<double>& logFactorial) {
    if (k <= 0 || p >= 1.0 || k <= n * p) return 0.0;
    if (k > n || !(p > 0.0)) return -HUGE_VAL;
    const double first = logFactorial[n] - logFactorial[k] - logFactorial[n - k] + k * std::log(p) +
                         (n - k) * std::log1p(-p);
    const double ratio = (n - k) * p / ((k + 1) * (1.0 - p));
    return std::min(0.0, first - std::log1p(-ratio));
}

ChanceGeometry chanceGeometry(const PointSet& from, const std::vector<char>& farFrom, const PointSet& to,
                              const PointIndex& index, double spacing, graphmatch::InterruptPoll& poll) {
    ChanceGeometry g{&from, {}, &to, &index, spacing, {}, {}, 0.0};
    g.poll = &poll;
    for (int p = 0; p < from.size(); ++p)
        if (!farFrom[p]) g.points.push_back(p);
    const std::size_t n = g.points.size();
    const std::size_t sampled = std::min(n, kChanceSample);
    for (std::size_t k = 0; k < sampled; ++k) g.sample.push_back(g.points[k * n / sampled]);
    g.logFactorial.assign(n + 1, 0.0);
    for (std::size_t k = 1; k <= n; ++k) g.logFactorial[k] = g.logFactorial[k - 1] + std::log(static_cast<double>(k));
    const double small = static_cast<double>(n), large = static_cast<double>(to.size());
    g.logPairs = std::log(small * (small - 1)) + std::log(large * (large - 1));
    g.logLarge = std::log(large);
    g.logRadii = std::log(static_cast<double>(std::min(n, kRadii)));
    return g;
}

// The log of the number of similarities a search can tell apart at a radius
// within which a similarity unrelated to the data explains a point with
// probability p: no more than one for each two pairs of points, nor than
// the placements of two far-apart points of the smaller set, each within
// the larger set's area and told apart at that radius, (N / lambda)^2 for N
// points with lambda = -log(1 - p) of them expected within it; times the
// radii tried.
double logTests(const ChanceGeometry& g, double p) {
    const double lambda = -std::log1p(-std::min(p, 1.0));
    const double placements = lambda > 0.0 ? 2.0 * (g.logLarge - std::log(lambda)) : HUGE_VAL;
    return std::max(0.0, std::min(g.logPairs, placements)) + g.logRadii;
}

struct Chance {
    int points = 0;          // trials
    int explained = 0;       // within `radius` of a point of the larger set
    double radius = 0.0;     // in the larger set's normalised units
    double expected = 0.0;   // that a similarity unrelated to the data explains
    double logFalseAlarms = HUGE_VAL;  // log of the number of such similarities expected to explain as many
    std::vector<double> factors;       // densityFactor over the sample
};

// The expected share of the sample that lands within sqrt(r2) by chance.
double chanceShare(const std::vector<double>& factors, double r2) {
    double sum = 0.0;
    for (const double f : factors) sum += f < HUGE_VAL ? -std::expm1(-f * r2) : 1.0;
    return factors.empty() ? 1.0 : sum / static_cast<double>(factors.size());
}

// The acceptance radius is the one that makes the fit least likely to be
// chance: each distance from an image to its nearest point in turn, so that
// it follows the fit's own residual rather than the larger set's spacing.
// Distances exact to rounding count as kExactResidual spacings.
Chance judgeChance(const ChanceGeometry& g, const Similarity& t) {
    Chance c;
    const int n = static_cast<int>(g.points.size());
    c.points = n;
    if (n < 3) return c;
    std::vector<double> squared;
    for (const int p : g.points) squared.push_back(nearestSquared(g, t, p));
    std::sort(squared.begin(), squared.end());
    for (const int p : g.sample) c.factors.push_back(densityFactor(g, t, p));
    const double floor2 = kExactResidual * kExactResidual * g.spacing * g.spacing;
    const std::size_t radii = std::min<std::size_t>(n - 2, kRadii);
    for (std::size_t r = 0; r < radii; ++r) {
        const int k = 3 + static_cast<int>(r * (n - 3) / std::max<std::size_t>(radii - 1, 1));
        const double r2 = std::max(squared[k - 1], floor2);
        if (!std::isfinite(r2)) break;
        const int explained = static_cast<int>(std::upper_bound(squared.begin(), squared.end(), r2) - squared.begin());
        const double p = chanceShare(c.factors, r2);
        const double logFalseAlarms = logTests(g, p) + logBinomialTail(n - 2, explained - 2, p, g.logFactorial);
        if (logFalseAlarms < c.logFalseAlarms) {
            c.logFalseAlarms = logFalseAlarms;
            c.explained = explained;
            c.radius = std::sqrt(r2);
            c.expected = p * n;
        }
    }
    return c;
}

// A second similarity for an ambiguous matching, and how many of the
// sample's points it and the fit each explain.
struct Alternative {
    int explained = 0, explainedByFit = 0, sampled = 0;
    double turn = 0.0;   // its rotation against the fit's, in radians
    double moved = 0.0;  // median distance between the two images, in spacings of the larger set
};

// The points whose image lies within sqrt(r2) of a point of the larger set,
// each of those taken once: a similarity that shrinks the set onto a few
// points explains no more than those.
int explainedIn(const ChanceGeometry& g, const Similarity& t, const std::vector<int>& points, double r2) {
    std::vector<char> taken(g.to->size(), 0);
    int explained = 0;
    for (const int p : points) {
        int q = -1;
        if (nearestSquared(g, t, p, &q) <= r2 && !taken[q]) {
            taken[q] = 1;
            ++explained;
        }
    }
    return explained;
}

// s after t.
Similarity composed(const Complex& a, const Complex& b, const Similarity& t) {
    const Complex A = a * Complex(t.a, t.b), B = a * Complex(t.tx, t.ty) + b;
    return {A.real(), A.imag(), B.real(), B.imag()};
}

// The similarity, accurate near the point `centre` of the larger set,
// refitted over the sample to the pairs it takes within `capture`: first
// the images within 4 spacings of the centre, then twice as far each
// round. On a lattice a pair beyond the reach of an accurate fit would be
// taken to a neighbour of its partner, and pull the fit off.
Similarity refitted(const ChanceGeometry& g, Similarity t, const Complex& centre, double capture) {
    const double capture2 = capture * capture;
    std::vector<std::pair<double, int>> byDistance;
    for (const int p : g.sample) {
        double x, y;
        imageOf(t, *g.from, p, x, y);
        byDistance.emplace_back(std::hypot(x - centre.real(), y - centre.imag()), p);
    }
    std::sort(byDistance.begin(), byDistance.end());
    const double farthest = byDistance.empty() ? 0.0 : byDistance.back().first;
    // Doubling from 4 spacings; at once to all of them where the spacing is
    // 0 (copies), and never more rounds than doubling can take (a distance
    // that is not finite ends them).
    double reach = 4 * g.spacing > 0.0 ? 4 * g.spacing : farthest;
    for (int round = 0; round < kMostRefits; ++round, reach *= 2) {
        Pairs pairs;
        for (const auto& [distance, p] : byDistance) {
            if (distance > reach) break;
            int q = -1;
            if (nearestSquared(g, t, p, &q) <= capture2) pairs.emplace_back(p, q);
        }
        if (pairs.size() >= 3) t = fitSimilarity(*g.from, *g.to, pairs);
        if (!(reach > 0.0 && reach <= farthest)) break;
    }
    return t;
}

// Self-similarities of the larger set, built from pairs of near-neighbour
// pairs: a point q and its nearest neighbour e taken to a point u (q itself
// or one of its neighbours) and a neighbour v of u, which gives a lattice's
// steps and its turns about q; q is the point under the middle of the
// explained images and three others spread over them. One that takes most
// of q's other neighbours onto points of the set, composed with the fit
// and refitted, is an alternative when it explains at least
// kAmbiguousShare of what the fit explains, is itself no chance, and takes
// the points at least half a spacing from where the fit takes them. Steps
// are tried first: on a grid they explain most.
std::optional<Alternative> alternativeFit(const ChanceGeometry& g, const Similarity& t, const Chance& chance) {
    const double r2 = chance.radius * chance.radius;
    std::vector<int> explainedSample, bases;
    double cx = 0.0, cy = 0.0;
    std::vector<char> taken(g.to->size(), 0);
    for (const int p : g.sample) {
        int q = -1;
        if (nearestSquared(g, t, p, &q) <= r2 && !taken[q]) {
            taken[q] = 1;
            explainedSample.push_back(p);
            bases.push_back(q);
            cx += g.to->xy[2 * q];
            cy += g.to->xy[2 * q + 1];
        }
    }
    const int explainedByFit = static_cast<int>(explainedSample.size());
    if (explainedByFit < 3) return std::nullopt;
    const PointSet& to = *g.to;
    const auto point = [&](int q) { return Complex(to.xy[2 * q], to.xy[2 * q + 1]); };
    const std::vector<std::int32_t> middle = g.index->nearest(cx / explainedByFit, cy / explainedByFit, 1);
    constexpr int kBases = 4, kLocal = 16, kStarts = 9;
    // A self-similarity of a finite set keeps its scale, within the noise.
    constexpr double kSelfScale = 1.25;
    std::vector<int> chosen{middle.empty() ? bases[0] : middle[0]};
    for (int k = 1; k < kBases; ++k) chosen.push_back(bases[k * explainedByFit / kBases]);

    struct Candidate {
        Complex a, b;
        int base;
    };
    std::vector<Candidate> candidates;
    std::vector<std::vector<std::int32_t>> neighbourhoods;
    for (const int q : chosen) {
        const Complex zq = point(q);
        neighbourhoods.push_back(g.index->nearest(zq.real(), zq.imag(), kLocal + 1));
        const std::vector<std::int32_t>& around = neighbourhoods.back();
        if (around.size() < 4) return std::nullopt;
        const int e = around[1];
        const Complex step = point(e) - zq;
        if (!(std::abs(step) > 0.0)) continue;
        for (std::size_t s = 0; s < std::min<std::size_t>(around.size(), kStarts); ++s) {
            const std::int32_t u = around[s];
            for (const std::int32_t v : g.index->nearest(to.xy[2 * u], to.xy[2 * u + 1], kStarts)) {
                if (v == u || (u == q && v == e)) continue;
                const Complex a = (point(v) - point(u)) / step;
                if (std::abs(a) >= 1.0 / kSelfScale && std::abs(a) <= kSelfScale)
                    candidates.push_back({a, point(u) - a * zq, static_cast<int>(neighbourhoods.size() - 1)});
            }
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return std::abs(x.a - 1.0) < std::abs(y.a - 1.0); });

    // Noise in the four points that build a candidate turns it by about
    // the noise over the spacing: it is refitted to q's neighbourhood, where
    // that error is smallest, before being judged.
    const double capture2 = 0.25 * g.spacing * g.spacing, local2 = std::max(capture2 / 4, r2);
    const double p = chanceShare(chance.factors, r2);
    const int sampled = static_cast<int>(g.sample.size());
    // Each self-similarity once, and a few of them: those of a lattice come
    // first, a step or a turn.
    constexpr std::size_t kTried = 16;
    std::vector<std::pair<Complex, Complex>> tried;
    for (const Candidate& c : candidates) {
        const std::vector<std::int32_t>& around = neighbourhoods[c.base];
        Similarity s{c.a.real(), c.a.imag(), c.b.real(), c.b.imag()};
        int onto = 0;
        for (int round = 0; round < 3; ++round) {
            Pairs pairs;
            onto = 0;
            for (const std::int32_t w : around) {
                double x, y;
                imageOf(s, to, w, x, y);
                g.poll->add(kPollUnitsPerSearch);
                const std::int32_t hit = g.index->nearestPoint(x, y);
                if (hit < 0) continue;
                const double d2 = squaredDistance(to, hit, x, y);
                onto += d2 <= local2;
                if (d2 <= capture2) pairs.emplace_back(w, hit);
            }
            if (round == 2 || pairs.size() < 3) break;
            s = fitSimilarity(to, to, pairs);
        }
        // Most of q's neighbourhood onto points of the set.
        const Complex a(s.a, s.b), b(s.tx, s.ty);
        if (4 * onto < 3 * static_cast<int>(around.size()) || !(std::abs(std::log(std::abs(a))) <= std::log(kSelfScale)))
            continue;
        // The same turn taking the middle point within half a spacing of where another took it.
        const Complex middleImage = a * point(chosen[0]) + b;
        bool seen = false;
        for (const auto& [a0, image0] : tried)
            seen = seen || (std::abs(a - a0) < 0.05 && std::abs(middleImage - image0) < 0.5 * g.spacing);
        if (seen) continue;
        if (tried.size() == kTried) break;
        tried.emplace_back(a, middleImage);
        const Similarity other = refitted(g, composed(a, b, t), point(chosen[c.base]), std::sqrt(local2));
        const int explained = explainedIn(g, other, g.sample, r2);
        const double scale = std::abs(Complex(other.a, other.b)) / std::abs(Complex(t.a, t.b));
        if (!(std::abs(std::log(scale)) <= std::log(kSelfScale)) || explained < kAmbiguousShare * explainedByFit ||
            logTests(g, p) + logBinomialTail(sampled - 2, explained - 2, p, g.logFactorial) >= 0.0)
            continue;
        std::vector<double> moved;
        for (const int k : g.sample) {
            double x1, y1, x2, y2;
            imageOf(t, *g.from, k, x1, y1);
            imageOf(other, *g.from, k, x2, y2);
            moved.push_back(std::hypot(x2 - x1, y2 - y1));
        }
        const auto half = moved.begin() + static_cast<std::ptrdiff_t>(moved.size() / 2);
        std::nth_element(moved.begin(), half, moved.end());
        if (!(*half >= 0.5 * g.spacing)) continue;
        Alternative alt;
        alt.explained = explained;
        alt.explainedByFit = explainedByFit;
        alt.sampled = sampled;
        alt.turn = std::arg(Complex(other.a, other.b) / Complex(t.a, t.b));
        alt.moved = *half / g.spacing;
        return alt;
    }
    return std::nullopt;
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
                 pointText(*d.points, *d.ids, s.firstRepeated) +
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
             numberText(kFarFactor) + " times as far from its median as is typical (the farthest at " +
             pointText(*d.points, *d.ids, farthest) +
             "), left out of its centring and scaling; check for a unit or parsing error, or remove " +
             (far.size() == 1 ? "it." : "them."));
}

// How likely chance explains the fit, judged from the smaller set into the
// larger: built once, for the mirror check and the warnings.
struct FitChance {
    const Described& small;
    const Described& large;
    const PointSet& from;
    const PointSet& to;
    Similarity t;
    PointIndex index;
    ChanceGeometry g;
    Chance chance;

    FitChance(const Described& one, const PointSet& oneFitted, const Described& two, const Similarity& fit,
              graphmatch::InterruptPoll& poll)
        : small(forward(one, two) ? one : two), large(forward(one, two) ? two : one),
          from(forward(one, two) ? oneFitted : two.normalised), to(forward(one, two) ? two.normalised : oneFitted),
          t(forward(one, two) ? fit : inverse(fit)), index(to),
          g(chanceGeometry(from, small.far, to, index, medianSpacing(to, poll.hook()), poll)),
          chance(judgeChance(g, t)) {}

    static bool forward(const Described& one, const Described& two) {
        return one.points->size() <= two.points->size();
    }
    static Similarity inverse(const Similarity& fit) {
        const Complex a = 1.0 / Complex(fit.a, fit.b), b = -a * Complex(fit.tx, fit.ty);
        return {a.real(), a.imag(), b.real(), b.imag()};
    }
};

// Below this log of the expected false alarms the fit is no chance find, and
// a mirrored orientation cannot explain the points better.
constexpr double kSureFit = -13.8;  // one in a million

// "low-confidence" when chance explains as much as the fit, else
// "ambiguous" when a second similarity does (see match_report.h).
void chanceWarnings(MatchReport& report, const FitChance& c) {
    const Chance& chance = c.chance;
    const ChanceGeometry& g = c.g;
    const Similarity& t = c.t;
    if (chance.points < 3) return;
    const std::string smallName = c.small.name, largeName = c.large.name;
    const double radius = std::ldexp(c.large.how.spread * chance.radius, c.large.how.exponent);
    if (chance.logFalseAlarms >= 0.0) {
        warn(report, "low-confidence",
             "under the fitted similarity " + std::to_string(chance.explained) + " of the " +
                 counted(chance.points, "point", "points") + " of " + smallName + " lie within " + numberText(radius) +
                 " of a point of " + largeName + ", no more than chance gives on a " + largeName + " this dense (" +
                 numberText(chance.expected) + " for a similarity drawn at random, more for the best of the many a "
                 "search tries): the matching is probably wrong, or the sets differ by more than a similarity "
                 "and noise; check that they show the same scene, with noise well below the points' spacing and "
                 "most of " + smallName + " also in " + largeName + ".");
        return;
    }
    const std::optional<Alternative> other = alternativeFit(g, t, chance);
    if (!other) return;
    const double degrees = std::fabs(other->turn) * 180.0 / 3.14159265358979323846;
    const double moved = std::round(10.0 * other->moved) / 10.0;
    const std::string how = degrees >= 1.0
                                ? "turned by " + numberText(std::round(degrees)) + " degrees"
                                : "moved by " + numberText(moved) + (moved == 1.0 ? " point spacing" : " point spacings");
    const auto percent = [&](int count) { return numberText(std::round(100.0 * count / other->sampled)) + "%"; };
    warn(report, "ambiguous",
         "a second similarity, the fitted one " + how + ", takes " + percent(other->explained) + " of the points of " +
             smallName + " within " + numberText(radius) + " of a point of " + largeName + ", the fitted one " +
             percent(other->explainedByFit) + ": the sets look symmetric (a grid or a lattice), so the matching may "
             "be any of their symmetric copies; add points that break the symmetry, or check the result another "
             "way.");
}

}  // namespace

bool saysProbablyWrong(const std::string& code) {
    return code == "low-confidence" || code == "poor-fit" || code == "mirrored";
}

void MatchReport::applyModel(double x, double y, double& outX, double& outY) const {
    const double u = modelIn[0] * x + modelIn[1] * y + modelIn[2], v = modelIn[3] * x + modelIn[4] * y + modelIn[5];
    double mu, mv;
    modelMap.apply(u, v, mu, mv);
    outX = modelOut[0] * mu + modelOut[1] * mv + modelOut[2];
    outY = modelOut[3] * mu + modelOut[4] * mv + modelOut[5];
}

MatchReport reportOn(const PointSet& first, const PointSet& second, const PointSetMatch& found,
                     const PipelineParameters& parameters, FrontEnd frontEnd,
                     const std::function<PointSetMatch()>& matchMirrored, const PointIds& ids) {
    // Polled between its stages and within the longer ones: on the largest
    // sets the report takes most of a second.
    graphmatch::InterruptPoll poll(parameters.interrupt);
    MatchReport report;
    report.score = found.score;
    report.mirrored = found.mirrored;
    report.polished = found.polished;
    const Described one = describe(first, "set 1", ids.first), two = describe(second, "set 2", ids.second);
    poll.check();
    const double spacing = medianSpacing(two.normalised, parameters.interrupt);

    // The fit in normalised coordinates, z2 = A z1 + B, taken back to the
    // caller's: z = 2^e (s zn + c) for each set, with set 1 conjugated
    // (y negated) when mirrored.
    const PointSet oneFitted = found.mirrored ? mirroredInY(one.normalised) : one.normalised;
    const Fit fit =
        fitMatching(oneFitted, two.normalised, one.far, two.far, found.matching, spacing, parameters.interrupt);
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
    report.model = transformModelName(found.model);
    report.modelResidual = report.residual;
    {
        // Caller's set 1 to the normalised (and mirrored) one; normalised
        // set 2 back to the caller's.
        const double m = found.mirrored ? -1.0 : 1.0;
        const double f1 = std::ldexp(1.0, -one.how.exponent) / s1, f2 = std::ldexp(s2, two.how.exponent);
        const double in[9] = {f1, 0, -one.how.centreX / s1, 0, m * f1, -m * one.how.centreY / s1, 0, 0, 1};
        const double out[9] = {f2, 0, std::ldexp(two.how.centreX, two.how.exponent),
                               0,  f2, std::ldexp(two.how.centreY, two.how.exponent),
                               0,  0, 1};
        std::copy(in, in + 9, report.modelIn);
        std::copy(out, out + 9, report.modelOut);
        report.modelMap = planeMapOf(fit.t);
    }
    // The richer model refitted as the similarity is, and the counts that
    // judge the fit taken under it.
    Fit judged = fit;
    if (found.model != TransformModel::Similarity) {
        Pairs pairs;
        for (std::size_t i = 0; i < found.matching.match.size(); ++i)
            if (found.matching.match[i] >= 0 && !one.far[i] && !two.far[found.matching.match[i]])
                pairs.emplace_back(static_cast<std::int32_t>(i), found.matching.match[i]);
        const PlaneMap map = fitPlaneMapTrimmed(found.model, oneFitted, two.normalised, pairs);
        report.modelMap = map;
        std::vector<double> errors;
        for (const auto& [i, a] : pairs) errors.push_back(squaredResidual(map, oneFitted, i, two.normalised, a));
        const double limit =
            pairs.size() >= 4 ? std::max(trimLimit(errors), kExactResidual * kExactResidual * spacing * spacing)
                              : HUGE_VAL;
        double sum = 0.0;
        int kept = 0;
        judged.close = judged.near = 0;
        for (const double e : errors) {
            if (e <= limit) {
                ++kept;
                sum += e;
            }
            judged.close += e <= 0.25 * spacing * spacing;
            judged.near += e <= spacing * spacing;
        }
        report.modelResidual = std::ldexp(s2 * (kept > 0 ? std::sqrt(sum / kept) : 0.0), two.how.exponent);
        if (found.model == TransformModel::Warp) {
            std::vector<double> beyond;
            for (const auto& [i, a] : pairs) {
                double wx, wy, sx, sy;
                map.apply(oneFitted.xy[2 * i], oneFitted.xy[2 * i + 1], wx, wy);
                fit.t.apply(oneFitted.xy[2 * i], oneFitted.xy[2 * i + 1], sx, sy);
                beyond.push_back(std::ldexp(s2 * std::hypot(wx - sx, wy - sy), two.how.exponent));
            }
            report.warpLargest = beyond.empty() ? 0.0 : *std::max_element(beyond.begin(), beyond.end());
            report.warpMedian = upperMedian(std::move(beyond));
        } else {
            // The caller's set 1 through the map to the caller's set 2.
            const double* in = report.modelIn;
            const double* out = report.modelOut;
            double left[9], whole[9];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    left[r * 3 + c] = 0.0;
                    for (int k = 0; k < 3; ++k) left[r * 3 + c] += out[r * 3 + k] * map.h[k * 3 + c];
                }
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    whole[r * 3 + c] = 0.0;
                    for (int k = 0; k < 3; ++k) whole[r * 3 + c] += left[r * 3 + k] * in[k * 3 + c];
                }
            const double last = whole[8] != 0.0 ? whole[8] : 1.0;
            report.modelMatrix.assign(whole, whole + 9);
            for (double& v : report.modelMatrix) v /= last;
        }
    }

    // The input.
    const Shape shape1 = shapeOf(one);
    poll.check();
    const Shape shape2 = shapeOf(two);
    poll.check();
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
    const bool fewPoints = m >= 3 && chance >= 0.0 && fit.rms > kExactResidual * spacing && !offTheFit(fit);
    if (fewPoints)
        warn(report, "few-points",
             "only " + std::to_string(m) + " points are placed among " + std::to_string(n) +
                 ", and at this noise other placements fit them about as well, so the matching may be a guess; "
                 "match more points, or look for them among fewer.");
    farWarnings(report, one);
    farWarnings(report, two);

    // The result.
    bool looksMirrored = false;
    std::optional<FitChance> fitChanceOnce;
    const auto fitChance = [&]() -> const FitChance& {
        if (!fitChanceOnce) fitChanceOnce.emplace(one, oneFitted, two, fit.t, poll);
        return *fitChanceOnce;
    };
    // A weak fit is compared with the mirrored orientation, unless chance
    // could not have given it (a partial overlap, many points unpaired).
    if (!parameters.allowMirror && !degenerate && weak(judged) &&
        !(fit.pairs >= 3 && !offTheFit(judged) && fitChance().chance.logFalseAlarms < kSureFit)) {
        const PointSetMatch other = matchMirrored();
        const Fit mirroredFit = fitMatching(mirroredInY(one.normalised), two.normalised, one.far, two.far,
                                            other.matching, spacing, parameters.interrupt);
        looksMirrored =
            preferredOrientation(other, found) && closeFit(mirroredFit) && mirroredFit.close > fit.close;
        // Scores compare only on the same kind of affinities.
        const std::string why = other.fromSimilarity && !found.fromSimilarity
                                    ? "matched mirrored, one similarity places set 1 on it far beyond chance"
                                    : "matched mirrored it scores " + numberText(other.score) + " against " +
                                          numberText(found.score);
        if (looksMirrored)
            warn(report, "mirrored",
                 "set 2 looks like a mirror image of set 1: " + why + "; match again with " +
                     optionText(frontEnd, optionOf(&PipelineParameters::allowMirror)) + ".");
    }
    if (offTheFit(judged)) {
        const std::string off = "only " + std::to_string(judged.near) + " of the " + std::to_string(fit.pairs) +
                                " pairs lie within a point spacing of where " +
                                (found.model == TransformModel::Similarity ? std::string("one similarity")
                                                                           : std::string("the fitted ") + report.model) +
                                " takes them";
        const std::string check = "the sets differ by more than a similarity and noise; check that they show the "
                                  "same scene, with noise well below the points' spacing and most of set 1 also "
                                  "in set 2.";
        if (mostlyLow(fit))
            warn(report, "low-confidence",
                 std::to_string(fit.lowConfidence) + " of the " + std::to_string(fit.pairs) +
                     " matches have a confidence below " + numberText(kLowConfidence) + " and " + off +
                     ": the matching is probably wrong, or " + check);
        else
            warn(report, "poor-fit", off + ": most of the matching is probably wrong, or " + check);
    } else if (!degenerate && !fewPoints && !looksMirrored && fit.pairs >= 3 &&
               found.model == TransformModel::Similarity) {
        // The chance model judges a similarity; a richer model was kept for
        // explaining the points better than any similarity does.
        chanceWarnings(report, fitChance());
    }
    return report;
}

}  // namespace matching
