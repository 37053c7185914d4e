// Improving a one-to-one matching on the third-order score itself: the
// matchers maximise a relaxation of it, and their discretised result is
// often a few reassignments short of a higher-scoring matching.
#pragma once

#include <vector>

#include "pipeline.h"

namespace matching {

// Local search from `match` (set-2 index per set-1 point, or -1): moves a
// point to a free set-2 point, or swaps the partners of two points, while
// that raises the score; returns the matching where no such move does.
std::vector<int> refineMatching(const Affinities& affinities, int n1, int n2, std::vector<int> match);

// The support of each candidate given a matching: the summed values of the
// entries whose two other pairs are in the matching. n1 x n2, row-major.
std::vector<double> matchingSupport(const Affinities& affinities, int n1, int n2, const std::vector<int>& match);

}  // namespace matching
