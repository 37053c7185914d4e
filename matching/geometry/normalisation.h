// Coordinates brought to a common scale before they are described.
#pragma once

#include <vector>

#include "base/point_set.h"

namespace matching {

// A point is far when it lies more than kFarFactor times the median distance
// (of the points from the set's coordinate-wise median) from that median.
// No point of an ordinary set comes near: among 200,000 Gaussian points the
// farthest lies about 4 median distances out.
constexpr double kFarFactor = 1000.0;

// Far points are kept at their distance from the centre up to this many
// spreads, and brought in logarithmically beyond it, so that every square
// and sum of the pipeline stays finite and no centroid of a few far points
// swamps the others' digits.
constexpr double kFarthestLinear = 1e8;

// The far points of a set, in its order (none when the median distance and
// every other distance is 0).
std::vector<int> farPoints(const PointSet& points);

// How normalisedPointSet moved and scaled a set: a point p that is not far
// became (ldexp(p, -exponent) - centre) / spread.
struct Normalisation {
    int exponent = 0;
    double centreX = 0.0, centreY = 0.0;
    double spread = 1.0;     // 1 when the points coincide (the set is only centred)
    std::vector<int> far;    // the far points, which were left out of centre and spread
};

// The set moved so that its centroid is the origin and scaled so that the
// root mean square distance of its points from the origin is 1. Triangle
// descriptors do not change (up to rounding), and any finite input scale
// works: the coordinates are first scaled by a power of two, which is exact,
// so that neither the squares nor the mean overflow or underflow. A set whose
// points all coincide is only centred.
//
// A set with far points (farPoints) is centred and scaled on its other
// points alone, so that one point at 1e20 does not squeeze the rest into a
// few rounding errors; the far points keep their direction from the centre
// and, up to kFarthestLinear spreads, their distance. The other points are
// normalised exactly as the set without the far ones would be (when that set
// has no far points of its own).
PointSet normalisedPointSet(const PointSet& points, Normalisation* how = nullptr);

}  // namespace matching
