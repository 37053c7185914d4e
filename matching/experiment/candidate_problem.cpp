/*
 * Builds a third-order matching problem whose candidates are known to be good: the similarity of
 * the true pairs maps each set-1 point into set 2, and the points nearest its image become its
 * candidates. Random local triangles of set 1 are then compared with every triple of their
 * corners' candidates, and the closest descriptors become entries. Distances are gathered first
 * and turned into affinities at the end, since their scale is the mean over all entries.
 */
#include "experiment/candidate_problem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/point_index.h"
#include "triangle_descriptors.h"

namespace matching {

CandidateProblem candidateProblem(const SyntheticProblem& problem, int perPoint, int triangles, int perTriangle,
                                  std::mt19937_64& random) {
    const int n1 = problem.first.size(), n2 = problem.second.size();
    std::vector<std::pair<std::int32_t, std::int32_t>> truePairs;
    for (int i = 0; i < problem.inliers; ++i) truePairs.emplace_back(i, problem.truth[i]);
    const Similarity t = fitSimilarity(problem.first, problem.second, truePairs);
    const PointIndex index(problem.second);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (int i = 0; i < n1; ++i) {
        double x, y;
        t.apply(problem.first.xy[2 * i], problem.first.xy[2 * i + 1], x, y);
        for (std::int32_t a : index.nearest(x, y, perPoint)) pairs.emplace_back(i, a);
    }
    CandidateProblem p{CandidateSet::fromPairs(n1, n2, pairs), {}};
    const CandidateSet& s = p.candidates;

    constexpr int kNear = 8;
    const std::vector<std::int32_t> near = nearestNeighbours(problem.first, kNear);
    std::uniform_int_distribution<int> pick(0, kNear - 1);
    std::vector<std::int32_t> side[3];
    std::vector<double> squared;
    for (int i = 0; i < n1; ++i)
        for (int r = 0; r < triangles; ++r) {
            // Drawn with replacement, so the two may coincide; such a draw is skipped, not
            // repeated, and a point can get fewer than `triangles` triangles.
            const int j = near[i * kNear + pick(random)], l = near[i * kNear + pick(random)];
            if (j < 0 || l < 0 || j == l) continue;
            double d1[3];
            graphmatch::tripleDescriptor(problem.first.xy.data(), i, j, l, d1);
            std::vector<std::pair<double, std::array<std::int32_t, 3>>> found;
            for (std::int32_t u = s.rowStart[i]; u < s.rowStart[i + 1]; ++u)
                for (std::int32_t v = s.rowStart[j]; v < s.rowStart[j + 1]; ++v)
                    for (std::int32_t w = s.rowStart[l]; w < s.rowStart[l + 1]; ++w) {
                        // Entries refer to candidates (ka, kb, kc); the set-2 points a, b, c serve
                        // only to measure the triangle.
                        const std::int32_t ka = s.byRow[u], kb = s.byRow[v], kc = s.byRow[w];
                        const std::int32_t a = s.column[ka], b = s.column[kb], c = s.column[kc];
                        if (a == b || b == c || a == c) continue;
                        double d2[3];
                        graphmatch::tripleDescriptor(problem.second.xy.data(), a, b, c, d2);
                        double d = 0.0;
                        for (int q = 0; q < 3; ++q) d += (d1[q] - d2[q]) * (d1[q] - d2[q]);
                        found.push_back({d, {ka, kb, kc}});
                    }
            const std::size_t kept = std::min<std::size_t>(found.size(), static_cast<std::size_t>(perTriangle));
            // Pairs compare by distance, then by candidate indices, so ties are cut the same way
            // on every run.
            std::partial_sort(found.begin(), found.begin() + kept, found.end());
            for (std::size_t f = 0; f < kept; ++f) {
                for (int q = 0; q < 3; ++q) side[q].push_back(found[f].second[q]);
                squared.push_back(found[f].first);
            }
        }
    double scale = 0.0;
    // Squared distances 1 and 3 give scale 2 and affinities exp(-0.5) = 0.61 and exp(-1.5) = 0.22.
    for (double d : squared) scale += d / static_cast<double>(squared.size());
    for (double d : squared) p.affinities.values.push_back(std::exp(-d / scale));
    // Stored corner by corner: with m entries, entry e has its candidates at e, e + m and e + 2m.
    for (const auto& v : side) p.affinities.indices.insert(p.affinities.indices.end(), v.begin(), v.end());
    return p;
}

}  // namespace matching
