// Maps of the plane richer than a similarity, fitted to matched pairs of
// points: an affine map, a homography, and a smooth warp (a thin-plate
// spline), each by least squares and trimmed of the pairs it explains worst
// as fitSimilarityTrimmed is.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/parameters.h"
#include "base/point_set.h"
#include "geometry/point_index.h"

namespace matching {

struct PlaneMap {
    TransformModel kind = TransformModel::Similarity;
    // Row-major 3 x 3 matrix acting on (x, y, 1): the whole map of a
    // similarity, an affine map or a homography, and the affine part of a
    // warp.
    double h[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A warp's thin-plate terms: per centre (x, y) its weights (wx, wy) on
    // U(r) = r^2 log r of the distance to it.
    std::vector<double> centres, weights;
    // Degrees of freedom of the fit: 4, 6, 8, or a warp's effective number
    // (twice the trace of its smoother: one per coordinate it follows).
    double freedom = 4.0;

    void apply(double x, double y, double& outX, double& outY) const;
};

PlaneMap planeMapOf(const Similarity& t);

// The squared distance from the image of from's point i to to's point a.
double squaredResidual(const PlaneMap& t, const PointSet& from, std::int32_t i, const PointSet& to, std::int32_t a);

// The least-squares map of `kind` taking from[i] to to[i] over the listed
// pairs: the affine map on the coordinates; the homography by the direct
// linear transformation on coordinates centred and scaled to an RMS distance
// of sqrt 2; the warp a thin-plate spline regularised by the weight that
// minimises generalised cross-validation, over at most kWarpCentres of the
// pairs as centres. A similarity fit where the pairs are too few for the
// kind (affine 3, homography 4, warp 6), or lie on a line.
PlaneMap fitPlaneMap(TransformModel kind, const PointSet& from, const PointSet& to,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs);

// fitPlaneMap refitted three times on the pairs whose error is at most 2.5
// times the median error (fitSimilarityTrimmed's rule).
PlaneMap fitPlaneMapTrimmed(TransformModel kind, const PointSet& from, const PointSet& to,
                            const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs);

constexpr int kWarpCentres = 100;

}  // namespace matching
