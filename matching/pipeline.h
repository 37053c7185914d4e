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
    int outliers = 0;             // added to both sets, or to set 2 only
    double noise = 0.0;           // standard deviation of the Gaussian noise on set 2
    bool outliersInBoth = true;   // false: set 1 holds the inliers alone
    bool gaussianPoints = false;  // points N(0, 1) in each coordinate instead of uniform in the unit square
    bool rotate = true;           // a random rotation of set 2
    double scaleMin = 0.5, scaleMax = 1.5;  // the range of its random uniform scale
};

// Set 1: inliers then its outliers. Set 2: set 1's inliers under the random
// similarity plus noise, and its own outliers drawn from the same
// distribution and moved by the same similarity, all shuffled. truth[i] is
// the set-2 index of set-1 point i (-1 for outliers).
struct SyntheticProblem {
    PointSet first, second;
    std::vector<int> truth;
    int inliers = 0;
};

SyntheticProblem makeSyntheticProblem(const SyntheticParameters& parameters, std::mt19937_64& random);

// The largest set 2 whose every triangle buildAffinities describes: about
// 12 n^3 bytes with the search tree and the entries (180 MB at 250 points,
// 300 neighbours of 7,500 set-1 triangles). Above the
// pipeline's allTriplesMaxPoints (this by default) it samples set-2 triangles
// instead, in a fixed budget of memory.
constexpr int kAllTriplesMaxPoints = 250;

// 0 for trianglesPerPoint, neighbours or affinityScale lets the pipeline
// choose the value from the problem (see chooseSettings).
struct PipelineParameters {
    int trianglesPerPoint = 0;   // random triangles that contain each point of set 1
    int neighbours = 0;          // nearest set-2 descriptors taken per triangle
    double affinityScale = 0.0;  // exp(-d^2 / scale)
    int walkIterations = 100;
    double walkAlpha = 0.5;
    int powerMode = 2;
    int powerWeighted = 1;
    // sunmere adds its start to the accumulator in every iteration: a small
    // uniform start keeps that constant prior from outweighing the affinities.
    double powerStart = 0.1;
    bool allowMirror = false;    // also try set 2 mirrored, keep the better score
    // After the matcher, a local search on the third-order score (moves to
    // free points and swaps) from its discretised result, and matchings
    // grown from the first seedsPerTriangle entries of each set-1 triangle
    // in about growthWork operations; the highest score is kept. The matcher
    // alone misses the true matching on many problems where it scores highest
    // (10 inliers against 200 outliers: walk 78%, with both 96%).
    bool refine = true;
    int seedsPerTriangle = 30;
    double growthWork = 2.6e8;
    // Above this size of set 2 its triangles are sampled, in a budget of
    // this many descriptors (with their lists and search tree, about 30
    // bytes each).
    int allTriplesMaxPoints = kAllTriplesMaxPoints;
    double sampledDescriptors = 25e6;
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
// n2 <= kAllTriplesMaxPoints.
Affinities buildAffinities(const PointSet& first, const PointSet& second,
                           const std::vector<std::int32_t>& triangles, int neighbours, double scale);

// As buildAffinities, against the listed set-2 triangles `triangles2`
// (3 x count int32 of distinct points), each in its three rotations, instead
// of every clockwise triple of set 2. Rotation r of triangle t, the triple
// starting at its vertex r, ranks as 3t + r among equally near ones.
Affinities buildSampledAffinities(const PointSet& first, const PointSet& second,
                                  const std::vector<std::int32_t>& triangles,
                                  const std::vector<std::int32_t>& triangles2, int neighbours, double scale);

enum class Method { RandomWalk, PowerIteration };
const char* methodName(Method method);

struct Matching {
    std::vector<int> match;          // set-2 index for each point of set 1, or -1
    // The matcher's value on the match against the best alternative in its
    // row and column: 1 - alternative / value, in [0, 1]; 0 for a tie.
    std::vector<double> confidence;
    double seconds = 0.0;            // matcher plus discretisation
};

// The confidence of each match: see Matching. gain is n1 x n2, row-major.
std::vector<double> matchConfidence(const std::vector<double>& gain, int n1, int n2, const std::vector<int>& match);

Matching matchPoints(Method method, const Affinities& affinities, int n1, int n2,
                     const PipelineParameters& parameters);

// The fraction of inliers matched to their true partner.
double accuracy(const std::vector<int>& match, const std::vector<int>& truth, int inliers);

// The third-order score (tolbin) of a one-to-one matching.
double matchingScore(const Affinities& affinities, const std::vector<int>& match, int n1, int n2);

}  // namespace matching
