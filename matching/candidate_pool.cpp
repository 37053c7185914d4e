#include "candidate_pool.h"

#include <algorithm>
#include <cmath>

#include "point_index.h"

namespace matching {

double pairEvidence(const Similarity& t, const PointSet& first, const PointSet& second, const PointIndex& index,
                    const std::vector<int>& match) {
    double evidence = 0.0, x, y;
    for (int i = 0; i < first.size(); ++i) {
        if (match[i] < 0) continue;
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        const std::vector<std::int32_t> near = index.nearest(x, y, kEvidenceNeighbour);
        if (static_cast<int>(near.size()) < kEvidenceNeighbour) return 0.0;
        const double scale2 = squaredResidual(t, first, i, second, near.back());
        const double d2 = squaredResidual(t, first, i, second, match[i]);
        // u = (d / d_k)^2: for a point placed at random among set 2 (locally
        // uniform), P(d_1^2 / d_2^2 <= u) = u, the chance of a partner that
        // close relative to the local spacing.
        const double u = scale2 > 0.0 ? std::min(1.0, d2 / scale2) : (d2 > 0.0 ? 1.0 : 0.0);
        evidence += std::min(kEvidenceCap, -std::log(std::max(u, 1e-300)));
    }
    return evidence;
}

PoolChoice choosePolishedCandidate(const PointSet& first, const PointSet& second,
                                   const std::vector<PoolCandidate>& pool) {
    PoolChoice out;
    if (pool.empty()) return out;
    const PointIndex index(second);
    // Judged after the polish: a candidate's own pairs, a few of them wrong,
    // imply a rougher fit than its reassigned ones.
    std::vector<PolishedMatching> polished;
    polished.reserve(pool.size());
    for (const PoolCandidate& c : pool) {
        polished.push_back(polishMatching(first, second, c.match, c.confidence));
        const PolishedMatching& p = polished.back();
        out.evidence.push_back(std::isfinite(p.residual) ? pairEvidence(p.fit, first, second, index, p.match) : 0.0);
    }
    int best = 0;
    for (std::size_t c = 1; c < pool.size(); ++c)
        if (out.evidence[c] > out.evidence[best]) best = static_cast<int>(c);
    if (out.evidence[best] > out.evidence[0] + kEvidenceMargin &&
        out.evidence[best] >= kEvidencePerPoint * first.size() &&
        polished[best].residual <= kPolishResidual * polished[best].spacing)
        out.chosen = best;
    out.polished = std::move(polished[out.chosen]);
    return out;
}

}  // namespace matching
