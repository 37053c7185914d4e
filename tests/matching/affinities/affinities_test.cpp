// Triangle sampling and the affinities: the nearest descriptors name the
// true candidates, and the store-once index gives a linear scan's entries.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "affinities/sampling.h"
#include "matchers/dense_matching.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores
using namespace matching;

namespace {

TEST(SampleTriangles, GivesEachPointItsTrianglesOfDistinctVertices) {
    std::mt19937_64 random(5);
    const std::vector<std::int32_t> t = sampleTriangles(7, 4, random);
    ASSERT_EQ(t.size(), 3u * 7 * 4);
    for (std::size_t k = 0; k < t.size() / 3; ++k) {
        EXPECT_EQ(t[3 * k], static_cast<std::int32_t>(k / 4));
        EXPECT_NE(t[3 * k], t[3 * k + 1]);
        EXPECT_NE(t[3 * k], t[3 * k + 2]);
        EXPECT_NE(t[3 * k + 1], t[3 * k + 2]);
        for (int v = 0; v < 3; ++v) EXPECT_TRUE(t[3 * k + v] >= 0 && t[3 * k + v] < 7);
    }
    EXPECT_THROW(sampleTriangles(2, 1, random), std::invalid_argument);
}

TEST(BuildAffinities, NearestDescriptorNamesTheTrueCandidatesColumnMajor) {
    // Set 2 is set 1 rotated, scaled and permuted: the nearest descriptor of
    // every triangle is the true one, at distance 0, whose entry holds the
    // candidates i + sigma(i) * n1 of its three vertices.
    const PointSet first{{0.1, 0.2, 0.9, 0.1, 0.5, 0.8, 0.3, 0.6, 0.7, 0.4}};
    const int n = 5;
    const std::vector<int> sigma{3, 0, 4, 1, 2};
    PointSet second{std::vector<double>(2 * n)};
    for (int i = 0; i < n; ++i) {
        const double x = first.xy[2 * i], y = first.xy[2 * i + 1];
        second.xy[2 * sigma[i]] = 2.0 * (0.6 * x - 0.8 * y) + 1.0;
        second.xy[2 * sigma[i] + 1] = 2.0 * (0.8 * x + 0.6 * y) - 3.0;
    }
    const std::vector<std::int32_t> triangles{0, 1, 2, 4, 2, 3, 1, 3, 0};
    const Affinities a = buildAffinities(first, second, triangles, 4, 0.0);
    ASSERT_EQ(a.count(), 3 * 4);
    for (std::int32_t index : a.indices) EXPECT_TRUE(index >= 0 && index < n * n);
    for (int t = 0; t < 3; ++t) {
        const int e = 4 * t;  // the first of the triangle's entries is its nearest
        for (int v = 0; v < 3; ++v) {
            const int point = triangles[3 * t + v];
            EXPECT_EQ(a.indices[e + v * a.count()], point + sigma[point] * n) << "triangle " << t << " vertex " << v;
        }
        EXPECT_NEAR(a.values[e], 1.0, 1e-12);
    }
    for (double v : a.values) EXPECT_TRUE(v > 0.0 && v <= 1.0);
}

TEST(BuildAffinities, NamesNoTripleOfRepeatedOrCollinearPoints) {
    // Set 2: five points in general position, eight copies of one of them
    // and three on a line through two others. Such triples all have the
    // descriptor (0, 0, 0), whatever their proportions; none is named, on
    // the whole or the sampled description, and a set-1 triangle of the
    // same kind still finds its nearest informative ones.
    PointSet second{{0.1, 0.2, 0.9, 0.1, 0.5, 0.8, 0.3, 0.6, 0.7, 0.4}};
    for (int c = 0; c < 8; ++c) second.xy.insert(second.xy.end(), {0.5, 0.8});
    second.xy.insert(second.xy.end(), {0.5, 0.15, 0.3, 0.175, 0.7, 0.125});
    const PointSet first{{0.0, 0.0, 1.0, 0.0, 0.4, 0.9, 0.0, 0.0, 0.5, 0.5}};
    const std::vector<std::int32_t> triangles{0, 1, 2, 0, 3, 1, 0, 4, 2};
    const int n1 = first.size();
    std::mt19937_64 random(5);
    const std::vector<std::int32_t> triangles2 = localTriangles(second, 6, 2, random);
    for (const Affinities& a : {buildAffinities(first, second, triangles, 20, 0.0),
                                buildSampledAffinities(first, second, triangles, triangles2, 20, 0.0)}) {
        ASSERT_EQ(a.count(), 3 * 20);
        for (std::int32_t e = 0; e < a.count(); ++e) {
            double d[3];
            tripleDescriptor(second.xy.data(), a.indices[e] / n1, a.indices[e + a.count()] / n1,
                             a.indices[e + 2 * a.count()] / n1, d);
            EXPECT_FALSE(d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) << "entry " << e;
        }
    }
}

// An ordered triple of set 2 that an entry may name, with its descriptor.
struct Triple {
    std::int32_t v[3];
    double d[3];
};

Triple describedTriple(const PointSet& points, std::int32_t j, std::int32_t k, std::int32_t l) {
    Triple t{{j, k, l}, {}};
    tripleDescriptor(points.xy.data(), j, k, l, t.d);
    return t;
}

// The entries by a linear scan: for each set-1 triangle the `neighbours`
// triples of `stored` nearest to it (of `storedReversed` for a triangle
// that runs counter-clockwise, when given), d^2 summed over the descriptor
// values in order, ties to the triple listed first; triples of collinear or
// coincident points (descriptor (0, 0, 0)) are never named.
Affinities scannedAffinities(const PointSet& first, const std::vector<std::int32_t>& triangles,
                             const std::vector<Triple>& stored, int neighbours, double scale,
                             const std::vector<Triple>* storedReversed = nullptr) {
    const int n1 = first.size();
    const std::size_t nT = triangles.size() / 3;
    std::vector<std::int32_t> oriented = triangles;
    orientClockwise(first, oriented);
    std::vector<std::int32_t> column[3];
    std::vector<double> distances;
    for (std::size_t t = 0; t < nT; ++t) {
        double q[3];
        tripleDescriptor(first.xy.data(), triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2], q);
        const bool reversed = storedReversed && oriented[3 * t + 1] != triangles[3 * t + 1];
        const std::vector<Triple>& from = reversed ? *storedReversed : stored;
        std::vector<std::pair<double, std::size_t>> byDistance;
        for (std::size_t s = 0; s < from.size(); ++s) {
            if (from[s].d[0] == 0.0 && from[s].d[1] == 0.0 && from[s].d[2] == 0.0) continue;
            double sum = 0.0;
            for (int i = 0; i < 3; ++i) sum += (q[i] - from[s].d[i]) * (q[i] - from[s].d[i]);
            byDistance.push_back({sum, s});
        }
        std::sort(byDistance.begin(), byDistance.end());
        for (std::size_t e = 0; e < std::min<std::size_t>(neighbours, byDistance.size()); ++e) {
            for (int i = 0; i < 3; ++i)
                column[i].push_back(triangles[3 * t + i] + from[byDistance[e].second].v[i] * n1);
            distances.push_back(byDistance[e].first);
        }
    }
    if (scale <= 0.0) {
        double total = 0.0;
        for (double d2 : distances) total += d2;
        scale = total / static_cast<double>(distances.size());
        if (!(scale > 0.0)) scale = 1.0;
    }
    Affinities a;
    for (const auto& c : column) a.indices.insert(a.indices.end(), c.begin(), c.end());
    for (double d2 : distances) a.values.push_back(std::exp(-d2 / scale));
    return a;
}

// Every clockwise ordered triple of the set, in the order of (j * n + k) * n + l:
// the rotations of each triangle oriented as orientClockwise does; with
// `reversed`, the rotations of each triangle in the other orientation.
std::vector<Triple> clockwiseTriples(const PointSet& points, bool reversed = false) {
    const int n = points.size();
    std::vector<Triple> triples;
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < n; ++l) {
                if (j == k || k == l || j == l) continue;
                std::vector<std::int32_t> oriented{j, k, l};
                std::sort(oriented.begin(), oriented.end());
                orientClockwise(points, oriented);
                if (reversed) std::swap(oriented[1], oriented[2]);
                bool rotation = false;
                for (int r = 0; r < 3; ++r)
                    rotation = rotation || (oriented[r] == j && oriented[(r + 1) % 3] == k && oriented[(r + 2) % 3] == l);
                if (rotation) triples.push_back(describedTriple(points, j, k, l));
            }
    return triples;
}

PointSet randomPoints(int n, std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PointSet p{std::vector<double>(2 * n)};
    for (double& x : p.xy) x = unit(random);
    return p;
}

// Points of a grid, in a scrambled order: congruent triangles (equal
// descriptors, ties at every distance) and collinear triples.
PointSet gridPoints(int side, std::mt19937_64& random) {
    std::vector<int> order(side * side);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    PointSet p{std::vector<double>(2 * order.size())};
    for (std::size_t i = 0; i < order.size(); ++i) {
        p.xy[2 * i] = order[i] % side;
        p.xy[2 * i + 1] = order[i] / side;
    }
    return p;
}

void expectSameEntries(const Affinities& found, const Affinities& scanned, const std::string& what) {
    ASSERT_EQ(found.count(), scanned.count()) << what;
    const std::int32_t n = found.count();
    for (std::int32_t e = 0; e < n; ++e) {
        bool same = found.values[e] == scanned.values[e];
        for (int i = 0; i < 3; ++i) same = same && found.indices[e + i * n] == scanned.indices[e + i * n];
        if (!same) {
            ADD_FAILURE() << what << ": entry " << e << " is (" << found.indices[e] << ", " << found.indices[e + n]
                          << ", " << found.indices[e + 2 * n] << ") " << found.values[e] << ", the scan gives ("
                          << scanned.indices[e] << ", " << scanned.indices[e + n] << ", " << scanned.indices[e + 2 * n]
                          << ") " << scanned.values[e];
            return;
        }
    }
}

struct IndexCase {
    const char* name;
    bool grid;
    int neighbours;
    double scale;
    bool manyQueries = false;  // a larger set 1: more searches than stored triangles
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

// From one nearest to more than all rotations of all triangles, so that the
// three lists are cut short, cut at the set's size or not cut at all; on a
// grid, the few nearest are cut among equally near ones. The few nearest
// are searched in the tree (with many searches, in one tree of every
// rotation), the many by a scan over all stored triangles.
const auto kIndexCases = ::testing::Values(
    IndexCase{"RandomOneNeighbour", false, 1, 0.0}, IndexCase{"RandomFew", false, 7, 0.0},
    IndexCase{"RandomMoreThanAThird", false, 150, 0.0}, IndexCase{"RandomAll", false, 100000, 0.0},
    IndexCase{"RandomGivenScale", false, 40, 0.02}, IndexCase{"GridOneNeighbour", true, 1, 0.0},
    IndexCase{"GridThree", true, 3, 0.0}, IndexCase{"GridFew", true, 13, 0.0}, IndexCase{"GridMany", true, 333, 0.0},
    IndexCase{"GridAll", true, 100000, 0.0}, IndexCase{"RandomFewManySearches", false, 7, 0.0, true},
    IndexCase{"RandomOneManySearches", false, 1, 0.0, true}, IndexCase{"GridFewManySearches", true, 13, 0.0, true},
    IndexCase{"GridThreeManySearches", true, 3, 0.0, true});

class StoreOnceIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(StoreOnceIndex, EveryTripleGivesTheEntriesOfALinearScan) {
    // Set 1's triangles in both orientations: those that run
    // counter-clockwise are compared with the triples of set 2 that do.
    const IndexCase& c = GetParam();
    std::mt19937_64 random(21);
    const PointSet first = c.grid ? gridPoints(c.manyQueries ? 5 : 3, random) : randomPoints(c.manyQueries ? 20 : 8, random);
    const PointSet second = c.grid ? gridPoints(4, random) : randomPoints(11, random);
    std::vector<std::int32_t> triangles = allTriangles(first.size());
    std::vector<Triple> reversed = clockwiseTriples(second, true);
    expectSameEntries(buildAffinities(first, second, triangles, c.neighbours, c.scale),
                      scannedAffinities(first, triangles, clockwiseTriples(second), c.neighbours, c.scale, &reversed),
                      c.name);
}

TEST_P(StoreOnceIndex, ListedTrianglesGiveTheEntriesOfALinearScan) {
    const IndexCase& c = GetParam();
    std::mt19937_64 random(22);
    const PointSet first = c.grid ? gridPoints(c.manyQueries ? 5 : 3, random) : randomPoints(c.manyQueries ? 20 : 8, random);
    const PointSet second = c.grid ? gridPoints(5, random) : randomPoints(30, random);
    std::vector<std::int32_t> triangles = allTriangles(first.size());
    orientClockwise(first, triangles);
    std::vector<std::int32_t> triangles2 = localTriangles(second, 5, 2, random);
    // Some listed twice, from another vertex: the same rotations, equally near.
    for (std::size_t t = 0; t < 30; t += 3)
        triangles2.insert(triangles2.end(), {triangles2[3 * t + 2], triangles2[3 * t], triangles2[3 * t + 1]});
    std::vector<Triple> rotations;
    for (std::size_t t = 0; t < triangles2.size(); t += 3)
        for (int r = 0; r < 3; ++r)
            rotations.push_back(describedTriple(second, triangles2[t + r], triangles2[t + (r + 1) % 3],
                                                triangles2[t + (r + 2) % 3]));
    expectSameEntries(buildSampledAffinities(first, second, triangles, triangles2, c.neighbours, c.scale),
                      scannedAffinities(first, triangles, rotations, c.neighbours, c.scale), c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, StoreOnceIndex, kIndexCases, [](const auto& info) { return std::string(info.param.name); });

}  // namespace
