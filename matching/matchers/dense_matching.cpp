#include "matchers/dense_matching.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "assignment/assignment.h"
#include "matchers/power_settled.h"
#include "power_iteration.h"
#include "random_walk.h"

using namespace graphmatch;  // the cores

namespace matching {

std::vector<double> matchConfidence(const std::vector<double>& gain, int n1, int n2, const std::vector<int>& match) {
    // The best and second-best value of every column, so that the best
    // alternative to (i, a) in column a is found without a scan per point.
    std::vector<double> best(n2, 0.0), second(n2, 0.0);
    std::vector<int> bestRow(n2, -1);
    for (int i = 0; i < n1; ++i)
        for (int a = 0; a < n2; ++a) {
            const double g = gain[static_cast<std::size_t>(i) * n2 + a];
            if (g > best[a]) {
                second[a] = best[a];
                best[a] = g;
                bestRow[a] = i;
            } else if (g > second[a]) {
                second[a] = g;
            }
        }
    std::vector<double> confidence(n1, 0.0);
    for (int i = 0; i < n1; ++i) {
        const int a = match[i];
        if (a < 0) continue;
        const double value = gain[static_cast<std::size_t>(i) * n2 + a];
        if (!(value > 0.0)) continue;
        double alternative = bestRow[a] == i ? second[a] : best[a];
        for (int b = 0; b < n2; ++b)
            if (b != a) alternative = std::max(alternative, gain[static_cast<std::size_t>(i) * n2 + b]);
        confidence[i] = alternative >= value ? 0.0 : 1.0 - alternative / value;
    }
    return confidence;
}

Matching matchAffinities(Method method, const Affinities& affinities, int n1, int n2,
                         const PipelineParameters& p) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t K = static_cast<std::size_t>(n1) * n2;
    std::vector<double> result(K, 0.0);
    if (method == Method::RandomWalk) {
        const std::vector<double> X(K, 1.0 / static_cast<double>(K));
        randomWalkMatch(X.data(), n1, n2, nullptr, nullptr, 0, nullptr, nullptr, 0, affinities.indices.data(),
                        affinities.values.data(), affinities.count(), p.walkIterations, p.walkAlpha, result.data(),
                        p.interrupt);
    } else {
        // sunmere normalises runs of N consecutive candidates (blocks) and
        // every N-th candidate (stripes). Candidate i + a * n1 is passed as
        // i * n2 + a, so that its blocks are the candidates of one set-1
        // point and its stripes those of one set-2 point, whatever the shape.
        std::vector<std::int32_t> indices(affinities.indices.size());
        for (std::size_t e = 0; e < indices.size(); ++e) {
            const std::int32_t k = affinities.indices[e];
            indices[e] = (k % n1) * n2 + k / n1;
        }
        const std::vector<double> X(K, p.powerStart);
        std::vector<double> byRow(K);
        std::vector<std::size_t> rowStart(static_cast<std::size_t>(n1) + 1);
        for (int i = 0; i <= n1; ++i) rowStart[i] = static_cast<std::size_t>(i) * n2;
        RowLeaders leaders(std::move(rowStart));
        const graphmatch::PowerStop stop{[](const double* x, void* c) { return static_cast<RowLeaders*>(c)->settled(x); },
                                         &leaders};
        runPowerIterationUntil(X.data(), n1, n2, indices.data(), affinities.values.data(), affinities.count(),
                               p.powerWeighted, p.powerMode, byRow.data(), stop, p.interrupt);
        for (int i = 0; i < n1; ++i)
            for (int a = 0; a < n2; ++a)
                result[i + static_cast<std::size_t>(a) * n1] = byRow[static_cast<std::size_t>(i) * n2 + a];
    }

    // Discretise: the one-to-one matching of largest total value. A value
    // that is not finite (a degenerate problem) counts as nothing.
    std::vector<double> gain(K);
    for (int i = 0; i < n1; ++i)
        for (int a = 0; a < n2; ++a) {
            const double value = result[i + static_cast<std::size_t>(a) * n1];
            gain[static_cast<std::size_t>(i) * n2 + a] = std::isfinite(value) ? std::fabs(value) : 0.0;
        }
    Matching matching;
    matching.match = maximumGainAssignment(gain, n1, n2);
    matching.confidence = matchConfidence(gain, n1, n2, matching.match);
    matching.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return matching;
}

}  // namespace matching
