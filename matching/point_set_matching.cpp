#include "point_set_matching.h"

#include <chrono>
#include <stdexcept>

#include "normalisation.h"
#include "refinement.h"

namespace matching {

ProblemAffinities describeProblem(const PointSet& first, const PointSet& second, const PipelineParameters& p,
                                  std::mt19937_64& random) {
    ProblemAffinities problem;
    problem.n1 = first.size();
    problem.n2 = second.size();
    if (problem.n1 < 3 || problem.n2 < 3) throw std::invalid_argument("each point set needs at least three points");
    if (problem.n2 > kMaxSecondSetPoints) throw std::invalid_argument("the second point set is too large");
    problem.settings = chooseSettings(problem.n1, problem.n2, p);
    const Settings& s = problem.settings;

    const PointSet one = normalisedPointSet(first);
    PointSet two = normalisedPointSet(second);
    const std::vector<std::int32_t> triangles = firstSetTriangles(one, s, random);
    problem.orientations = p.allowMirror ? 2 : 1;
    for (int o = 0; o < problem.orientations; ++o) {
        if (o == 1)
            for (int q = 0; q < problem.n2; ++q) two.xy[2 * q] = -two.xy[2 * q];  // mirrored in the y axis
        if (s.sampled) {
            const auto local = localTriangles(two, s.nearestSecond, s.randomPairsSecond, random);
            problem.orientation[o] =
                buildSampledAffinities(one, two, triangles, local, s.neighbours, s.scale);
        } else {
            problem.orientation[o] = buildAffinities(one, two, triangles, s.neighbours, s.scale);
        }
    }
    return problem;
}

PointSetMatch matchProblem(const ProblemAffinities& problem, Method method, const PipelineParameters& p) {
    PointSetMatch best;
    double seconds = 0.0;
    for (int o = 0; o < problem.orientations; ++o) {
        const Affinities& a = problem.orientation[o];
        Matching found = matchPoints(method, a, problem.n1, problem.n2, p);
        double score = matchingScore(a, found.match, problem.n1, problem.n2);
        if (p.refine) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<int> refined = refineMatching(a, problem.n1, problem.n2, found.match);
            double refinedScore = matchingScore(a, refined, problem.n1, problem.n2);
            if (p.seedsPerTriangle > 0) {
                std::vector<int> grown = bestGrownMatching(a, problem.n1, problem.n2, p.seedsPerTriangle, p.growthWork);
                const double grownScore = matchingScore(a, grown, problem.n1, problem.n2);
                if (grownScore > refinedScore) {
                    refined = std::move(grown);
                    refinedScore = grownScore;
                }
            }
            if (refinedScore > score) {
                // The confidence then comes from each pair's support in the
                // refined matching, which the matcher's values no longer describe.
                found.match = std::move(refined);
                score = refinedScore;
                found.confidence = matchConfidence(matchingSupport(a, problem.n1, problem.n2, found.match),
                                                   problem.n1, problem.n2, found.match);
            }
            found.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        seconds += found.seconds;
        if (o == 0 || score > best.score) {
            best.matching = std::move(found);
            best.score = score;
            best.mirrored = o == 1;
            best.affinities = &a;
        }
    }
    best.matching.seconds = seconds;
    return best;
}

}  // namespace matching
