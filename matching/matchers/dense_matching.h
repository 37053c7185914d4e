// The matchers over every candidate of a small problem, and the optimal
// one-to-one discretisation of their result.
#pragma once

#include <vector>
#include "affinities/affinities.h"
#include "base/parameters.h"

namespace matching {

struct Matching {
    std::vector<int> match;          // set-2 index for each point of set 1, or -1
    // The matcher's value on the match against the best alternative in its
    // row and column: 1 - alternative / value, in [0, 1]; 0 for a tie.
    std::vector<double> confidence;
    // The time it took: the matcher and the discretisation here; the whole
    // pipeline, description included, in matchProblem's result.
    double seconds = 0.0;
};

// The confidence of each match: see Matching. gain is n1 x n2, row-major.
std::vector<double> matchConfidence(const std::vector<double>& gain, int n1, int n2, const std::vector<int>& match);

// The matcher over every candidate of an n1 x n2 assignment (the dense
// cores, as the MEX functions run them), then the optimal one-to-one
// assignment of its values, with their confidence.
Matching matchAffinities(Method method, const Affinities& affinities, int n1, int n2,
                         const PipelineParameters& parameters);

}  // namespace matching
