// How likely chance alone explains pairs: for deciding whether a fitted
// similarity found something, the number of pairs it takes close to their
// partners is compared with what a similarity placing the points at random
// would take as close.
#pragma once

#include "base/point_set.h"
#include "geometry/point_index.h"

namespace matching {

// The probability that a point placed at random lands within `radius` of
// some point of a set whose median nearest-neighbour distance is `spacing`,
// for points spread as a Poisson process: 1 - 2^(-(radius / spacing)^2)
// (half of the set's points have a neighbour within `spacing`).
double chanceWithin(double radius, double spacing);

// log10 of the probability that at least k of m independent trials succeed,
// each with probability p (the binomial upper tail); 0 for k <= 0.
double log10AtLeast(int k, int m, double p);

// log10 of the probability that chance placements of set 1 would take as
// many of its points near set-2 points as t does: up to `sample` points of
// set 1 (every n1 / sample-th) are placed by t, each set-2 point is counted
// once, at the image nearest to it (a similarity that shrinks set 1 piles
// many images near a few points, which independent placements would not),
// and the count within a quarter, half and one `spacing` is compared with
// points dropped at random where the images fell: each hits with the
// chance that set 2's density around it gives (its kDensityPoints nearest
// points), so that images in a dense cluster are likelier hits and images
// beyond set 2 (a partial overlap) none. The radius where the count is
// least likely decides (times three, for the three radii). 0 when it is no
// less likely than chance.
constexpr int kDensityPoints = 8;
double log10ChanceOfPlacement(const PointSet& first, const PointSet& second, const PointIndex& secondIndex,
                              const Similarity& t, double spacing, int sample);

}  // namespace matching
