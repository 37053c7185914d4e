// Triangle descriptors: the signed sines of a triangle's three angles, which
// do not change under translation, rotation and uniform scaling and change
// sign under mirroring.
#pragma once

#include <cstdint>

namespace graphmatch {

// The largest second set describeTriples takes: the count of its ordered
// triples, nPoints2^3, the column count of ostrane's second output, fits a
// 32-bit signed integer.
constexpr std::int32_t kMaxDescribedPoints = 1290;

// Written for a triple whose indices are not pairwise distinct; no real
// descriptor takes this value.
constexpr double kRepeatedIndexSentinel = -10.0;

// points: 2 x n doubles, point p at elements 2p (x) and 2p + 1 (y).
// out[0], out[1], out[2] receive the sines at vertices b, c and a: negative
// when a -> b -> c runs counter-clockwise, positive when clockwise.
void tripleDescriptor(const double* points, std::int32_t a, std::int32_t b, std::int32_t c,
                      double* out);

// The two parts of tripleDescriptor, for callers that share edges between
// many triples: the unit vector from point `from` to point `to` ((0, 0) for
// an edge of zero or NaN length) into unit[0], unit[1]; and the descriptor
// of a triple of distinct points from the unit vectors of its edges a -> b,
// b -> c and c -> a, the same bits as tripleDescriptor(points, a, b, c).
void unitEdgeVector(const double* points, std::int32_t from, std::int32_t to, double* unit);
void descriptorFromEdges(const double* ab, const double* bc, const double* ca, double* out);

// out1 (3 x nT): the descriptors of the listed triangles (3 x nT int32, each
// index in 0 .. nPoints1-1) in points1. out2 (3 x nPoints2^3): the descriptor
// of every ordered triple (j, k, l) of points2 in column (j*n + k)*n + l.
void describeTriples(const double* points1, std::int32_t nPoints1, const double* points2,
                     std::int32_t nPoints2, const std::int32_t* triangles, std::int32_t nT,
                     double* out1, double* out2);

}  // namespace graphmatch
