// How far a similarity found and verified first could take small problems.
// On the default experiment's draws (20 inliers in the unit square, 0, 5 or
// 10 outliers in both sets, noise 0 to 0.04), each trial is matched by the
// whole pipeline over every candidate (walk, one thread, similarityFirst
// off) and, beside it, by the shortest route: the
// similarity search of the large path (codes of each point's nearest
// neighbours, verified on set 1) on the normalised sets, then the polish's
// gated reassignment under the similarity it finds. Per setting it prints
// the trials in which the search's similarity is convincing (log10 of its
// chance at most the threshold), the accuracy of the short route on those
// and of the pipeline on the same trials, and the median time of each.
//
//   verify_first [trials] [log10 chance threshold]   (default 20 and -8;
//   built with `--target verify_first`)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "assignment/polish.h"
#include "experiment/synthetic.h"
#include "geometry/normalisation.h"
#include "pipeline/match_point_sets.h"
#include "search/hypotheses.h"

using namespace matching;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const double threshold = argc > 2 ? std::atof(argv[2]) : -8.0;
    std::printf("20 inliers, outliers in both sets, %d trials per row; convincing: log10 chance <= %g\n", trials,
                threshold);
    std::printf("%6s %9s %12s %14s %14s %12s %12s\n", "noise", "outliers", "convincing", "short route %",
                "pipeline %", "short ms", "pipeline ms");
    for (const int outliers : {0, 5, 10})
        for (const double noise : {0.0, 0.01, 0.02, 0.03, 0.04}) {
            SyntheticParameters sp;
            sp.inliers = 20;
            sp.outliers = outliers;
            sp.noise = noise;
            int convincing = 0;
            double shortAccuracy = 0.0, pipelineAccuracy = 0.0;
            std::vector<double> shortTimes, pipelineTimes;
            for (int trial = 0; trial < trials; ++trial) {
                std::mt19937_64 random(7000 + trial);
                const SyntheticProblem problem = makeSyntheticProblem(sp, random);
                MatchRequest request;
                request.parameters.threads = 1;
                request.parameters.similarityFirst = false;
                auto start = std::chrono::steady_clock::now();
                const MatchedPointSets whole = matchPointSets(problem.first, problem.second, request);
                pipelineTimes.push_back(1e3 * secondsSince(start));

                // Equal sizes: the pipeline's order is the caller's.
                start = std::chrono::steady_clock::now();
                const PointSet one = normalisedPointSet(problem.first), two = normalisedPointSet(problem.second);
                const SimilaritySearch search = searchSimilarity(one, two);
                std::vector<int> found;
                if (!search.seed.empty() && search.log10Chance <= threshold) {
                    // Every set-1 point to the set-2 point nearest its image
                    // (the polish starts from a whole matching), then the polish.
                    std::vector<int> match(static_cast<std::size_t>(one.size()), -1);
                    std::vector<char> taken(static_cast<std::size_t>(two.size()), 0);
                    for (int i = 0; i < one.size(); ++i)
                        if (search.seed[i] >= 0 && !taken[search.seed[i]]) {
                            match[i] = search.seed[i];
                            taken[search.seed[i]] = 1;
                        }
                    for (int i = 0, a = 0; i < one.size(); ++i) {
                        if (match[i] >= 0) continue;
                        while (taken[a]) ++a;
                        match[i] = a;
                        taken[a] = 1;
                    }
                    std::vector<double> confidence(match.size(), 0.0);
                    for (std::size_t i = 0; i < match.size(); ++i) confidence[i] = search.seed[i] >= 0 ? 1.0 : 0.0;
                    found = polishMatching(one, two, match, confidence, {}, PolishStart::Gated).match;
                }
                shortTimes.push_back(1e3 * secondsSince(start));
                if (found.empty()) continue;
                ++convincing;
                shortAccuracy += accuracy(found, problem.truth, problem.inliers);
                pipelineAccuracy += accuracy(whole.matching.match, problem.truth, problem.inliers);
            }
            const double n = std::max(convincing, 1);
            std::printf("%6.3f %9d %8d/%-3d %14.1f %14.1f %12.1f %12.1f\n", noise, outliers, convincing, trials,
                        100 * shortAccuracy / n, 100 * pipelineAccuracy / n, median(shortTimes),
                        median(pipelineTimes));
            std::fflush(stdout);
        }
}
