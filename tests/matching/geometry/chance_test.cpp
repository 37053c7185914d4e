// How likely chance explains pairs: the binomial tail and the chance that
// random placements of set 1 land near set-2 points as a similarity does.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/chance.h"
#include "geometry/point_index.h"

using namespace matching;

namespace {

// The tail summed term by term, for sizes where that is exact enough.
double directTail(int k, int m, double p) {
    double sum = 0.0;
    for (int j = k; j <= m; ++j) sum += std::exp(std::lgamma(m + 1.0) - std::lgamma(j + 1.0) -
                                                 std::lgamma(m - j + 1.0)) * std::pow(p, j) * std::pow(1 - p, m - j);
    return sum;
}

TEST(Chance, BinomialTail) {
    struct Case {
        int k, m;
        double p;
    };
    const Case cases[] = {{1, 1, 0.5}, {3, 10, 0.2}, {10, 10, 0.3}, {7, 40, 0.16}, {30, 30, 0.04},
                          {0, 5, 0.5}, {150, 300, 0.5}, {20, 1000, 0.001}};
    for (const Case& c : cases) {
        const double expected = c.k <= 0 ? 0.0 : std::log10(directTail(c.k, c.m, c.p));
        EXPECT_NEAR(log10AtLeast(c.k, c.m, c.p), expected, 1e-9 * std::max(1.0, std::fabs(expected)))
            << c.k << " of " << c.m << " at " << c.p;
    }
    // Beyond what a double holds, still a finite logarithm.
    EXPECT_NEAR(log10AtLeast(2000, 2000, 0.01), -4000.0, 1e-9);
    EXPECT_EQ(log10AtLeast(5, 4, 0.5), -HUGE_VAL);
    EXPECT_EQ(log10AtLeast(3, 10, 0.0), -HUGE_VAL);
    EXPECT_EQ(log10AtLeast(3, 10, 1.0), 0.0);
}

TEST(Chance, WithinTheMedianSpacingHalfTheTime) {
    EXPECT_DOUBLE_EQ(chanceWithin(1.0, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(chanceWithin(0.0, 1.0), 0.0);
    EXPECT_NEAR(chanceWithin(0.5, 2.0), 1.0 - std::pow(2.0, -1.0 / 16), 1e-15);
    EXPECT_EQ(chanceWithin(1.0, 0.0), 1.0);
}

// The true similarity of a noisy copy places set 1 far better than chance;
// a wrong one (a quarter turn), one that shrinks set 1 onto a few set-2
// points, and the right one on an unrelated set 2 do not.
TEST(Chance, ATrueSimilarityPlacesSetOneBeyondChance) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.002);
    const int n = 2000;
    PointSet first, second, unrelated;
    const Similarity truth{0.6, 0.8, 0.3, -0.2};
    for (int p = 0; p < n; ++p) {
        const double x = unit(random), y = unit(random);
        first.xy.insert(first.xy.end(), {x, y});
        double u, v;
        truth.apply(x, y, u, v);
        second.xy.insert(second.xy.end(), {u + noise(random), v + noise(random)});
        unrelated.xy.insert(unrelated.xy.end(), {unit(random), unit(random)});
    }
    const double spacing = 0.5 / std::sqrt(static_cast<double>(n));  // about set 2's (scale 1)
    const PointIndex index(second), otherIndex(unrelated);
    EXPECT_LT(log10ChanceOfPlacement(first, second, index, truth, spacing, 1000), -100.0);
    const Similarity turned{-0.8, 0.6, 0.3, -0.2};
    EXPECT_GT(log10ChanceOfPlacement(first, second, index, turned, spacing, 1000), -3.0);
    const Similarity shrunk{0.001, 0.0, 0.5, 0.5};
    EXPECT_GT(log10ChanceOfPlacement(first, second, index, shrunk, spacing, 1000), -3.0);
    EXPECT_GT(log10ChanceOfPlacement(first, unrelated, otherIndex, truth, spacing, 1000), -3.0);
}

}  // namespace
