// Matching two 2-D point sets with the toolbox's cores: triangle descriptors,
// third-order affinities between nearest descriptors, a matcher, and an
// optimal one-to-one discretisation of its result.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace matching {

// Points in a 2 x n column-major array: point p is (xy[2p], xy[2p + 1]).
struct PointSet {
    std::vector<double> xy;
    int size() const { return static_cast<int>(xy.size() / 2); }
};

struct SyntheticParameters {
    int inliers = 20;
    int outliers = 0;      // added to both sets
    double noise = 0.0;    // standard deviation of the Gaussian noise on set 2
};

// Set 1: inliers then outliers, uniform in the unit square. Set 2: set 1's
// inliers under a random rotation and scale plus noise, its own outliers,
// all shuffled. truth[i] is the set-2 index of set-1 point i (-1 for outliers).
struct SyntheticProblem {
    PointSet first, second;
    std::vector<int> truth;
    int inliers = 0;
};

SyntheticProblem makeSyntheticProblem(const SyntheticParameters& parameters, std::mt19937_64& random);

struct PipelineParameters {
    int trianglesPerPoint = 30;  // sampled triangles that contain each point of set 1
    int neighbours = 15;         // nearest set-2 descriptors taken per triangle
    double affinityScale = 0.0;  // exp(-d^2 / scale); 0 uses the mean d^2 found
    int walkIterations = 100;
    double walkAlpha = 0.2;
    int powerMode = 2;
    int powerWeighted = 1;
};

// A third-order affinity list: count x 3 int32 candidate indices
// (column-major) and count values. Candidate i + a * n1 pairs point i of set
// 1 with point a of set 2.
struct Affinities {
    std::vector<std::int32_t> indices;
    std::vector<double> values;
    std::int32_t count() const { return static_cast<std::int32_t>(values.size()); }
};

// `perPoint` triangles for each point, made of that point and two other
// distinct random ones: a 3 x (points * perPoint) int32 array. Needs points >= 3.
std::vector<std::int32_t> sampleTriangles(int points, int perPoint, std::mt19937_64& random);

// For each listed triangle of set 1, its `neighbours` nearest descriptors
// among the ordered triples of distinct points of set 2 (a kd-tree search),
// each giving one entry with affinity exp(-d^2 / scale).
Affinities buildAffinities(const PointSet& first, const PointSet& second,
                           const std::vector<std::int32_t>& triangles, int neighbours, double scale);

// The largest second set the pipeline takes: the descriptors of all its
// ordered triples and their search tree take about 48 n^3 bytes (750 MB here).
constexpr int kMaxSecondSetPoints = 250;

enum class Method { RandomWalk, PowerIteration };
const char* methodName(Method method);

struct Matching {
    std::vector<int> match;          // set-2 index for each point of set 1, or -1
    std::vector<double> confidence;  // the matcher's share of the point's row on its match
    double seconds = 0.0;            // matcher plus discretisation
};

Matching matchPoints(Method method, const Affinities& affinities, int n1, int n2,
                     const PipelineParameters& parameters);

// The fraction of inliers matched to their true partner.
double accuracy(const std::vector<int>& match, const std::vector<int>& truth, int inliers);

// The third-order score (tolbin) of a one-to-one matching.
double matchingScore(const Affinities& affinities, const std::vector<int>& match, int n1, int n2);

}  // namespace matching
