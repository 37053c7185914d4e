#include "assignment/transform_models.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "assignment/polish.h"
#include "geometry/median.h"
#include "geometry/point_index.h"

namespace matching {
namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

Pairs pairsOf(const std::vector<int>& match) {
    Pairs pairs;
    for (std::size_t i = 0; i < match.size(); ++i)
        if (match[i] >= 0) pairs.emplace_back(static_cast<std::int32_t>(i), match[i]);
    return pairs;
}

double squaredDistance(const PointSet& images, int i, const PointSet& second, int a) {
    const double dx = images.xy[2 * i] - second.xy[2 * a], dy = images.xy[2 * i + 1] - second.xy[2 * a + 1];
    return dx * dx + dy * dy;
}

int explainedPairs(const PointSet& images, const PointSet& second, const std::vector<int>& match, double radius2) {
    int explained = 0;
    for (std::size_t i = 0; i < match.size(); ++i)
        explained += match[i] >= 0 && squaredDistance(images, static_cast<int>(i), second, match[i]) <= radius2;
    return explained;
}

// How much farther a pair left out of a least-squares fit of `freedom`
// parameters to the matched pairs (two coordinates each) lies, squared, on
// average: 1 / (1 - freedom / 2m)^2 (generalised cross-validation); the
// pairs a flexible map follows closely say little of the noise. Infinite
// from 0.9 of the coordinates fitted.
double heldOutFactor(const std::vector<int>& match, double freedom) {
    int pairs = 0;
    for (const int a : match) pairs += a >= 0;
    const double leverage = freedom / (2.0 * pairs);
    return leverage < 0.9 ? 1.0 / ((1.0 - leverage) * (1.0 - leverage)) : HUGE_VAL;
}

// The noise per coordinate that the pairs' median squared distance implies
// (as the polish measures it), squared, held out from a fit of `freedom`.
double noiseSquared(const PointSet& images, const PointSet& second, const std::vector<int>& match, double spacing,
                    double freedom = 0.0) {
    std::vector<double> squared;
    for (std::size_t i = 0; i < match.size(); ++i)
        if (match[i] >= 0) squared.push_back(squaredDistance(images, static_cast<int>(i), second, match[i]));
    const double floor = 1e-6 * spacing;
    const double factor = freedom > 0.0 ? std::min(heldOutFactor(match, freedom), 1e6) : 1.0;
    return std::max(factor * upperMedian(std::move(squared)) / (2.0 * std::log(2.0)), floor * floor);
}

// The penalised likelihood of a model whose map took set 1 to `images` and
// matched it by `match`: each pair's held-out distance drawn from a mixture
// of Gaussian noise (sigma per coordinate) and a uniform spread over set 2's
// bounding box (so is each set-1 point without a partner), sigma and the
// mixture's share fitted by a few rounds of expectation-maximisation;
// -2 log L plus the model's freedom times log of the pairs (BIC). Both the
// held-out distances and the penalty weigh against freedom: the choice
// errs towards the similarity. Chance pairs cost every model alike; a map
// that takes the partnered points closer gains for each.
double penalisedCost(const PointSet& images, const PointSet& second, const std::vector<int>& match, double freedom,
                     double spacing) {
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (int a = 0; a < second.size(); ++a) {
        minX = std::min(minX, second.xy[2 * a]);
        maxX = std::max(maxX, second.xy[2 * a]);
        minY = std::min(minY, second.xy[2 * a + 1]);
        maxY = std::max(maxY, second.xy[2 * a + 1]);
    }
    const double area = std::max((maxX - minX) * (maxY - minY), spacing * spacing);
    // A point left without a partner counts as drawn from the spread.
    std::vector<double> squared;
    for (std::size_t i = 0; i < match.size(); ++i)
        squared.push_back(match[i] >= 0 ? squaredDistance(images, static_cast<int>(i), second, match[i]) : HUGE_VAL);
    if (squared.empty()) return HUGE_VAL;
    int pairs = 0;
    for (const int a : match) pairs += a >= 0;
    const double inflation = heldOutFactor(match, freedom);
    if (!(inflation < HUGE_VAL)) return HUGE_VAL;
    for (double& d2 : squared)
        if (d2 < HUGE_VAL) d2 *= inflation;
    const double floor = 1e-6 * spacing * 1e-6 * spacing;
    std::vector<double> finite;
    for (const double d2 : squared)
        if (d2 < HUGE_VAL) finite.push_back(d2);
    double sigma2 = std::max(upperMedian(std::move(finite)) / (2.0 * std::log(2.0)), floor), share = 0.5;
    const double pi = 3.14159265358979323846;
    const auto likelihood = [&](double d2, double& inlier, double& outlier) {
        inlier = share * std::exp(-d2 / (2.0 * sigma2)) / (2.0 * pi * sigma2);
        outlier = (1.0 - share) / area;
    };
    for (int round = 0; round < 20; ++round) {
        double weight = 0.0, weighted = 0.0;
        for (const double d2 : squared) {
            double g, o;
            likelihood(d2, g, o);
            const double r = g / (g + o);
            weight += r;
            if (r > 0.0) weighted += r * d2;
        }
        share = std::clamp(weight / static_cast<double>(squared.size()), 1e-3, 1.0 - 1e-3);
        sigma2 = weight > 0.0 ? std::max(weighted / (2.0 * weight), floor) : sigma2;
    }
    double logLikelihood = 0.0;
    for (const double d2 : squared) {
        double g, o;
        likelihood(d2, g, o);
        logLikelihood += std::log(g + o);
    }
    return -2.0 * logLikelihood + freedom * std::log(static_cast<double>(pairs));
}

// The share of the similarity's noise variance (median-based, as the
// polish's) that a richer model must bring the pairs below: a map with a
// few more parameters takes pure noise only a little closer.
constexpr double kNoiseShare = 0.3;
constexpr double kFirstLookShare = 0.8;

struct Candidate {
    PlaneMap map;
    PointSet images;
    std::vector<int> match;  // the optimal assignment under map
    int explained = 0;
    double cost = 0.0;    // penalisedCost
    double noise2 = 0.0;  // noiseSquared of its pairs
};

// The polish under a map of `kind`: fit, reassign by the gated assignment
// (kPolishGate sigma, the polish's gate), refit until the matching settles,
// at most kPolishIterations times.
Candidate polishUnder(TransformModel kind, const PointSet& first, const PointSet& second, const PointIndex& index,
                      const std::vector<int>& start, double radius2, double spacing,
                      const graphmatch::InterruptHook& interrupt) {
    Candidate c;
    c.match = start;
    c.map = fitPlaneMapTrimmed(kind, first, second, pairsOf(c.match));
    c.images = imagesUnder(c.map, first);
    const auto refit = [&](const Pairs& pairs) {
        c.map = fitPlaneMapTrimmed(kind, first, second, pairs);
        c.images = imagesUnder(c.map, first);
    };
    // The gated assignment from the start: the matching given holds the
    // pairs that the similarity explains, and a set-1 point without a
    // partner would otherwise take an inlier's and pull the richer fit,
    // which follows it more readily than a similarity does.
    double gate2 = kPolishGate * kPolishGate * noiseSquared(c.images, second, c.match, spacing, c.map.freedom);
    for (int round = 0; round < kPolishIterations; ++round) {
        graphmatch::InterruptPoll(interrupt).check();
        std::vector<int> next = assignImages(c.images, second, index, interrupt, gate2);
        if (next == c.match) break;
        c.match = std::move(next);
        const Pairs kept = pairsOf(c.match);
        if (kept.size() < 3) break;
        refit(kept);
        gate2 = kPolishGate * kPolishGate * noiseSquared(c.images, second, c.match, spacing, c.map.freedom);
    }
    c.explained = explainedPairs(c.images, second, c.match, radius2);
    c.cost = penalisedCost(c.images, second, c.match, c.map.freedom, spacing);
    c.noise2 = noiseSquared(c.images, second, c.match, spacing, c.map.freedom);
    return c;
}

}  // namespace

PointSet imagesUnder(const PlaneMap& map, const PointSet& first) {
    PointSet images;
    images.xy.resize(first.xy.size());
    for (int i = 0; i < first.size(); ++i)
        map.apply(first.xy[2 * i], first.xy[2 * i + 1], images.xy[2 * i], images.xy[2 * i + 1]);
    // A place that is not finite (a homography's horizon) is far from all.
    for (double& v : images.xy)
        if (!std::isfinite(v)) v = 1e6;
    return images;
}

ModelMatching fitTransformModel(const PointSet& first, const PointSet& second, const std::vector<int>& match,
                                const std::vector<double>& confidence, TransformModel asked,
                                const graphmatch::InterruptHook& interrupt) {
    ModelMatching out;
    const int n1 = first.size();
    Pairs pairs;
    std::vector<double> pairConfidence;
    matchedPairs(match, confidence, pairs, pairConfidence);
    if (asked == TransformModel::Similarity || pairs.size() < 3 || n1 > second.size()) return out;
    const double spacing = medianSpacing(second, interrupt);
    const double radius = kExplainedSpacings * spacing, radius2 = radius * radius;
    const PointIndex index(second);

    std::vector<TransformModel> kinds;
    if (asked == TransformModel::Auto) {
        // A first look, on the pairs given: a richer model whose one fit
        // leaves no less than kFirstLookShare of the similarity's noise
        // variance is not polished (on similar sets none is, and the
        // matching stays as it is at the cost of a few fits). Wrong pairs
        // among those given hide much of what the model gains once it has
        // reassigned them, so the first look asks less than kNoiseShare.
        const PointSet similar = imagesUnder(planeMapOf(fitSimilarityTrimmed(first, second, pairs)), first);
        const double similarNoise = noiseSquared(similar, second, match, spacing, 4.0);
        for (const TransformModel kind : {TransformModel::Affine, TransformModel::Homography, TransformModel::Warp}) {
            const PlaneMap map = fitPlaneMapTrimmed(kind, first, second, pairs);
            const double noise = noiseSquared(imagesUnder(map, first), second, match, spacing, map.freedom);
            if (noise < kFirstLookShare * similarNoise) kinds.push_back(kind);
        }
        if (kinds.empty()) return out;
    } else {
        kinds = {asked};
    }

    // The similarity on the same footing as the others: polished by the
    // same steps. Where it costs least, the matching given stays as it is.
    const Candidate similarity =
        polishUnder(TransformModel::Similarity, first, second, index, match, radius2, spacing, interrupt);
    out.similarityExplained = similarity.explained;
    out.explained = similarity.explained;
    const double similarityCost = similarity.cost;

    double bestCost = similarityCost;
    bool found = false;
    Candidate best;
    for (const TransformModel kind : kinds) {
        Candidate c = polishUnder(kind, first, second, index, match, radius2, spacing, interrupt);
        // Kept where it explains at least half of set 1 (fewer: no
        // matching to refine, but a guess), more pairs than the similarity
        // by more than its extra freedom, leaves at most kNoiseShare of its
        // noise variance, and costs less.
        const bool explainsMore = 2 * c.explained >= first.size() &&
                                  c.explained - similarity.explained > c.map.freedom - 4.0 &&
                                  c.noise2 < kNoiseShare * similarity.noise2;
        if (asked != TransformModel::Auto || (explainsMore && c.cost < bestCost)) {
            bestCost = c.cost;
            best = std::move(c);
            found = true;
        }
    }
    if (!found) return out;

    const std::vector<int>& chosen = best.match;
    const double sigma2 = noiseSquared(best.images, second, chosen, spacing);
    out.model = best.map.kind;
    out.map = best.map;
    out.explained = explainedPairs(best.images, second, chosen, radius2);
    // Each pair's confidence from its margin, as the polish's.
    out.confidence.assign(n1, 0.0);
    graphmatch::InterruptPoll poll(interrupt);
    for (int i = 0; i < n1; ++i) {
        const int a = chosen[i];
        if (a < 0) continue;
        poll.add(kPollUnitsPerQuery);
        const double x = best.images.xy[2 * i], y = best.images.xy[2 * i + 1];
        double next = HUGE_VAL;
        for (const std::int32_t b : index.nearest(x, y, 2))
            if (b != a) next = std::min(next, squaredDistance(best.images, i, second, b));
        const double margin = next - squaredDistance(best.images, i, second, a);
        out.confidence[i] = margin > 0.0 ? std::tanh(margin / (4.0 * sigma2)) : 0.0;
    }
    out.match = best.match;
    return out;
}

}  // namespace matching
