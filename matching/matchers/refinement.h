// Improving a one-to-one matching on the third-order score itself: the
// matchers maximise a relaxation of it, and their discretised result is
// often a few reassignments short of a higher-scoring matching.
#pragma once

#include <vector>

#include "affinities/affinities.h"
#include "interrupt.h"

namespace matching {

namespace detail {
class ActiveScore;
}

// The three steps below each keep the score of a set of pairs up to date
// from tables of the affinities; `shared`, when given, holds those tables
// built once for `affinities` over n1 x n2 candidates (its state is not
// used).

// Local search from `match` (set-2 index per set-1 point, or -1): moves a
// point to a free set-2 point, or swaps the partners of two points, while
// that raises the score; returns the matching where no such move does.
std::vector<int> refineMatching(const Affinities& affinities, int n1, int n2, std::vector<int> match,
                                const graphmatch::InterruptHook& interrupt = {},
                                const detail::ActiveScore* shared = nullptr);

// Matchings grown from single entries: each fixes its three pairs, then the
// pair with the most support from those chosen is added while any has
// support, and the result is refined by moves. The seeds are the first `perTriangle`
// entries of each set-1 triangle, largest values first, as many as about
// `work` operations allow, each grown from every candidate off, on
// `threads` threads (0: every usable processor) with the same result
// whatever their number. Returns the highest-scoring matching, the first
// seed's of equal scores (all -1 without entries); points that nothing
// supports stay at -1.
std::vector<int> bestGrownMatching(const Affinities& affinities, int n1, int n2, int perTriangle, double work,
                                   const graphmatch::InterruptHook& interrupt = {}, int threads = 1,
                                   const detail::ActiveScore* shared = nullptr);

// The support of each candidate given a matching: the summed values of the
// entries whose two other pairs are in the matching. n1 x n2, row-major.
std::vector<double> matchingSupport(const Affinities& affinities, int n1, int n2, const std::vector<int>& match,
                                    const graphmatch::InterruptHook& interrupt = {},
                                    const detail::ActiveScore* shared = nullptr);

}  // namespace matching
