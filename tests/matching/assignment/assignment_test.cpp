// The assignment solver: the optimum on square and rectangular problems.
#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assignment/assignment.h"
#include "matchers/dense_matching.h"

using namespace graphmatch;  // the cores
using namespace matching;

namespace {

// The best total gain over every injective map of the smaller side, by brute force.
double bestByEnumeration(const std::vector<double>& gain, int rows, int cols) {
    const bool byRow = rows <= cols;
    const int small = byRow ? rows : cols, large = byRow ? cols : rows;
    // Holds a permutation of the larger side, of which only the first `small` entries are read.
    // Each injective map therefore comes up (large - small)! times: 3 x 6 walks 720 permutations
    // for 120 distinct maps. The repeats don't change the maximum, but the factorial cost keeps
    // the shapes small.
    std::vector<int> pick(large);
    // Ascending order is required: next_permutation returns false after the last ordering, so a
    // later start would skip maps.
    std::iota(pick.begin(), pick.end(), 0);
    // Gains can be negative, so starting from 0 could beat every real total.
    double best = -1e300;
    do {
        double total = 0.0;
        for (int s = 0; s < small; ++s)
            total += byRow ? gain[s * cols + pick[s]] : gain[pick[s] * cols + s];
        best = std::max(best, total);
    } while (std::next_permutation(pick.begin(), pick.end()));
    return best;
}

TEST(Assignment, FindsTheOptimumOnSquareAndRectangularProblems) {
    std::mt19937_64 random(3);
    // Negative gains check that a pair is still made when it lowers the total, since the smaller
    // side must be filled.
    std::uniform_real_distribution<double> value(-2.0, 5.0);
    for (const auto& shape : {std::pair<int, int>{1, 1}, {3, 3}, {5, 5}, {6, 6}, {3, 6}, {6, 2}, {4, 7}}) {
        for (int trial = 0; trial < 10; ++trial) {
            const int rows = shape.first, cols = shape.second;
            std::vector<double> gain(rows * cols);
            for (double& g : gain) g = value(random);
            const std::vector<int> match = maximumGainAssignment(gain, rows, cols);
            ASSERT_EQ(match.size(), static_cast<std::size_t>(rows));
            std::set<int> used;
            double total = 0.0;
            int matched = 0;
            for (int r = 0; r < rows; ++r) {
                // A negative entry is an unmatched row; 6 x 2 must leave four of them.
                if (match[r] < 0) continue;
                ++matched;
                EXPECT_TRUE(used.insert(match[r]).second) << "column " << match[r] << " used twice";
                total += gain[r * cols + match[r]];
            }
            EXPECT_EQ(matched, std::min(rows, cols));
            // The tolerance absorbs rounding, as the two sums may add the same gains in different
            // orders.
            EXPECT_NEAR(total, bestByEnumeration(gain, rows, cols), 1e-9) << rows << "x" << cols;
        }
    }
}

TEST(Assignment, KnownCaseAndInvalidInput) {
    // The greedy choice (0 -> 0, gain 10) is not the optimum (9 + 8).
    EXPECT_EQ(maximumGainAssignment({10, 9, 8, 0}, 2, 2), (std::vector<int>{1, 0}));
    EXPECT_EQ(maximumGainAssignment({}, 0, 4), std::vector<int>{});
    // With no columns, each row still gets an entry, -1.
    EXPECT_EQ(maximumGainAssignment({}, 2, 0), (std::vector<int>{-1, -1}));
    EXPECT_THROW(maximumGainAssignment({1, 2, 3}, 2, 2), std::invalid_argument);
    // The size fits 2 x 2 here, so the NaN alone must cause the throw.
    EXPECT_THROW(maximumGainAssignment({1, NAN, 3, 4}, 2, 2), std::invalid_argument);
}

}  // namespace
