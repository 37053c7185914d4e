// A synthetic problem as the large path's matchers see it: few candidates
// per point and third-order entries among them.
#pragma once

#include <random>

#include "affinities/affinities.h"
#include "affinities/candidates.h"
#include "experiment/synthetic.h"

namespace matching {

struct CandidateProblem {
    CandidateSet candidates;
    Affinities affinities;  // entries over the candidates' indices
};

// Each set-1 point paired with the `perPoint` set-2 points nearest its image
// under the similarity of the true pairs; for each set-1 point, `triangles`
// triangles with two of its eight nearest neighbours, each giving entries
// for the `perTriangle` triples of candidates whose descriptors are nearest
// its own, of affinity exp(-d^2 / mean d^2).
CandidateProblem candidateProblem(const SyntheticProblem& problem, int perPoint, int triangles, int perTriangle,
                                  std::mt19937_64& random);

}  // namespace matching
