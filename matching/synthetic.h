// Synthetic matching problems with a known answer, and the share of it
// that a matching gets right.
#pragma once

#include <random>
#include <vector>
#include "point_set.h"

namespace matching {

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

// The fraction of inliers matched to their true partner.
double accuracy(const std::vector<int>& match, const std::vector<int>& truth, int inliers);

}  // namespace matching
