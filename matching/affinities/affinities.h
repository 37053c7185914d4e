// Third-order affinities between the candidates of two point sets, from
// the nearest triangle descriptors, and the score of a matching on them.
#pragma once

#include <cstdint>
#include <random>
#include <vector>
#include "base/parameters.h"
#include "base/point_set.h"

namespace matching {

// A third-order affinity list: count x 3 int32 candidate indices
// (column-major) and count values. Candidate i + a * n1 pairs point i of set
// 1 with point a of set 2.
struct Affinities {
    std::vector<std::int32_t> indices;
    std::vector<double> values;
    std::int32_t count() const { return static_cast<std::int32_t>(values.size()); }
};

// For each listed triangle of set 1 (clockwise, as firstSetTriangles gives
// them), its `neighbours` nearest descriptors among the clockwise ordered
// triples of set 2: every triangle of set 2 oriented as orientClockwise
// does, in its three rotations (a degenerate triangle in the one
// orientation). The counter-clockwise triples, of descriptors of the
// opposite sign, are left out. Each gives one entry with affinity
// exp(-d^2 / scale), d^2 summed over the three descriptor values in order;
// a scale of 0 stands for the mean d^2 of the entries. A triangle's entries
// are listed together, nearest first; of equally near triples (j, k, l),
// the one with the smaller (j * n2 + k) * n2 + l comes first. Needs
// n2 <= kAllTriplesMaxPoints. The searches run on `threads` threads (0: every
// usable processor), with the same result whatever their number.
Affinities buildAffinities(const PointSet& first, const PointSet& second,
                           const std::vector<std::int32_t>& triangles, int neighbours, double scale,
                           const graphmatch::InterruptHook& interrupt = {}, int threads = 1);

// As buildAffinities, against the listed set-2 triangles `triangles2`
// (3 x count int32 of distinct points), each in its three rotations, instead
// of every clockwise triple of set 2. Rotation r of triangle t, the triple
// starting at its vertex r, ranks as 3t + r among equally near ones.
Affinities buildSampledAffinities(const PointSet& first, const PointSet& second,
                                  const std::vector<std::int32_t>& triangles,
                                  const std::vector<std::int32_t>& triangles2, int neighbours, double scale,
                                  const graphmatch::InterruptHook& interrupt = {}, int threads = 1);

// The third-order score (tolbin) of a one-to-one matching.
double matchingScore(const Affinities& affinities, const std::vector<int>& match, int n1, int n2);

}  // namespace matching
