// After the similarity polish: richer maps of the plane fitted to the
// matching (an affine map, a homography, a thin-plate warp), each followed by
// the polish's optimal reassignment under it, refitted and reassigned while
// that explains more pairs. A richer model replaces the similarity where the
// caller names it, or (Auto) where it explains more pairs than the
// similarity by more than half its extra degrees of freedom: a pair
// explained is two coordinates, a parameter can absorb at most one.
// On sets that differ by a similarity and noise no richer model explains
// more, and the matching stays the polish's bit for bit.
#pragma once

#include <vector>

#include "base/parameters.h"
#include "base/point_set.h"
#include "geometry/plane_map.h"

namespace matching {

struct ModelMatching {
    TransformModel model = TransformModel::Similarity;  // the model kept
    PlaneMap map;                                       // its fit (pipeline order, normalised)
    std::vector<int> match;          // per set-1 point its set-2 point or -1: set when a richer model is kept
    std::vector<double> confidence;  // as PolishedMatching's, under the map
    // Pairs of the optimal assignment within half a spacing of their
    // partner under the similarity, and under the model kept.
    int similarityExplained = 0, explained = 0;
};

// The richer model for a matching between two sets in the pipeline's order
// (n1 <= n2), as `asked` names it (Similarity: none is tried). Its match is
// empty where the similarity stays.
ModelMatching fitTransformModel(const PointSet& first, const PointSet& second, const std::vector<int>& match,
                                const std::vector<double>& confidence, TransformModel asked,
                                const graphmatch::InterruptHook& interrupt = {});

// The share of a point spacing within which a pair counts as explained
// (the polish's close radius).
constexpr double kExplainedSpacings = 0.5;

// The images of set 1's points under a map.
PointSet imagesUnder(const PlaneMap& map, const PointSet& first);

}  // namespace matching
