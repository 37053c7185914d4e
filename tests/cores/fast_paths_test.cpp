// The fast paths of the cores on their own: both instruction paths of the
// balancing and of the triple enumeration, the change decision at its edges,
// and the index check folded into the score.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "balancing.h"
#include "index_check.h"
#include "mex_harness.h"
#include "random_walk.h"
#include "third_order_score.h"
#include "triangle_descriptors.h"
#include "triangle_table.h"

using namespace graphmatch;  // the cores

namespace {

// A fixed seed repeats the values for a given standard library, but the standard leaves the
// algorithm of uniform_real_distribution open, so another library may give other numbers. Expected
// results are therefore computed at run time and not stored as constants.
std::vector<double> randomValues(std::size_t n, unsigned seed, double low, double high) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(low, high);
    std::vector<double> v(n);
    for (double& value : v) value = unit(random);
    return v;
}

// Balancing as described: rows then columns, strided, the change summed in
// index order.
std::vector<double> plainBalance(std::vector<double> Z, std::size_t M, std::size_t N, double tolerance) {
    // Starting above the tolerance forces at least one pass. The loop condition also decides what
    // NaN does: a comparison with NaN is false, so a NaN change ends the loop.
    double d = 1.0 + tolerance;
    while (d > tolerance) {
        // The copy is taken before the row step, so the change measured below covers the row and
        // column steps together.
        const std::vector<double> P = Z;
        // Element (i, j) sits at i + j * M, so a row is read with stride M. The sum is complete
        // before the first division; dividing while summing would mix old and new values.
        for (std::size_t i = 0; i < M; ++i) {
            double s = 0.0;
            for (std::size_t j = 0; j < N; ++j) s = s + Z[i + j * M];
            for (std::size_t j = 0; j < N; ++j) Z[i + j * M] = Z[i + j * M] / s;
        }
        // Columns are summed from the values the row step has just written. Swapping the two steps
        // would give other bits, and on return it is the columns, up to rounding, that add up to
        // 1.
        for (std::size_t j = 0; j < N; ++j) {
            double s = 0.0;
            for (std::size_t i = 0; i < M; ++i) s = s + Z[i + j * M];
            for (std::size_t i = 0; i < M; ++i) Z[i + j * M] = Z[i + j * M] / s;
        }
        // The sum of squares is compared without a square root, so the tolerance applies to the
        // squared change.
        d = 0.0;
        for (std::size_t k = 0; k < M * N; ++k) d = d + (Z[k] - P[k]) * (Z[k] - P[k]);
    }
    return Z;
}

// Avx2 joins the list only where the CPU has it, since running those instructions elsewhere would
// kill the test program. The portable path is tested on every machine.
std::vector<VectorPath> pathsOfThisCpu() {
    std::vector<VectorPath> paths{VectorPath::Portable, VectorPath::Best};
    if (cpuHasAvx2()) paths.push_back(VectorPath::Avx2);
    return paths;
}

TEST(Balancing, EveryPathGivesTheDescribedBitsOnOddShapes) {
    unsigned seed = 1;
    // The shapes include single rows and columns and lengths just below, at and above 8 and 16, so
    // loops over four or eight doubles meet both full groups and remainders.
    for (const auto& [M, N] : std::vector<std::pair<std::size_t, std::size_t>>{
             {1, 1}, {1, 9}, {9, 1}, {2, 3}, {3, 2}, {7, 7}, {5, 17}, {17, 5}, {8, 8}, {15, 16}, {33, 31}}) {
        // exp of a walk-like spread, as the random walk balances it
        std::vector<double> Z = randomValues(M * N, seed++, 0.0, 30.0);
        // Exponentials of 0 to 30 reach from 1 to about 1e13. With such a spread, adding a row in
        // another order readily changes the last bits, which equal-sized values could hide.
        for (double& z : Z) z = std::exp(z);
        const std::vector<double> expected = plainBalance(Z, M, N, kInnerTolerance);
        for (const VectorPath path : pathsOfThisCpu()) {
            // Balancing works in place, so each path starts from its own copy of Z. The spare
            // buffer matches Z in size and rowSums has two values per row: for 5 x 17 that is 85
            // and 10 doubles.
            std::vector<double> fast = Z, spare(M * N), rowSums(2 * M);
            balanceRowsThenColumns(fast.data(), spare.data(), rowSums.data(), M, N, kInnerTolerance, path);
            EXPECT_TRUE(sameDoubles(fast, expected)) << M << " x " << N << ", path " << static_cast<int>(path);
        }
    }
}

TEST(Balancing, AZeroRowGivesNaNAndEndsAfterOnePass) {
    std::vector<double> Z{1.0, 0.0, 2.0, 0.0, 3.0, 0.0};  // 2 x 3, row 1 all zero
    // Row 1 sums to 0, and 0 / 0 makes it NaN. Each column then holds one NaN, so its sum is NaN
    // and the division spreads it to row 0 as well. The change becomes NaN, which does not exceed
    // the tolerance, and the loop stops after this first pass.
    const std::vector<double> expected = plainBalance(Z, 2, 3, kInnerTolerance);
    for (const VectorPath path : pathsOfThisCpu()) {
        std::vector<double> fast = Z, spare(6), rowSums(4);
        balanceRowsThenColumns(fast.data(), spare.data(), rowSums.data(), 2, 3, kInnerTolerance, path);
        EXPECT_TRUE(sameDoubles(fast, expected));
        EXPECT_TRUE(std::isnan(fast[1]));
    }
}

// The change decision against the sum in the stated order, where the two
// orders of summation can disagree: on the tolerance, one unit either side of
// it, and with NaN and infinite terms.
TEST(ChangeDecision, AgreesWithTheStatedOrderAtTheEdges) {
    for (const std::size_t n : {1u, 7u, 8u, 9u, 1000u, 4097u}) {
        const std::vector<double> before = randomValues(n, static_cast<unsigned>(n), 0.0, 1.0);
        std::vector<double> after = before;
        const std::vector<double> shift = randomValues(n, static_cast<unsigned>(n) + 1, -1e-7, 1e-7);
        for (std::size_t k = 0; k < n; ++k) after[k] += shift[k];
        // Both sums have the same terms and differ only in rounding. The ascending one is the
        // reference; the descending one stands for a fast sum that adds in another order.
        double stated = 0.0, reversed = 0.0;
        for (std::size_t k = 0; k < n; ++k) stated += (after[k] - before[k]) * (after[k] - before[k]);
        // The test happens before the decrement, so the body sees n - 1 down to 0 and the unsigned
        // index does not wrap inside it.
        for (std::size_t k = n; k-- > 0;) reversed += (after[k] - before[k]) * (after[k] - before[k]);
        // The comparison is strict: a tolerance equal to the stated sum is not exceeded, while one
        // unit lower is. The fast sum may fall on the wrong side, for example one unit above a
        // tolerance equal to the stated sum, and the answer must still follow the stated order.
        // Comparing the fast sum alone would therefore not do.
        for (const double tolerance : {stated, std::nextafter(stated, 0.0), std::nextafter(stated, 1.0),
                                       stated * 0.5, stated * 2.0, 0.0}) {
            // Any order of the same terms may be handed in as the fast sum.
            for (const double fast : {stated, reversed, std::nextafter(reversed, 0.0), std::nextafter(reversed, 1.0)})
                EXPECT_EQ(changeExceeds(fast, after.data(), before.data(), n, tolerance), stated > tolerance)
                    << n << " terms, tolerance " << tolerance;
        }
        // A NaN change counts as not exceeding, which ends the balancing loop, while an infinite
        // one counts as exceeding and keeps it going. Index n / 2 is valid even for a single term.
        std::vector<double> withNaN = after;
        withNaN[n / 2] = std::nan("");
        EXPECT_FALSE(changeExceeds(std::nan(""), withNaN.data(), before.data(), n, 1e-12));
        std::vector<double> withInfinity = after;
        withInfinity[n / 2] = std::numeric_limits<double>::infinity();
        EXPECT_TRUE(changeExceeds(std::numeric_limits<double>::infinity(), withInfinity.data(), before.data(), n,
                                  1e-12));
    }
}

TEST(TripleTable, BothPathsGiveTheBitsOfTheTripleDescriptor) {
    for (const std::size_t n : {1u, 2u, 3u, 4u, 5u, 9u, 16u, 17u}) {
        std::vector<double> points = randomValues(2 * n, static_cast<unsigned>(n), -2.0, 2.0);
        // Points are x, y pairs, so elements 8 and 9 are point 4 and elements 2 and 3 are point 1.
        // The guard makes sure that point 4 exists.
        if (n > 4) {
            points[8] = points[2];  // a repeated point: a zero-length edge
            points[9] = points[3];
        }
        // Point 5 gets the x of point 0 and point 6 gets its y. Points 7 and 8 have x = -0.0 and
        // 0.0, whose difference is a zero with a sign depending on direction, and the y of point 7
        // is NaN. Element 16 belongs to point 8, hence the need for nine points.
        if (n > 8) {
            points[10] = points[0];  // a vertical and a horizontal edge, signed zeros
            points[13] = points[1];
            points[14] = -0.0;
            points[16] = 0.0;
            points[15] = std::nan("");
        }
        std::vector<double> expected(3 * n * n * n);
        // Three doubles are stored per ordered triple, with l running fastest. For n = 3 the
        // triple (1, 0, 2) starts at 3 * ((1 * 3 + 0) * 3 + 2) = 33 of 81.
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k)
                for (std::size_t l = 0; l < n; ++l)
                    tripleDescriptor(points.data(), static_cast<std::int32_t>(j), static_cast<std::int32_t>(k),
                                     static_cast<std::int32_t>(l), expected.data() + 3 * ((j * n + k) * n + l));
        for (const bool avx2 : {false, true}) {
            if (avx2 && !cpuHasAvx2ForTriangles()) continue;
            // The filler 1.5 makes a slot that the fast path skips show up as a difference, where
            // a zero fill could pass for a computed zero.
            std::vector<double> out(expected.size(), 1.5);
            describeAllTriples(points.data(), n, out.data(), avx2);
            EXPECT_TRUE(sameDoubles(out, expected)) << n << " points, avx2 " << avx2;
        }
    }
}

TEST(CheckedScore, RejectsEveryIndexOutsideTheAssignmentAndKeepsTheBitsOtherwise) {
    // Counts on both sides of the chunks the check runs ahead of the sum in;
    // positions in every column, in the first, a middle and the last chunk.
    const std::int32_t elements = 300;
    for (const std::int32_t count : {1, 31, 32, 33, 95, 5000}) {
        std::mt19937 random(5);
        std::uniform_int_distribution<std::int32_t> candidate(0, elements - 1);
        // The indices lie in three columns of count values. Fixing the first to 0 and the last to
        // 299 proves that both ends of the range are accepted.
        std::vector<std::int32_t> indices(3 * static_cast<std::size_t>(count));
        for (std::int32_t& i : indices) i = candidate(random);
        indices[0] = 0;
        indices.back() = elements - 1;  // both ends are in range
        const std::vector<double> values = randomValues(count, 6, -1.0, 1.0);
        const std::vector<double> x = randomValues(elements, 7, 0.0, 1.0);
        double expected = 0.0;
        thirdOrderScore(indices.data(), values.data(), count, x.data(), &expected);
        // For count = 33 the entries 0, 16 and 32 give positions 0, 16, 32, then 33, 49, 65, then
        // 66, 82, 98. For count = 1 the three entries coincide and the same positions are simply
        // tried again.
        std::vector<std::size_t> positions;
        for (std::size_t column = 0; column < 3; ++column)
            for (const std::int32_t entry : {0, count / 2, count - 1})
                positions.push_back(column * static_cast<std::size_t>(count) + static_cast<std::size_t>(entry));
        for (const bool avx2 : {false, true}) {
            if (avx2 && !cpuHasAvx2()) continue;
            double score = -1.0;
            ASSERT_TRUE(checkedThirdOrderScoreOnPath(indices.data(), values.data(), count, x.data(), elements,
                                                     &score, avx2));
            EXPECT_TRUE(sameDoubles({score}, {expected})) << count << " entries, avx2 " << avx2;
            // One index is spoiled at a time, so the rejection has to come from that position. 300
            // and -1 are the nearest values outside the range, and the int32 limits catch
            // arithmetic that would wrap.
            for (const std::size_t position : positions)
                for (const std::int32_t bad : {elements, -1, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()}) {
                    std::vector<std::int32_t> broken = indices;
                    broken[position] = bad;
                    double untouched = -1.0;
                    EXPECT_FALSE(checkedThirdOrderScoreOnPath(broken.data(), values.data(), count, x.data(),
                                                              elements, &untouched, avx2))
                        << count << " entries, position " << position << ", " << bad << ", avx2 " << avx2;
                    // A rejected call must leave the score alone, even when the bad index is in
                    // the last chunk and earlier chunks may already have been summed.
                    EXPECT_EQ(untouched, -1.0);
                }
        }
    }
    // With no entries nothing is read, so null pointers and an empty assignment are accepted and
    // the score is written as 0. One entry against zero elements is rejected, because index 0 is
    // then out of range too.
    double empty = -1.0;
    EXPECT_TRUE(checkedThirdOrderScore(nullptr, nullptr, 0, nullptr, 0, &empty));
    EXPECT_EQ(empty, 0.0);
    const std::int32_t one[3] = {0, 0, 0};
    const double value = 1.0;
    EXPECT_FALSE(checkedThirdOrderScore(one, &value, 1, &value, 0, &empty));
}

}  // namespace
