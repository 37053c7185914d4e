// What the geometric polish's acceptance looks at, on similarities with
// noise and on smooth warps: the polished matching's residual in spacings of
// set 2 and its third-order score over the search's, with the accuracy of
// the search and of the polished matching (whether accepted or not).
//
//   polish_gate [trials]      (default 40; built with `--target polish_gate`)
//
// A warp moves every set-2 point by amplitude * spacing * (sin(y k + p),
// sin(x k + q)) in set 2's own coordinates, k = 2 pi / (wavelength times set
// 2's RMS spread), after the similarity and noise.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "assignment/polish.h"
#include "experiment/synthetic.h"
#include "point_set_matching.h"

using namespace matching;

namespace {

struct Case {
    const char* name;
    int inliers, outliers;
    bool gaussian;
    double noise, warp;  // warp amplitude in spacings of set 2
    double wavelength = 1;  // of the warp, in RMS spreads of set 2
};

void warpSet(PointSet& set, double amplitude, double wavelength, std::mt19937_64& random) {
    double cx = 0, cy = 0;
    const int n = set.size();
    for (int p = 0; p < n; ++p) cx += set.xy[2 * p] / n, cy += set.xy[2 * p + 1] / n;
    double spread = 0;
    for (int p = 0; p < n; ++p)
        spread += ((set.xy[2 * p] - cx) * (set.xy[2 * p] - cx) + (set.xy[2 * p + 1] - cy) * (set.xy[2 * p + 1] - cy)) / n;
    spread = std::sqrt(spread);
    const double shift = amplitude * medianSpacing(set), k = 2 * M_PI / (wavelength * spread);
    std::uniform_real_distribution<double> phase(0, 2 * M_PI);
    const double p1 = phase(random), p2 = phase(random);
    for (int p = 0; p < n; ++p) {
        const double x = set.xy[2 * p], y = set.xy[2 * p + 1];
        set.xy[2 * p] = x + shift * std::sin(k * (y - cy) + p1);
        set.xy[2 * p + 1] = y + shift * std::sin(k * (x - cx) + p2);
    }
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * (v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const int trials = argc > 1 ? std::atoi(argv[1]) : 40;
    const int from = argc > 2 ? std::atoi(argv[2]) : 0;  // the first case run
    const Case cases[] = {
        {"gauss 20, sigma 0.12", 20, 0, true, 0.12, 0},   {"gauss 20, sigma 0.2", 20, 0, true, 0.2, 0},
        {"uniform 20, sigma 0.04", 20, 0, false, 0.04, 0}, {"10 + 100 out, 0.03", 10, 100, true, 0.03, 0},
        {"gauss 40, sigma 0.1", 40, 0, true, 0.1, 0},     {"gauss 20, warp 0.5", 20, 0, true, 0.0, 0.5},
        {"gauss 20, warp 1", 20, 0, true, 0.0, 1.0},      {"gauss 20, warp 2", 20, 0, true, 0.0, 2.0},
        {"gauss 40, warp 1", 40, 0, true, 0.0, 1.0},      {"uniform 30, warp 1", 30, 0, false, 0.01, 1.0},
        {"gauss 20, warp 2 long", 20, 0, true, 0.0, 2.0, 3.0}, {"gauss 20, warp 4 long", 20, 0, true, 0.0, 4.0, 3.0},
        {"gauss 40, warp 3 long", 40, 0, true, 0.0, 3.0, 3.0}, {"uniform 30, warp 3 long", 30, 0, false, 0.0, 3.0, 3.0},
    };
    std::printf("%-24s %28s %28s %8s %8s %8s %8s\n", "problem", "residual/spacing q10 q50 q90",
                "score ratio q10 q50 q90", "search", "polish", "applied", "accepted");
    for (const Case& c : cases) {
        if (&c - cases < from) continue;
        std::vector<double> residual, ratio;
        double searchAccuracy = 0, polishedAccuracy = 0, appliedAccuracy = 0;
        int accepted = 0;
        for (int t = 0; t < trials; ++t) {
            std::mt19937_64 random(1000 + t);
            SyntheticParameters sp;
            sp.inliers = c.inliers;
            sp.outliers = c.outliers;
            sp.noise = c.noise;
            sp.outliersInBoth = false;
            sp.gaussianPoints = c.gaussian;
            SyntheticProblem problem = makeSyntheticProblem(sp, random);
            if (c.warp > 0) warpSet(problem.second, c.warp, c.wavelength, random);
            PipelineParameters p;
            p.polish = false;
            const DescribedProblem a = describeProblem(problem.first, problem.second, p, random);
            const PointSetMatch found = matchProblem(a, Method::RandomWalk, p);
            // The polish in the pipeline's order, as matchProblem runs it.
            std::vector<int> inOrder(a.n1, -1);
            std::vector<double> confidence(a.n1, 0.0);
            for (int i = 0; i < static_cast<int>(found.matching.match.size()); ++i) {
                const int m = found.matching.match[i];
                if (m < 0) continue;
                inOrder[a.swapped ? m : i] = a.swapped ? i : m;
                confidence[a.swapped ? m : i] = found.matching.confidence[i];
            }
            const PolishedMatching polished =
                polishMatching(a.first, a.second[found.mirrored ? 1 : 0], inOrder, confidence);
            std::vector<int> callers = polished.match;
            if (a.swapped) {
                callers.assign(a.n2, -1);
                for (int i = 0; i < a.n1; ++i)
                    if (polished.match[i] >= 0) callers[polished.match[i]] = i;
            }
            const double score = scoreLike(a, found, callers);
            residual.push_back(polished.residual / polished.spacing);
            ratio.push_back(found.score > 0 ? score / found.score : 1.0);
            const bool ok = polishExplains(polished, score, found.score);
            accepted += ok;
            const double before = accuracy(found.matching.match, problem.truth, problem.inliers);
            const double after = accuracy(callers, problem.truth, problem.inliers);
            searchAccuracy += before / trials;
            polishedAccuracy += after / trials;
            appliedAccuracy += (ok ? after : before) / trials;
        }
        std::printf("%-24s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %8.1f %8.1f %8.1f %8d\n", c.name, quantile(residual, 0.1),
                    quantile(residual, 0.5), quantile(residual, 0.9), quantile(ratio, 0.1), quantile(ratio, 0.5),
                    quantile(ratio, 0.9), 100 * searchAccuracy, 100 * polishedAccuracy, 100 * appliedAccuracy,
                    accepted);
    }
}
