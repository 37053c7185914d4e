// The sparse random walk's balancing tolerance: how many row-then-column
// passes a looser tolerance than dravel's saves, and whether the discretised
// matching changes, on problems over few candidates per point and on small
// problems over every pair; with the time of each sparse step.
//
//   sparse_walk_tolerance [points ...]      (default: 2000 20000 100000)
//
// A problem of n points: set 1 holds 0.8 n inliers and 0.2 n outliers, set 2
// the inliers moved by a random similarity plus noise and its own outliers.
// Each set-1 point's candidates are the five set-2 points nearest its image
// under the similarity of the true pairs; each set-1 point has ten triangles
// with two of its eight nearest neighbours, each giving entries for the three
// candidate triples whose descriptors are nearest its own, of affinity
// exp(-d^2 / mean d^2).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "assignment/sparse_assignment.h"
#include "experiment/candidate_problem.h"
#include "matchers/sparse_matchers.h"
#include "matchers/sparse_refinement.h"
#include "point_set_matching.h"
#include "random_walk.h"

using namespace graphmatch;  // the cores

using namespace matching;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Problem {
    SyntheticProblem points;
    CandidateSet candidates;
    Affinities affinities;
};

Problem makeProblem(int n, std::mt19937_64& random) {
    SyntheticParameters sp;
    sp.inliers = n - n / 5;
    sp.outliers = n / 5;
    sp.noise = 0.1 / std::sqrt(static_cast<double>(n));  // a tenth of the typical spacing, before scaling
    Problem p{makeSyntheticProblem(sp, random), {}, {}};
    CandidateProblem c = candidateProblem(p.points, 5, 10, 3, random);
    p.candidates = std::move(c.candidates);
    p.affinities = std::move(c.affinities);
    return p;
}

std::vector<double> gainOf(const std::vector<double>& values) {
    std::vector<double> gain(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) gain[k] = std::isfinite(values[k]) ? std::fabs(values[k]) : 0.0;
    return gain;
}

int differences(const std::vector<int>& x, const std::vector<int>& y) {
    int d = 0;
    for (std::size_t i = 0; i < x.size(); ++i) d += x[i] != y[i];
    return d;
}

// The walk at both tolerances, discretised; one table row.
void compareTolerances(const char* label, const CandidateSet& s, const Affinities& a, const std::vector<int>& truth,
                       int inliers) {
    const double loose = std::pow(0.1, 8);
    SparseWalkCounts tight{}, relaxed{};
    auto start = std::chrono::steady_clock::now();
    const std::vector<double> x = sparseRandomWalk(s, a, 100, 0.5, kInnerTolerance, &tight);
    const double tightSeconds = secondsSince(start);
    start = std::chrono::steady_clock::now();
    const std::vector<double> y = sparseRandomWalk(s, a, 100, 0.5, loose, &relaxed);
    const double looseSeconds = secondsSince(start);
    const std::vector<int> mx = sparseMaximumGainAssignment(s, gainOf(x));
    const std::vector<int> my = sparseMaximumGainAssignment(s, gainOf(y));
    std::printf("%-28s %9zu %9d %6d %6d %10lld %10lld %8.2f %8.2f %7d %7.4f %7.4f\n", label, s.count(), a.count(),
                tight.iterations, relaxed.iterations, tight.balancingPasses, relaxed.balancingPasses, tightSeconds,
                looseSeconds, differences(mx, my), accuracy(mx, truth, inliers), accuracy(my, truth, inliers));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int k = 1; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
    if (sizes.empty()) sizes = {2000, 20000, 100000};

    std::printf("Balancing to 0.1^12 (dravel) against 0.1^8; 100 iterations, alpha 0.5.\n");
    std::printf("%-28s %9s %9s %6s %6s %10s %10s %8s %8s %7s %7s %7s\n", "problem", "cands", "entries", "it12",
                "it8", "passes12", "passes8", "s12", "s8", "differ", "acc12", "acc8");
    // Small problems over every pair, with the pipeline's affinities.
    for (int seed = 1; seed <= 3; ++seed) {
        std::mt19937_64 random(seed);
        SyntheticParameters sp;
        sp.inliers = 15;
        sp.outliers = 15;
        sp.outliersInBoth = false;
        sp.noise = 0.01;
        const SyntheticProblem problem = makeSyntheticProblem(sp, random);
        const DescribedProblem pa = describeProblem(problem.first, problem.second, {}, random);
        const std::string label = "all pairs 15+15, seed " + std::to_string(seed);
        compareTolerances(label.c_str(), CandidateSet::full(pa.n1, pa.n2), pa.orientation[0], problem.truth, 15);
    }
    std::vector<Problem> problems;
    for (int n : sizes) {
        std::mt19937_64 random(static_cast<std::uint64_t>(n));
        problems.push_back(makeProblem(n, random));
        const Problem& p = problems.back();
        const std::string label = std::to_string(n) + " points, 5 per point";
        compareTolerances(label.c_str(), p.candidates, p.affinities, p.points.truth, p.points.inliers);
    }

    std::printf("\nThe other sparse steps (seconds; accuracy on the inliers).\n");
    std::printf("%-28s %8s %8s %8s %8s %8s %8s\n", "problem", "power", "assign", "acc", "refine", "acc", "score");
    for (const Problem& p : problems) {
        auto start = std::chrono::steady_clock::now();
        const std::vector<double> x = sparsePowerIteration(p.candidates, p.affinities, 0.1, 1, 2, nullptr);
        const double powerSeconds = secondsSince(start);
        start = std::chrono::steady_clock::now();
        const std::vector<int> match = sparseMaximumGainAssignment(p.candidates, gainOf(x));
        const double assignSeconds = secondsSince(start);
        start = std::chrono::steady_clock::now();
        const std::vector<int> refined = refineSparseMatching(p.candidates, p.affinities, match);
        const double refineSeconds = secondsSince(start);
        const std::string label = std::to_string(p.candidates.n1) + " points";
        std::printf("%-28s %8.2f %8.3f %8.4f %8.2f %8.4f %8.0f\n", label.c_str(), powerSeconds, assignSeconds,
                    accuracy(match, p.points.truth, p.points.inliers), refineSeconds,
                    accuracy(refined, p.points.truth, p.points.inliers),
                    sparseMatchingScore(p.candidates, p.affinities, refined));
    }
    return 0;
}
