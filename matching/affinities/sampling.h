// Which triangles of the two point sets are described: the choice of
// triangles and of the search settings from the sizes of the two sets.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "base/parameters.h"
#include "base/point_set.h"

namespace matching {

// Every unordered triple of distinct points, each once: a 3 x n(n-1)(n-2)/6
// int32 array.
std::vector<std::int32_t> allTriangles(int points);

// `perPoint` triangles for each point, made of that point and two other
// distinct random ones: a 3 x (points * perPoint) int32 array. Needs points >= 3.
std::vector<std::int32_t> sampleTriangles(int points, int perPoint, std::mt19937_64& random);

// Reorders each triangle (a, b, c) to (a, c, b) when it runs counter-clockwise,
// so that every listed triangle runs clockwise (or is degenerate).
void orientClockwise(const PointSet& points, std::vector<std::int32_t>& triangles);

// Each point with every pair of its `nearest` nearest points and with
// `randomPairs` pairs of random other points; every triangle once, oriented
// clockwise. Needs at least three points.
std::vector<std::int32_t> localTriangles(const PointSet& points, int nearest, int randomPairs, std::mt19937_64& random,
                                         const graphmatch::InterruptHook& interrupt = {});

// The settings of one problem, with every automatic value resolved.
struct Settings {
    bool sampled = false;   // set-2 triangles sampled, not every ordered triple
    bool allFirst = false;      // every triangle of set 1 listed once
    int trianglesPerPoint = 0;  // random triangles per point of set 1
    int nearestFirst = 0;       // set 1: pairs among this many nearest points (sampled path)
    int nearestSecond = 0;      // set 2: pairs among this many nearest points (sampled path)
    int randomPairsSecond = 0;  // set 2: random pairs per point (sampled path)
    int neighbours = 0;         // nearest descriptors per triangle
    double scale = 0.0;         // 0: from the distances found
};

// The rule for the values left at 0 in `parameters`; see doc/accuracy.md.
Settings chooseSettings(int n1, int n2, const PipelineParameters& parameters);

// The points of set 2 in the seed of a problem of n1 <= n2 points with
// `firstPoints` of set 1 in the seed: correspondingly many, more where set 2
// is denser, at most kAllTriplesMaxPoints.
int seedSecondSize(int n1, int n2, int firstPoints = 30);

// The set-1 triangles of those settings.
std::vector<std::int32_t> firstSetTriangles(const PointSet& first, const Settings& settings, std::mt19937_64& random);

}  // namespace matching
