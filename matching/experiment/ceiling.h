// The best accuracy any matcher can expect on a synthetic problem: that of
// the optimal assignment under the true transformation. Noise alone makes a
// wrong partner the likelier one for some points, so no method gets all of
// them; this measures how many.
#pragma once

#include <vector>

#include "experiment/synthetic.h"

namespace matching {

// Above this many set-1 x set-2 pairs, a complete assignment is taken over
// each set-1 point's kCeilingNeighbours nearest set-2 points instead of over
// all of them (an approximation that misses only where a point's optimal
// partner is not among those).
constexpr double kDenseCeilingPairs = 250000.0;
constexpr int kCeilingNeighbours = 16;

// The squared distance beyond which set-1 point i is better left unmatched
// than paired: +infinity when every set-1 point must be matched (outliers in
// set 2 only, or none at all), 0 at noise 0 (only an exact image is paired).
double unmatchedSquaredDistance(const SyntheticProblem& problem, const SyntheticParameters& parameters, int i);

// The assignment of least cost: the sum of squared distances between each
// matched set-1 point's true image and its partner, plus
// unmatchedSquaredDistance for each unmatched set-1 point. Set-1 point i's
// set-2 partner, or -1.
std::vector<int> ceilingAssignment(const SyntheticProblem& problem, const SyntheticParameters& parameters);

// The share of inliers that ceilingAssignment matches to their true partner
// (set-1 outliers count for nothing); 1 at noise 0.
double accuracyCeiling(const SyntheticProblem& problem, const SyntheticParameters& parameters);

}  // namespace matching
