// tripleDescriptor and describeTriples called directly.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "mex_harness.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

namespace {

struct Descriptor {
    double d[3];
};

// Runs the core on one index triple. The 7.0 prefill is neither a sine nor the -10 given for
// repeated indices, so a component left unwritten fails the comparison instead of matching by
// luck.
Descriptor describe(const std::vector<double>& points, int a, int b, int c) {
    Descriptor out{{7.0, 7.0, 7.0}};
    tripleDescriptor(points.data(), a, b, c, out.d);
    return out;
}

std::vector<double> values(const Descriptor& d) { return {d.d[0], d.d[1], d.d[2]}; }

// Equal, treating +0 and -0 alike (a reordering may flip the sign of a zero).
void expectSame(const Descriptor& actual, const std::vector<double>& expected) {
    for (int r = 0; r < 3; ++r) {
        if (actual.d[r] == 0.0 && expected[r] == 0.0) continue;
        EXPECT_TRUE(sameDoubles({actual.d[r]}, {expected[r]})) << "row " << r;
    }
}

// Five points in general position, with point 4 repeating point 1.
const std::vector<double> kPoints{0.3, -1.2, 2.5, 0.4, -0.7, 1.9, 1.1, 3.3, 2.5, 0.4};

TEST(TripleDescriptor, RightIsoscelesTriangleAndItsReversal) {
    const std::vector<double> P{0, 0, 1, 0, 0, 1};
    // Written as a division by the edge length, as the unit edge itself is found: no tolerance is
    // given below, and sqrt(0.5) differs from this in the last bit.
    const double h = 1.0 / std::sqrt(2.0);
    EXPECT_TRUE(sameDoubles(values(describe(P, 0, 1, 2)), {-h, -h, -1.0}));
    EXPECT_TRUE(sameDoubles(values(describe(P, 0, 2, 1)), {h, h, 1.0}));
}

TEST(TripleDescriptor, EquilateralTriangleGivesSinesOfSixtyDegrees) {
    const std::vector<double> P{0, 0, 1, 0, 0.5, std::sqrt(3.0) / 2.0};
    for (double v : values(describe(P, 0, 1, 2))) EXPECT_NEAR(v, -std::sqrt(3.0) / 2.0, 1e-15);
}

TEST(TripleDescriptor, RotatingTheTripleRotatesAndReversingNegatesExactly) {
    const int triples[][3] = {{0, 1, 2}, {3, 0, 2}, {1, 3, 2}, {2, 0, 3}};
    for (const auto& t : triples) {
        const Descriptor d = describe(kPoints, t[0], t[1], t[2]);
        // Row 0 belongs to corner b, row 1 to c and row 2 to a, so starting the same cycle at b
        // only shifts the rows by one.
        expectSame(describe(kPoints, t[1], t[2], t[0]), {d.d[1], d.d[2], d.d[0]});
        // Walking the other way negates all three edges and swaps the order within each pair, and
        // corner c now comes first. Only signs change and no new rounding enters, so the
        // comparison can be exact.
        expectSame(describe(kPoints, t[0], t[2], t[1]), {-d.d[1], -d.d[0], -d.d[2]});
    }
}

TEST(TripleDescriptor, InvariantUnderSimilarityAndNegatedByMirroring) {
    const double angle = 0.7, scale = 3.25, tx = -4.0, ty = 11.5;
    std::vector<double> moved, mirrored;
    for (std::size_t p = 0; p < 4; ++p) {
        const double x = kPoints[2 * p], y = kPoints[2 * p + 1];
        moved.push_back(scale * (std::cos(angle) * x - std::sin(angle) * y) + tx);
        moved.push_back(scale * (std::sin(angle) * x + std::cos(angle) * y) + ty);
        mirrored.push_back(-x);
        mirrored.push_back(y);
    }
    const Descriptor d = describe(kPoints, 0, 1, 3);
    const Descriptor m = describe(moved, 0, 1, 3), f = describe(mirrored, 0, 1, 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(m.d[r], d.d[r], 1e-14);
        EXPECT_NEAR(f.d[r], -d.d[r], 1e-15);
        EXPECT_LE(std::fabs(d.d[r]), 1.0);
    }
}

TEST(TripleDescriptor, RepeatedIndicesGiveTheSentinelWhateverTheCoordinates) {
    // Point 0 has a NaN coordinate, so -10 has to come from comparing the indices, not the
    // coordinates. It lies outside [-1, 1] and cannot be mistaken for a sine.
    const std::vector<double> P{NAN, 1.0, 2.0, 3.0};
    for (const auto& t : {std::vector<int>{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}})
        EXPECT_EQ(values(describe(P, t[0], t[1], t[2])), std::vector<double>(3, -10.0));
}

TEST(TripleDescriptor, DegenerateTrianglesGiveZeros) {
    // Distinct indices naming the same coordinates, collinear points, and a
    // point with a NaN coordinate all come out as zeros.
    const std::vector<double> P{0, 0, 1, 1, 2, 2, 1, 1, NAN, 5, 3, -1};
    for (const auto& t : {std::vector<int>{0, 1, 3}, {0, 1, 2}, {0, 4, 5}, {4, 5, 2}})
        for (double v : values(describe(P, t[0], t[1], t[2]))) EXPECT_NEAR(v, 0.0, 1e-15);
    // Each sine combines two of the three edges. Two edges meet at point 4 and are (0, 0), so
    // every product has a zero factor.
    for (double v : values(describe(P, 0, 4, 5))) EXPECT_EQ(v, 0.0);  // exactly: both edges at the NaN are (0, 0)
}

TEST(DescribeTriples, EnumeratesEveryOrderedTripleWithLFastest) {
    for (int n = 0; n <= 4; ++n) {
        const std::vector<double> P(kPoints.begin(), kPoints.begin() + 2 * n);
        // 99.0 is neither a sine nor -10, so a column that the core skipped would show up in the
        // comparison.
        std::vector<double> out2(3 * n * n * n, 99.0);
        describeTriples(nullptr, 0, P.data(), n, nullptr, 0, nullptr, out2.data());
        int real = 0;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < n; ++l) {
                    // With n = 3 the triple (0, 1, 2) lands in column (0 * 3 + 1) * 3 + 2 = 5,
                    // whose three values start at 15.
                    const std::size_t column = static_cast<std::size_t>((j * n + k) * n + l);
                    const Descriptor d = describe(P, j, k, l);
                    EXPECT_TRUE(sameDoubles({out2[3 * column], out2[3 * column + 1], out2[3 * column + 2]},
                                            values(d)));
                    real += d.d[0] != -10.0;
                }
        EXPECT_EQ(real, n * (n - 1) * (n - 2)) << n;
    }
    // Three points: only the permutations of (0, 1, 2) are real.
    std::vector<double> out2(81);
    describeTriples(nullptr, 0, kPoints.data(), 3, nullptr, 0, nullptr, out2.data());
    for (int column = 0; column < 27; ++column) {
        // In column order these are (0, 1, 2), (0, 2, 1), (1, 0, 2), (1, 2, 0), (2, 0, 1) and (2,
        // 1, 0).
        const bool real = column == 5 || column == 7 || column == 11 || column == 15 || column == 19 || column == 21;
        EXPECT_EQ(out2[3 * column] != -10.0, real) << column;
    }
}

TEST(DescribeTriples, DescribesTheListedTrianglesOfTheFirstSet) {
    // A triangle takes three consecutive entries: (0, 1, 2), then (2, 2, 3), whose repeated index
    // must give -10, then (3, 1, 0).
    const std::vector<std::int32_t> T{0, 1, 2, 2, 2, 3, 3, 1, 0};
    std::vector<double> out1(9, 99.0);
    describeTriples(kPoints.data(), 5, nullptr, 0, T.data(), 3, out1.data(), nullptr);
    EXPECT_TRUE(sameDoubles({out1[0], out1[1], out1[2]}, values(describe(kPoints, 0, 1, 2))));
    EXPECT_EQ(std::vector<double>(out1.begin() + 3, out1.begin() + 6), std::vector<double>(3, -10.0));
    EXPECT_TRUE(sameDoubles({out1[6], out1[7], out1[8]}, values(describe(kPoints, 3, 1, 0))));
}

}  // namespace

namespace {

// The edges' sums of squares overflow beyond about 1e154 and leave the normal
// range below about 1e-154; there the length is found without that loss, and
// inside the range the plain square root of the sum is kept to the bit.
TEST(TripleDescriptor, EdgesOfExtremeLengthKeepTheirShape) {
    const double h = std::sqrt(0.5);
    // 1e154 is the borderline: its square, 1e308, still fits a double, but the slanted edge adds
    // two of them to 2e308, past the largest double of about 1.8e308. At 1e-200 the squares vanish
    // to zero.
    for (const double scale : {1e155, 1e154, 1e200, 1e300, 1e-155, 1e-160, 1e-200, 1e-300}) {
        const std::vector<double> points{0.0, 0.0, scale, 0.0, 0.0, scale};
        const Descriptor d = describe(points, 0, 1, 2);
        EXPECT_NEAR(d.d[0], -h, 1e-15) << scale;
        EXPECT_NEAR(d.d[1], -h, 1e-15) << scale;
        EXPECT_NEAR(d.d[2], -1.0, 1e-15) << scale;
    }
    for (const double scale : {1e153, 1e100, 3.0, 1e-100, 1e-153}) {
        const std::vector<double> points{0.1 * scale, 0.0, 1.3 * scale, 0.2 * scale, 0.4 * scale, 0.9 * scale};
        auto unit = [&](int from, int to) {
            const double dx = points[2 * to] - points[2 * from], dy = points[2 * to + 1] - points[2 * from + 1];
            const double length = std::sqrt(dx * dx + dy * dy);
            return std::vector<double>{dx / length, dy / length};
        };
        const auto u0 = unit(0, 1), u1 = unit(1, 2), u2 = unit(2, 0);
        expectSame(describe(points, 0, 1, 2),
                   {u1[0] * u0[1] - u1[1] * u0[0], u2[0] * u1[1] - u2[1] * u1[0], u0[0] * u2[1] - u0[1] * u2[0]});
    }
}

// The descriptor in parts (its edges' unit vectors, then the sines) has the
// bits of the whole, on ordinary, degenerate and extreme triangles.
TEST(TripleDescriptor, FromItsEdgesGivesTheSameBits) {
    const std::vector<std::vector<double>> sets{
        kPoints, {0, 0, 1, 1, 2, 2, 1, 1, NAN, 5, 3, -1}, {0.0, 0.0, 1e300, 0.0, 0.0, 1e300, -1e300, 3.0},
        {0.0, 0.0, 1e-300, 0.0, 0.0, 1e-300, 2e-300, 5e-301}, {-0.0, 0.0, 0.0, -0.0, 1.0, -0.0, -0.0, 1.0}};
    for (const std::vector<double>& points : sets) {
        const int n = static_cast<int>(points.size() / 2);
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                for (int c = 0; c < n; ++c) {
                    // descriptorFromEdges receives vectors and no indices, so it cannot tell a
                    // repeated index; those triples get -10 only from the whole descriptor.
                    if (a == b || b == c || a == c) continue;
                    double ab[2], bc[2], ca[2], parts[3];
                    unitEdgeVector(points.data(), a, b, ab);
                    unitEdgeVector(points.data(), b, c, bc);
                    unitEdgeVector(points.data(), c, a, ca);
                    descriptorFromEdges(ab, bc, ca, parts);
                    const Descriptor whole = describe(points, a, b, c);
                    // Comparing bytes also tells +0 from -0, which expectSame above deliberately
                    // does not.
                    EXPECT_EQ(std::memcmp(parts, whole.d, sizeof parts), 0) << a << b << c;
                }
    }
}

}  // namespace
