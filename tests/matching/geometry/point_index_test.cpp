// Nearest-point queries: the kd-tree over a set with copies of its points,
// and the tree of free points that hands points out one after another.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "geometry/point_index.h"

using namespace matching;

namespace {

// Sets whose queries tie: coincident points, a grid, a line, a few places
// with many copies each, and ordinary uniform points.
struct Shape {
    const char* name;
    PointSet points;
};

std::vector<Shape> shapes() {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Shape> out;
    PointSet uniform, copies, grid, line, coincident;
    for (int p = 0; p < 500; ++p) uniform.xy.insert(uniform.xy.end(), {unit(random), unit(random)});
    for (int p = 0; p < 500; ++p) copies.xy.insert(copies.xy.end(), {static_cast<double>(p % 7), 0.5 * (p % 7)});
    for (int p = 0; p < 22 * 22; ++p) grid.xy.insert(grid.xy.end(), {static_cast<double>(p % 22), static_cast<double>(p / 22)});
    for (int p = 0; p < 400; ++p) line.xy.insert(line.xy.end(), {unit(random), 0.0});
    for (int p = 0; p < 300; ++p) coincident.xy.insert(coincident.xy.end(), {0.25, -4.0});
    out.push_back({"uniform", uniform});
    out.push_back({"seven places, many copies each", copies});
    out.push_back({"grid", grid});
    out.push_back({"line", line});
    out.push_back({"one place", coincident});
    return out;
}

double squaredDistance(const PointSet& s, int p, double x, double y) {
    const double dx = s.xy[2 * p] - x, dy = s.xy[2 * p + 1] - y;
    return dx * dx + dy * dy;
}

// The k nearest are the k of least distance, nearest first; among copies of
// one point, in the order of their indices.
TEST(PointIndex, NearestAreTheNearestWhateverTheCopies) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> around(-1.0, 23.0);
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const PointIndex index(shape.points);
        const int n = shape.points.size();
        for (int q = 0; q < 50; ++q) {
            const double x = around(random), y = around(random);
            EXPECT_EQ(index.nearestPoint(x, y), index.nearest(x, y, 1).at(0)) << "query " << q;
            for (int k : {1, 5, 40}) {
                const std::vector<std::int32_t> found = index.nearest(x, y, k);
                ASSERT_EQ(found.size(), static_cast<std::size_t>(std::min(k, n)));
                std::vector<double> all(n);
                for (int p = 0; p < n; ++p) all[p] = squaredDistance(shape.points, p, x, y);
                std::vector<double> sorted = all;
                std::sort(sorted.begin(), sorted.end());
                for (std::size_t r = 0; r < found.size(); ++r) {
                    EXPECT_EQ(all[found[r]], sorted[r]) << "query " << q << ", k " << k << ", rank " << r;
                    if (r > 0 && shape.points.xy[2 * found[r]] == shape.points.xy[2 * found[r - 1]] &&
                        shape.points.xy[2 * found[r] + 1] == shape.points.xy[2 * found[r - 1] + 1]) {
                        EXPECT_LT(found[r - 1], found[r]) << "copies out of index order";
                    }
                }
            }
        }
    }
}

TEST(PointIndex, AnEmptySetHasNoNearestPoint) {
    const PointSet empty;
    const PointIndex index(empty);
    EXPECT_TRUE(index.nearest(0.0, 0.0, 3).empty());
    EXPECT_EQ(index.nearestPoint(0.0, 0.0), -1);
}

// Handing out the nearest free point, one at a time, from queries anywhere:
// always the free point of least distance, until none is left.
TEST(FreePoints, EachQueryGetsTheNearestFreePoint) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> around(-2.0, 24.0);
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const int n = shape.points.size();
        FreePoints available(shape.points);
        std::vector<char> taken(n, 0);
        // Some taken by hand first, as the matched pairs are.
        for (int p = 0; p < n; p += 3) {
            available.take(p);
            taken[p] = 1;
        }
        int left = n - (n + 2) / 3;
        EXPECT_EQ(available.freeCount(), left);
        while (left > 0) {
            const double x = around(random), y = around(random);
            const std::int32_t got = available.nearest(x, y);
            ASSERT_GE(got, 0);
            ASSERT_FALSE(taken[got]) << "a taken point handed out again";
            double best = HUGE_VAL;
            for (int p = 0; p < n; ++p)
                if (!taken[p]) best = std::min(best, squaredDistance(shape.points, p, x, y));
            EXPECT_EQ(squaredDistance(shape.points, got, x, y), best);
            available.take(got);
            taken[got] = 1;
            --left;
        }
        EXPECT_EQ(available.freeCount(), 0);
        EXPECT_EQ(available.nearest(0.5, 0.5), -1);
    }
}

// A place that is not a number (the image under a similarity that
// overflowed) still gets a free point: the lowest-numbered one.
TEST(FreePoints, APlaceThatIsNotFiniteGetsTheLowestFreePoint) {
    PointSet points;
    for (int p = 0; p < 20; ++p) points.xy.insert(points.xy.end(), {static_cast<double>(p), 1.0});
    FreePoints available(points);
    available.take(0);
    available.take(2);
    EXPECT_EQ(available.nearest(std::nan(""), 0.0), 1);
    available.take(1);
    EXPECT_EQ(available.nearest(HUGE_VAL, -HUGE_VAL), 3);
}

}  // namespace
