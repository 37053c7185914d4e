#include "assignment/polish.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "affinities/candidates.h"
#include "assignment/assignment.h"
#include "assignment/sparse_assignment.h"
#include "geometry/median.h"

namespace matching {
namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The pairs whose confidence is highest that seed robustSimilarity.
constexpr std::size_t kSeedPairs = 16;

// Up to this many set-1 x set-2 pairs the reassignment is the dense optimal
// assignment; above, the sparse one over each point's kNearest nearest
// set-2 points to its image. The dense one's worst case grows as n^3: 1,500
// repeated points (every cost tied) took 19 s at a limit of 4e6 pairs, 2.3 s
// at this one, with the same accuracy at 1,000 points.
constexpr std::size_t kDensePairs = 250000;
constexpr int kNearest = 8;

Pairs pairsOf(const std::vector<int>& match) {
    Pairs pairs;
    for (std::size_t i = 0; i < match.size(); ++i)
        if (match[i] >= 0) pairs.emplace_back(static_cast<std::int32_t>(i), match[i]);
    return pairs;
}

// The optimal one-to-one assignment of every set-1 point on squared
// distances under t (n1 <= n2). With a finite gate2, the optimal one where
// a pair beyond squared distance gate2 is no pair: gains gate2 - d^2, and
// points without a partner within the gate left out. Squared distances
// alone would let a set-1 outlier take an inlier's partner and push the
// inlier far (two moderate distances summing less than one large).
std::vector<int> assignUnder(const Similarity& t, const PointSet& first, const PointSet& second,
                             const PointIndex& index, const graphmatch::InterruptHook& interrupt,
                             double gate2 = HUGE_VAL) {
    const int n1 = first.size(), n2 = second.size();
    graphmatch::InterruptPoll poll(interrupt);
    const bool gated = gate2 < HUGE_VAL;
    if (static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2) <= kDensePairs) {
        std::vector<double> gain(static_cast<std::size_t>(n1) * n2);
        double largest = 0.0;
        for (int i = 0; i < n1; ++i)
            for (int a = 0; a < n2; ++a) {
                const double d2 = squaredResidual(t, first, i, second, a);
                gain[static_cast<std::size_t>(i) * n2 + a] = std::isfinite(d2) ? d2 : 0.0;
                largest = std::max(largest, gain[static_cast<std::size_t>(i) * n2 + a]);
            }
        // Gains largest - d^2 >= 0: the assignment minimises the summed d^2.
        for (double& g : gain) g = gated ? std::max(0.0, gate2 - g) : largest - g;
        std::vector<int> match = maximumGainAssignment(gain, n1, n2, interrupt);
        if (gated)
            for (int i = 0; i < n1; ++i)
                if (match[i] >= 0 && !(gain[static_cast<std::size_t>(i) * n2 + match[i]] > 0.0)) match[i] = -1;
        return match;
    }
    Pairs candidates;
    std::vector<double> squared;
    double x, y;
    for (int i = 0; i < n1; ++i) {
        poll.add(kPollUnitsPerQuery);
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        for (const std::int32_t a : index.nearest(x, y, kNearest)) candidates.emplace_back(i, a);
    }
    poll.check();
    const CandidateSet set = CandidateSet::fromPairs(n1, n2, candidates);
    poll.check();
    double largest = 0.0;
    squared.resize(set.count());
    for (std::size_t k = 0; k < set.count(); ++k) {
        const double d2 = squaredResidual(t, first, set.row[k], second, set.column[k]);
        squared[k] = std::isfinite(d2) ? d2 : 0.0;
        largest = std::max(largest, squared[k]);
    }
    // Gains in [largest, 2 largest], all above 0, so that dropping a pair
    // costs more than any rearrangement of a few others gains: the
    // assignment pairs (almost) every row, at the least summed d^2.
    const double top = largest > 0.0 ? 2.0 * largest : 1.0;
    for (double& g : squared) g = gated ? std::max(0.0, gate2 - g) : top - g;
    std::vector<int> match = sparseMaximumGainAssignment(set, squared, kMostSettledColumns, interrupt);  // a gain of 0 is never used
    if (gated) return match;
    // A row whose candidates all went to others: the nearest free point.
    FreePoints available(second);
    for (const int a : match)
        if (a >= 0) available.take(a);
    for (int i = 0; i < n1; ++i) {
        if (match[i] >= 0) continue;
        poll.add(kPollUnitsPerQuery);
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        match[i] = available.nearest(x, y);
        if (match[i] >= 0) available.take(match[i]);
    }
    return match;
}

// The noise per coordinate that the distances of the pairs under t imply
// (for Gaussian noise of sigma per coordinate the squared distance has
// median 2 ln 2 sigma^2; a floor of a millionth of the spacing keeps exact
// coordinates finite), with out.sigma and out.residual (the RMS distance of
// the pairs within 2.5 times the median distance) set; squared gets each
// set-1 point's squared distance to its partner (0 for none).
double noiseOf(const Similarity& t, const PointSet& first, const PointSet& second, PolishedMatching& out,
               std::vector<double>& squared) {
    const int n1 = first.size();
    squared.assign(n1, 0.0);
    std::vector<double> matched;
    for (int i = 0; i < n1; ++i)
        if (out.match[i] >= 0) {
            squared[i] = squaredResidual(t, first, i, second, out.match[i]);
            matched.push_back(squared[i]);
        }
    const double middle = upperMedian(matched);
    const double floor = 1e-6 * out.spacing;
    const double sigma2 = std::max(middle / (2.0 * std::log(2.0)), floor * floor);
    out.sigma = std::sqrt(sigma2);
    double sum = 0.0;
    int kept = 0;
    for (const double e : matched)
        if (e <= kTrimFactor * middle) {
            sum += e;
            ++kept;
        }
    out.residual = kept > 0 ? std::sqrt(sum / kept) : 0.0;
    return sigma2;
}

}  // namespace

std::vector<int> assignImages(const PointSet& images, const PointSet& second, const PointIndex& index,
                              const graphmatch::InterruptHook& interrupt, double gate2) {
    // The identity similarity takes each coordinate to itself exactly.
    return assignUnder(Similarity{}, images, second, index, interrupt, gate2);
}

void leaveOutLonePairs(const PointSet& first, std::vector<int>& match, const graphmatch::InterruptHook& interrupt) {
    const int n1 = first.size();
    const int k = std::min(kLonePairNeighbours, n1 - 1);
    if (k < kPairedNeighbours) return;
    const std::vector<std::int32_t> near = nearestNeighbours(first, k, interrupt);
    std::vector<char> lone(n1, 0);
    for (int i = 0; i < n1; ++i) {
        if (match[i] < 0) continue;
        int paired = 0;
        for (int r = 0; r < k; ++r) {
            const std::int32_t j = near[static_cast<std::size_t>(i) * k + r];
            paired += j >= 0 && match[j] >= 0;
        }
        lone[i] = paired < kPairedNeighbours;
    }
    for (int i = 0; i < n1; ++i)
        if (lone[i]) match[i] = -1;
}

double medianSpacing(const PointSet& set, const graphmatch::InterruptHook& interrupt) {
    const std::vector<std::int32_t> nearest = nearestNeighbours(set, 1, interrupt);
    std::vector<double> spacing;
    for (int p = 0; p < set.size(); ++p)
        if (nearest[p] >= 0)
            spacing.push_back(std::hypot(set.xy[2 * p] - set.xy[2 * nearest[p]],
                                         set.xy[2 * p + 1] - set.xy[2 * nearest[p] + 1]));
    return upperMedian(std::move(spacing));
}

Similarity robustSimilarity(const PointSet& from, const PointSet& to, const Pairs& pairs,
                            const std::vector<double>& confidence, double closeRadius,
                            const graphmatch::InterruptHook& interrupt) {
    if (pairs.empty()) return {};
    graphmatch::InterruptPoll poll(interrupt);
    const double closeSquared = closeRadius * closeRadius;
    std::vector<std::size_t> seeds(pairs.size());
    for (std::size_t k = 0; k < seeds.size(); ++k) seeds[k] = k;
    std::stable_sort(seeds.begin(), seeds.end(),
                     [&](std::size_t p, std::size_t q) { return confidence[p] > confidence[q]; });
    seeds.resize(std::min(seeds.size(), kSeedPairs));
    Similarity start = fitSimilarity(from, to, pairs);
    int mostClose = -1;
    double leastError = HUGE_VAL;
    for (std::size_t u = 0; u < seeds.size(); ++u)
        for (std::size_t v = u + 1; v < seeds.size(); ++v) {
            const Similarity t = fitSimilarity(from, to, {pairs[seeds[u]], pairs[seeds[v]]});
            poll.add(4 * pairs.size());
            int close = 0;
            double error = 0.0;  // errors capped at the radius, to break ties
            for (const auto& [i, a] : pairs) {
                const double e = squaredResidual(t, from, i, to, a);
                close += e <= closeSquared;
                error += std::min(e, closeSquared);
            }
            if (close > mostClose || (close == mostClose && error < leastError)) {
                mostClose = close;
                leastError = error;
                start = t;
            }
        }
    Pairs inliers;
    for (const auto& [i, a] : pairs)
        if (squaredResidual(start, from, i, to, a) <= closeSquared) inliers.emplace_back(i, a);
    return fitSimilarityTrimmed(from, to, inliers.size() >= 2 ? inliers : pairs);
}

void matchedPairs(const std::vector<int>& match, const std::vector<double>& confidence, Pairs& pairs,
                  std::vector<double>& pairConfidence) {
    pairs.clear();
    pairConfidence.clear();
    for (std::size_t i = 0; i < match.size(); ++i)
        if (match[i] >= 0) {
            pairs.emplace_back(static_cast<std::int32_t>(i), match[i]);
            pairConfidence.push_back(confidence[i]);
        }
}

PolishedMatching polishMatching(const PointSet& first, const PointSet& second, const std::vector<int>& match,
                                const std::vector<double>& confidence, const graphmatch::InterruptHook& interrupt,
                                PolishStart how) {
    const int n1 = first.size();
    PolishedMatching out;
    out.match = match;
    out.confidence.assign(n1, 0.0);
    out.spacing = medianSpacing(second, interrupt);
    Pairs pairs;
    std::vector<double> pairConfidence;
    matchedPairs(match, confidence, pairs, pairConfidence);
    if (pairs.size() < 3 || first.size() > second.size()) {
        out.residual = HUGE_VAL;  // nothing to fit: never explains the matching
        return out;
    }
    const PointIndex index(second);
    const double closeRadius = 0.5 * out.spacing;
    Similarity t = robustSimilarity(first, second, pairs, pairConfidence, closeRadius, interrupt);
    std::size_t explained = 0;
    for (const auto& [i, a] : pairs) explained += squaredResidual(t, first, i, second, a) <= closeRadius * closeRadius;
    // A matching that the fit mostly does not explain (sets that overlap in
    // part, or many points of set 1 without a partner): refits over all of
    // its pairs would follow the unexplained ones, so the pairs that the
    // start explains give the noise and the gated assignment follows at once.
    const bool gatedAtOnce =
        how == PolishStart::Gated ||
        (how == PolishStart::Partial && explained < kMostlyExplained * static_cast<double>(pairs.size()));
    if (gatedAtOnce) {
        for (int i = 0; i < n1; ++i)
            if (out.match[i] >= 0 && !(squaredResidual(t, first, i, second, out.match[i]) <= closeRadius * closeRadius))
                out.match[i] = -1;
    }
    while (!gatedAtOnce && out.iterations < kPolishIterations) {
        graphmatch::InterruptPoll(interrupt).check();
        std::vector<int> next = assignUnder(t, first, second, index, interrupt);
        ++out.iterations;
        if (next == out.match) break;
        out.match = std::move(next);
        t = fitSimilarityTrimmed(first, second, pairsOf(out.match));
    }
    // Outliers in set 1 show as pairs far beyond the noise: with the true
    // partner of every set-1 point among the free ones, the optimal
    // assignment leaves about exp(-kPolishGate^2 / 2) of them that far.
    // Then the gated assignment, refitted to its pairs until it settles.
    std::vector<double> squared;
    double sigma2 = noiseOf(t, first, second, out, squared);
    // A mostly unexplained matching holds many points without a partner,
    // which a narrower gate leaves out more often at little cost to the
    // partnered ones (exp(-kOverlapGate^2 / 2) of them lie beyond it).
    const double gate = gatedAtOnce ? kOverlapGate : kPolishGate;
    double gate2 = gate * gate * sigma2;
    int far = 0;
    for (int i = 0; i < n1; ++i) far += out.match[i] >= 0 && squared[i] > gate2;
    if (gatedAtOnce || (far >= 2 && far >= kSetOneOutliers * n1)) {
        for (int round = 0; round < kPolishIterations; ++round) {
            graphmatch::InterruptPoll(interrupt).check();
            std::vector<int> next = assignUnder(t, first, second, index, interrupt, gate2);
            ++out.iterations;
            if (next == out.match) break;
            out.match = std::move(next);
            const Pairs kept = pairsOf(out.match);
            if (kept.size() < 3) break;
            t = fitSimilarityTrimmed(first, second, kept);
            // The first noise estimate holds the outliers' distances; the
            // kept pairs' holds fewer of them, and the gate narrows to it.
            // Too wide a gate lets an outlier take an inlier's partner and
            // push the inlier far, as squared distances alone would.
            gate2 = gate * gate * noiseOf(t, first, second, out, squared);
        }
        if (gatedAtOnce) leaveOutLonePairs(first, out.match, interrupt);
        for (int i = 0; i < n1; ++i) out.leftOut += out.match[i] < 0;
        sigma2 = noiseOf(t, first, second, out, squared);
    }
    out.fit = t;
    out.gatedAtOnce = gatedAtOnce;
    out.gate2 = gate2;

    double x, y;
    graphmatch::InterruptPoll poll(interrupt);
    for (int i = 0; i < n1; ++i) {
        const int a = out.match[i];
        if (a < 0) continue;
        poll.add(kPollUnitsPerQuery);
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        double next = HUGE_VAL;
        for (const std::int32_t b : index.nearest(x, y, 2))
            if (b != a) next = std::min(next, squaredResidual(t, first, i, second, b));
        const double margin = next - squared[i];
        out.confidence[i] = margin > 0.0 ? std::tanh(margin / (4.0 * sigma2)) : 0.0;
    }
    return out;
}

// The thresholds are measured by bench/pipeline/polish_gate.cpp (doc/accuracy.md,
// "The polish's thresholds").
bool polishExplains(const PolishedMatching& polished, double polishedScore, double searchScore) {
    return polished.residual <= kPolishResidual * polished.spacing && polishedScore >= kPolishScore * searchScore;
}

}  // namespace matching
