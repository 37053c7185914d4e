// Coordinates brought to a common scale before they are described.
#pragma once

#include "point_set.h"

namespace matching {

// The set moved so that its centroid is the origin and scaled so that the
// root mean square distance of its points from the origin is 1. Triangle
// descriptors do not change (up to rounding), and any finite input scale
// works: the coordinates are first scaled by a power of two, which is exact,
// so that neither the squares nor the mean overflow or underflow. A set whose
// points all coincide is only centred.
PointSet normalisedPointSet(const PointSet& points);

}  // namespace matching
