// Similarity hypotheses from anywhere in the sets: each point with three of
// its nearest makes a code that a similarity leaves unchanged, set 2's codes
// are indexed once, and each code of set 1 that finds a close one of set 2
// proposes the similarity of their four pairs. A proposal is verified on the
// points around it, refitted to the pairs it explains, then verified on a
// spread sample of set 1, and the search stops at the first that explains
// far more than chance. Where the sets overlap in part, or each holds many
// points without a partner, the centres of the two sets are different places
// of the scene and a seed at the centres finds nothing; these codes are
// found wherever the sets share points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/point_set.h"
#include "geometry/point_index.h"
#include "interrupt.h"

namespace matching {

struct SimilaritySearch {
    // Per set-1 point its set-2 partner, for the points around the origin of
    // the best verified similarity that it takes close to a set-2 point; -1
    // elsewhere. Empty when no similarity explained more than chance.
    std::vector<int> seed;
    Similarity similarity;
    double log10Chance = 0.0;   // log10ChanceOfPlacement of the best similarity
    // The work done: codes of set 1 looked up, similarities verified, and
    // nearest-point queries made to verify them.
    std::size_t codesSearched = 0, hypotheses = 0, queries = 0;
};

// Codes of set 1 looked up at most, and set-2 codes tried per code.
constexpr std::size_t kMostSearchedCodes = 6000;
constexpr int kCodeMatches = 12;
// log10 of the chance probability at or below which a similarity ends the
// search, and at or below which the best one found is kept.
constexpr double kConvincingChance = -20.0;
constexpr double kFoundChance = -6.0;

// The search on two sets in the pipeline's order (already normalised). Sets
// that lie along a line find nothing: every similarity along the line takes
// points of one near points of the other there, which the chance model of
// points spread over an area takes for a match.
SimilaritySearch searchSimilarity(const PointSet& first, const PointSet& second,
                                  const graphmatch::InterruptHook& interrupt = {});

}  // namespace matching
