// Synthetic problems: the truth maps each inlier onto its transformed copy.
#include <cmath>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "experiment/synthetic.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores
using namespace matching;

namespace {

TEST(SyntheticProblem, TruthMapsInliersOntoTheirTransformedCopies) {
    std::mt19937_64 random(2);
    const SyntheticProblem p = makeSyntheticProblem({6, 3, 0.0}, random);
    EXPECT_EQ(p.first.size(), 9);
    EXPECT_EQ(p.second.size(), 9);
    std::set<int> partners;
    for (int i = 0; i < 9; ++i) {
        if (i >= 6) EXPECT_EQ(p.truth[i], -1);
        else partners.insert(p.truth[i]);
    }
    EXPECT_EQ(partners.size(), 6u);
    // A similarity keeps distance ratios: compare |01| / |02| in both sets.
    const auto dist = [](const PointSet& s, int a, int b) {
        return std::hypot(s.xy[2 * a] - s.xy[2 * b], s.xy[2 * a + 1] - s.xy[2 * b + 1]);
    };
    EXPECT_NEAR(dist(p.first, 0, 1) / dist(p.first, 0, 2),
                dist(p.second, p.truth[0], p.truth[1]) / dist(p.second, p.truth[0], p.truth[2]), 1e-12);
}

}  // namespace
