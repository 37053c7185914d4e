// The matching pipeline's own pieces: the assignment solver, triangle
// sampling, affinity indexing, point files and the end-to-end result.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "affinities/sampling.h"
#include "assignment/assignment.h"
#include "experiment/synthetic.h"
#include "io/point_files.h"
#include "matchers/dense_matching.h"
#include "pictures/matching_svg.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

using namespace matching;

namespace {

// The best total gain over every injective map of the smaller side, by brute force.
double bestByEnumeration(const std::vector<double>& gain, int rows, int cols) {
    // The smaller side is mapped into the larger one: the first small entries of each ordering of
    // the larger side are taken as its partners. For 4 x 7 that is 7! = 5040 orderings, which
    // reach each of the 840 injective maps 3! = 6 times; the repeats cost time but cannot change
    // the maximum.
    const bool byRow = rows <= cols;
    const int small = byRow ? rows : cols, large = byRow ? cols : rows;
    std::vector<int> pick(large);
    // next_permutation reaches every ordering only when it starts from the ascending one, and it
    // returns false once it has wrapped round to it again.
    std::iota(pick.begin(), pick.end(), 0);
    // Gains may be negative, so the start value must lie below any total that can occur; starting
    // at 0 would hide a best total below zero.
    double best = -1e300;
    do {
        double total = 0.0;
        // The gains are row-major. When the columns are the smaller side, s is the column and
        // pick[s] its row, so the two indices change places.
        for (int s = 0; s < small; ++s)
            total += byRow ? gain[s * cols + pick[s]] : gain[pick[s] * cols + s];
        best = std::max(best, total);
    } while (std::next_permutation(pick.begin(), pick.end()));
    return best;
}

// Solves random problems and compares the total gain with bestByEnumeration. Totals are compared
// instead of the maps themselves, so the solver may return any map that reaches the optimum.
TEST(Assignment, FindsTheOptimumOnSquareAndRectangularProblems) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> value(-2.0, 5.0);
    // One-by-one, square, wide and tall shapes. The larger side stays at 7 or below because the
    // check walks through all of its orderings, and their number grows as a factorial.
    for (const auto& shape : {std::pair<int, int>{1, 1}, {3, 3}, {5, 5}, {6, 6}, {3, 6}, {6, 2}, {4, 7}}) {
        for (int trial = 0; trial < 10; ++trial) {
            const int rows = shape.first, cols = shape.second;
            std::vector<double> gain(rows * cols);
            for (double& g : gain) g = value(random);
            // match[r] is the column given to row r, or -1. In the 6 x 2 shape four of the six
            // rows have to stay at -1.
            const std::vector<int> match = maximumGainAssignment(gain, rows, cols);
            ASSERT_EQ(match.size(), static_cast<std::size_t>(rows));
            std::set<int> used;
            double total = 0.0;
            int matched = 0;
            for (int r = 0; r < rows; ++r) {
                if (match[r] < 0) continue;
                ++matched;
                // insert reports false for a column that is already in the set, which is how two
                // rows sharing one column are caught.
                EXPECT_TRUE(used.insert(match[r]).second) << "column " << match[r] << " used twice";
                total += gain[r * cols + match[r]];
            }
            // Gains go down to -2, yet the smaller side must be matched completely: a pair that
            // lowers the total may not be dropped. bestByEnumeration follows the same rule, which
            // is what makes the two totals comparable.
            EXPECT_EQ(matched, std::min(rows, cols));
            EXPECT_NEAR(total, bestByEnumeration(gain, rows, cols), 1e-9) << rows << "x" << cols;
        }
    }
}

// A 2 x 2 case small enough to check by hand, then the edges: empty sides give a result, while a
// gain table that does not fit its shape or holds a NaN throws.
TEST(Assignment, KnownCaseAndInvalidInput) {
    // The greedy choice (0 -> 0, gain 10) is not the optimum (9 + 8).
    EXPECT_EQ(maximumGainAssignment({10, 9, 8, 0}, 2, 2), (std::vector<int>{1, 0}));
    // Without rows the result is empty. Without columns each row still has its entry, set to -1,
    // so the result's length is the number of rows in both cases.
    EXPECT_EQ(maximumGainAssignment({}, 0, 4), std::vector<int>{});
    EXPECT_EQ(maximumGainAssignment({}, 2, 0), (std::vector<int>{-1, -1}));
    // Three gains cannot fill a 2 x 2 table.
    EXPECT_THROW(maximumGainAssignment({1, 2, 3}, 2, 2), std::invalid_argument);
    EXPECT_THROW(maximumGainAssignment({1, NAN, 3, 4}, 2, 2), std::invalid_argument);
}

// Seven points with four triangles each give 28 triangles, stored flat as 84 indices, three in a
// row per triangle.
TEST(SampleTriangles, GivesEachPointItsTrianglesOfDistinctVertices) {
    std::mt19937_64 random(5);
    const std::vector<std::int32_t> t = sampleTriangles(7, 4, random);
    ASSERT_EQ(t.size(), 3u * 7 * 4);
    for (std::size_t k = 0; k < t.size() / 3; ++k) {
        // Triangles are grouped by their first vertex: with four per point, triangles 4 to 7 all
        // start at point 1.
        EXPECT_EQ(t[3 * k], static_cast<std::int32_t>(k / 4));
        EXPECT_NE(t[3 * k], t[3 * k + 1]);
        EXPECT_NE(t[3 * k], t[3 * k + 2]);
        EXPECT_NE(t[3 * k + 1], t[3 * k + 2]);
        for (int v = 0; v < 3; ++v) EXPECT_TRUE(t[3 * k + v] >= 0 && t[3 * k + v] < 7);
    }
    // Two points cannot give three distinct vertices, so the request is refused with an exception.
    EXPECT_THROW(sampleTriangles(2, 1, random), std::invalid_argument);
}

TEST(BuildAffinities, NearestDescriptorNamesTheTrueCandidatesColumnMajor) {
    // Set 2 is set 1 rotated, scaled and permuted: the nearest descriptor of
    // every triangle is the true one, at distance 0, whose entry holds the
    // candidates i + sigma(i) * n1 of its three vertices.
    const PointSet first{{0.1, 0.2, 0.9, 0.1, 0.5, 0.8, 0.3, 0.6, 0.7, 0.4}};
    // sigma[i] is the set-2 index of point i. It moves every point, so an entry that mixed up the
    // numbering of the two sets would not pass by luck.
    const int n = 5;
    const std::vector<int> sigma{3, 0, 4, 1, 2};
    PointSet second{std::vector<double>(2 * n)};
    for (int i = 0; i < n; ++i) {
        const double x = first.xy[2 * i], y = first.xy[2 * i + 1];
        // Scale 2, a rotation with cosine 0.6 and sine 0.8, then the shift (1, -3). Point 0 at
        // (0.1, 0.2) goes to (0.8, -2.6) and is stored as point 3. There is no reflection, so each
        // triangle keeps its orientation.
        second.xy[2 * sigma[i]] = 2.0 * (0.6 * x - 0.8 * y) + 1.0;
        second.xy[2 * sigma[i] + 1] = 2.0 * (0.8 * x + 0.6 * y) - 3.0;
    }
    const std::vector<std::int32_t> triangles{0, 1, 2, 4, 2, 3, 1, 3, 0};
    const Affinities a = buildAffinities(first, second, triangles, 4, 0.0);
    // Three triangles with four neighbours each make twelve entries. Set 2 has enough triples for
    // every triangle to receive its full number.
    ASSERT_EQ(a.count(), 3 * 4);
    for (std::int32_t index : a.indices) EXPECT_TRUE(index >= 0 && index < n * n);
    for (int t = 0; t < 3; ++t) {
        // The entries of one triangle are contiguous and ordered by distance, so triangle t starts
        // at 4 * t.
        const int e = 4 * t;  // the first of the triangle's entries is its nearest
        // The indices are three columns of count() values, one per vertex, hence the step of v *
        // count(). For triangle (0, 1, 2) the nearest entry must hold 0 + 3 * 5 = 15, 1 + 0 * 5 =
        // 1 and 2 + 4 * 5 = 22.
        for (int v = 0; v < 3; ++v) {
            const int point = triangles[3 * t + v];
            EXPECT_EQ(a.indices[e + v * a.count()], point + sigma[point] * n) << "triangle " << t << " vertex " << v;
        }
        // A descriptor distance of 0 gives the value exp(0) = 1; the tolerance covers the rounding
        // of the transformed coordinates.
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
    // Copies of the third point, (0.5, 0.8). Any triple that takes two of the nine equal points is
    // degenerate.
    for (int c = 0; c < 8; ++c) second.xy.insert(second.xy.end(), {0.5, 0.8});
    // These lie on the line from (0.1, 0.2) to (0.9, 0.1), which falls by 0.125 per unit of x: at
    // x = 0.5 it is at 0.2 - 0.4 * 0.125 = 0.15.
    second.xy.insert(second.xy.end(), {0.5, 0.15, 0.3, 0.175, 0.7, 0.125});
    // Point 3 repeats point 0, so the second triangle below, (0, 3, 1), is degenerate in set 1,
    // while the other two are proper triangles.
    const PointSet first{{0.0, 0.0, 1.0, 0.0, 0.4, 0.9, 0.0, 0.0, 0.5, 0.5}};
    const std::vector<std::int32_t> triangles{0, 1, 2, 0, 3, 1, 0, 4, 2};
    const int n1 = first.size();
    std::mt19937_64 random(5);
    const std::vector<std::int32_t> triangles2 = localTriangles(second, 6, 2, random);
    // The same demands are put on the index over all triangles of set 2 and on the one over a
    // sampled list, which here comes from localTriangles.
    for (const Affinities& a : {buildAffinities(first, second, triangles, 20, 0.0),
                                buildSampledAffinities(first, second, triangles, triangles2, 20, 0.0)}) {
        // Each triangle gets its full 20 neighbours, the degenerate one included: leaving out
        // uninformative triples of set 2 must not shorten a list while enough others remain.
        ASSERT_EQ(a.count(), 3 * 20);
        for (std::int32_t e = 0; e < a.count(); ++e) {
            double d[3];
            // An index is i + j * n1 with i below n1, so dividing by n1 gives back the set-2 point
            // j: with n1 = 5, index 17 is point 2 of set 1 with point 3 of set 2.
            tripleDescriptor(second.xy.data(), a.indices[e] / n1, a.indices[e + a.count()] / n1,
                             a.indices[e + 2 * a.count()] / n1, d);
            EXPECT_FALSE(d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) << "entry " << e;
        }
    }
}

// An ordered triple of set 2 that an entry may name, with its descriptor.
struct Triple {
    // Set-2 point indices in the order in which they pair with the first, second and third vertex
    // of a set-1 triangle.
    std::int32_t v[3];
    // Belongs to this order of the vertices; the rotations of one triangle are therefore kept as
    // separate triples.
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
    // Only the copy is reoriented. The descriptors and entries below use the vertices as the
    // caller listed them, since the columns of the result follow that order.
    std::vector<std::int32_t> oriented = triangles;
    orientClockwise(first, oriented);
    std::vector<std::int32_t> column[3];
    std::vector<double> distances;
    for (std::size_t t = 0; t < nT; ++t) {
        double q[3];
        tripleDescriptor(first.xy.data(), triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2], q);
        // A second vertex changed by orientClockwise shows that the triangle ran the other way.
        // Without a storedReversed list the triangle is compared with stored whatever its
        // orientation, so such a caller has to orient its triangles first.
        const bool reversed = storedReversed && oriented[3 * t + 1] != triangles[3 * t + 1];
        const std::vector<Triple>& from = reversed ? *storedReversed : stored;
        std::vector<std::pair<double, std::size_t>> byDistance;
        for (std::size_t s = 0; s < from.size(); ++s) {
            // The triple keeps its place in the list although it is skipped, so s still numbers
            // the listed order that decides ties.
            if (from[s].d[0] == 0.0 && from[s].d[1] == 0.0 && from[s].d[2] == 0.0) continue;
            double sum = 0.0;
            // The order of the additions matters: the values are later compared with ==, and a
            // floating-point sum taken in another order can differ in its last bit.
            for (int i = 0; i < 3; ++i) sum += (q[i] - from[s].d[i]) * (q[i] - from[s].d[i]);
            byDistance.push_back({sum, s});
        }
        // Pairs sort by distance first and by position in the list second, which gives the tie
        // rule without a comparator of its own.
        std::sort(byDistance.begin(), byDistance.end());
        // A request for more neighbours than there are usable triples names all of them, which is
        // what the cases with 100000 neighbours rely on.
        for (std::size_t e = 0; e < std::min<std::size_t>(neighbours, byDistance.size()); ++e) {
            for (int i = 0; i < 3; ++i)
                column[i].push_back(triangles[3 * t + i] + from[byDistance[e].second].v[i] * n1);
            distances.push_back(byDistance[e].first);
        }
    }
    // A scale of 0 or less asks for the mean squared distance over the kept entries of all
    // triangles. Squared distances 0, 0.01 and 0.02 give the scale 0.01 and the values 1, exp(-1)
    // and exp(-2).
    if (scale <= 0.0) {
        double total = 0.0;
        for (double d2 : distances) total += d2;
        scale = total / static_cast<double>(distances.size());
        // The negated comparison catches two cases: a mean of 0, when every kept triple fits
        // exactly, and the NaN of 0 / 0 when there are no entries. Dividing by either would put
        // NaN into the values.
        if (!(scale > 0.0)) scale = 1.0;
    }
    Affinities a;
    // The three columns are laid end to end, so vertex i of entry e is found at e + i * count().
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
                // The loops run over ordered triples, so those that repeat a point have to be
                // passed over here.
                if (j == k || k == l || j == l) continue;
                std::vector<std::int32_t> oriented{j, k, l};
                // Sorting first gives all six orders of a triangle the same input, so they agree
                // on one orientation even where the points are collinear and have none. Exactly
                // three of the six orders are then kept: 11 points give 11 * 10 * 9 / 2 = 495
                // triples.
                std::sort(oriented.begin(), oriented.end());
                orientClockwise(points, oriented);
                if (reversed) std::swap(oriented[1], oriented[2]);
                bool rotation = false;
                // Tries the three starting points of the cycle. For the orientation (2, 5, 7) it
                // accepts (2, 5, 7), (5, 7, 2) and (7, 2, 5), and refuses (2, 7, 5).
                for (int r = 0; r < 3; ++r)
                    rotation = rotation || (oriented[r] == j && oriented[(r + 1) % 3] == k && oriented[(r + 2) % 3] == l);
                if (rotation) triples.push_back(describedTriple(points, j, k, l));
            }
    return triples;
}

// Uniform points in the unit square; the caller's generator advances, so the order of the calls
// decides which points each set gets.
PointSet randomPoints(int n, std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    PointSet p{std::vector<double>(2 * n)};
    for (double& x : p.xy) x = unit(random);
    return p;
}

// Points of a grid, in a scrambled order: congruent triangles (equal
// descriptors, ties at every distance) and collinear triples.
PointSet gridPoints(int side, std::mt19937_64& random) {
    // Cell numbers in random order, so that a point's index says nothing about its place and ties
    // cannot be settled correctly by accident of the layout.
    std::vector<int> order(side * side);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    PointSet p{std::vector<double>(2 * order.size())};
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Cell number to column and row: with side 4, cell 7 is the point (3, 1). The coordinates
        // are small integers, which is why congruent triangles can tie exactly.
        p.xy[2 * i] = order[i] % side;
        p.xy[2 * i + 1] = order[i] / side;
    }
    return p;
}

// Compares entry by entry, in order, and stops at the first difference: after one displaced entry
// the rest would mostly repeat the same message.
void expectSameEntries(const Affinities& found, const Affinities& scanned, const std::string& what) {
    ASSERT_EQ(found.count(), scanned.count()) << what;
    const std::int32_t n = found.count();
    for (std::int32_t e = 0; e < n; ++e) {
        // Equality is exact on purpose. The scan adds and scales in a fixed order, so a value that
        // differs in its last bit counts as a difference too.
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

// One row of the table used by both comparisons with the linear scan. grid chooses between
// gridPoints and randomPoints, and a scale of 0 leaves the scale to the mean squared distance.
struct IndexCase {
    const char* name;
    bool grid;
    int neighbours;
    double scale;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

// From one nearest to more than all rotations of all triangles, so that the
// three lists are cut short, cut at the set's size or not cut at all; on a
// grid, the few nearest are cut among equally near ones.
const auto kIndexCases = ::testing::Values(
    IndexCase{"RandomOneNeighbour", false, 1, 0.0}, IndexCase{"RandomFew", false, 7, 0.0},
    IndexCase{"RandomMoreThanAThird", false, 150, 0.0}, IndexCase{"RandomAll", false, 100000, 0.0},
    IndexCase{"RandomGivenScale", false, 40, 0.02}, IndexCase{"GridOneNeighbour", true, 1, 0.0},
    IndexCase{"GridThree", true, 3, 0.0}, IndexCase{"GridFew", true, 13, 0.0}, IndexCase{"GridMany", true, 333, 0.0},
    IndexCase{"GridAll", true, 100000, 0.0});

// Carries only the parameter; each TEST_P on it runs once for every row of kIndexCases.
class StoreOnceIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(StoreOnceIndex, EveryTripleGivesTheEntriesOfALinearScan) {
    // Set 1's triangles in both orientations: those that run
    // counter-clockwise are compared with the triples of set 2 that do.
    const IndexCase& c = GetParam();
    std::mt19937_64 random(21);
    // Set 1 is drawn before set 2 from one stream, 9 and 16 points on grids or 8 and 11 at random.
    // The sets stay small because the scan compares each triangle with every ordered triple.
    const PointSet first = c.grid ? gridPoints(3, random) : randomPoints(8, random);
    const PointSet second = c.grid ? gridPoints(4, random) : randomPoints(11, random);
    std::vector<std::int32_t> triangles = allTriangles(first.size());
    // The triples in the other orientation, which the scan uses for the set-1 triangles that
    // orientClockwise would change; the clockwise ones serve the rest.
    std::vector<Triple> reversed = clockwiseTriples(second, true);
    expectSameEntries(buildAffinities(first, second, triangles, c.neighbours, c.scale),
                      scannedAffinities(first, triangles, clockwiseTriples(second), c.neighbours, c.scale, &reversed),
                      c.name);
}

// The same comparison when set 2 is described by a given list of triangles and not by all of them,
// with some triangles repeated in the list.
TEST_P(StoreOnceIndex, ListedTrianglesGiveTheEntriesOfALinearScan) {
    const IndexCase& c = GetParam();
    std::mt19937_64 random(22);
    const PointSet first = c.grid ? gridPoints(3, random) : randomPoints(8, random);
    const PointSet second = c.grid ? gridPoints(5, random) : randomPoints(30, random);
    std::vector<std::int32_t> triangles = allTriangles(first.size());
    // Set 1 is oriented beforehand because the scan below receives no list for the other
    // orientation.
    orientClockwise(first, triangles);
    std::vector<std::int32_t> triangles2 = localTriangles(second, 5, 2, random);
    // Some listed twice, from another vertex: the same rotations, equally near.
    for (std::size_t t = 0; t < 30; t += 3)
        triangles2.insert(triangles2.end(), {triangles2[3 * t + 2], triangles2[3 * t], triangles2[3 * t + 1]});
    // Each listed triangle (a, b, c) yields (a, b, c), (b, c, a) and (c, a, b), in the order of
    // the list. This order is part of the expected result: repeated triangles are appended at the
    // end, so their rotations lose ties against the earlier ones.
    std::vector<Triple> rotations;
    for (std::size_t t = 0; t < triangles2.size(); t += 3)
        for (int r = 0; r < 3; ++r)
            rotations.push_back(describedTriple(second, triangles2[t + r], triangles2[t + (r + 1) % 3],
                                                triangles2[t + (r + 2) % 3]));
    expectSameEntries(buildSampledAffinities(first, second, triangles, triangles2, c.neighbours, c.scale),
                      scannedAffinities(first, triangles, rotations, c.neighbours, c.scale), c.name);
}

// GoogleTest builds test names from these strings, so the names in the table must be unique and
// consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, StoreOnceIndex, kIndexCases, [](const auto& info) { return std::string(info.param.name); });

// Runs sampling, affinities and matching on 15 points that all have an exact partner. With no
// noise or outliers, anything short of a perfect result is a failure.
TEST(Pipeline, BothMethodsMatchANoiseFreeProblemExactly) {
    std::mt19937_64 random(11);
    const SyntheticProblem problem = makeSyntheticProblem({15, 0, 0.0}, random);
    const PipelineParameters parameters;
    // Thirty triangles for each of the 15 points, 450 in all; with 15 neighbours each, the
    // affinities hold up to 6750 entries.
    const auto triangles = sampleTriangles(15, 30, random);
    const Affinities a = buildAffinities(problem.first, problem.second, triangles, 15, 0.0);
    for (Method method : {Method::RandomWalk, Method::PowerIteration}) {
        const Matching m = matchAffinities(method, a, 15, 15, parameters);
        EXPECT_EQ(accuracy(m.match, problem.truth, 15), 1.0) << methodName(method);
        // The score of the result must also equal that of the true matching under the same
        // affinities.
        EXPECT_DOUBLE_EQ(matchingScore(a, m.match, 15, 15), matchingScore(a, problem.truth, 15, 15));
        for (double c : m.confidence) EXPECT_TRUE(c >= 0.0 && c <= 1.0);
    }
}

// Six points with a partner and three without in each set, free of noise, so that the geometry can
// be checked almost to rounding.
TEST(SyntheticProblem, TruthMapsInliersOntoTheirTransformedCopies) {
    std::mt19937_64 random(2);
    const SyntheticProblem p = makeSyntheticProblem({6, 3, 0.0}, random);
    EXPECT_EQ(p.first.size(), 9);
    EXPECT_EQ(p.second.size(), 9);
    std::set<int> partners;
    for (int i = 0; i < 9; ++i) {
        // The partnered points come first in set 1; from index 6 on there is no partner, marked by
        // -1.
        if (i >= 6) EXPECT_EQ(p.truth[i], -1);
        else partners.insert(p.truth[i]);
    }
    // The set drops duplicates, so a size of 6 shows that no two points share a partner.
    EXPECT_EQ(partners.size(), 6u);
    // A similarity keeps distance ratios: compare |01| / |02| in both sets.
    const auto dist = [](const PointSet& s, int a, int b) {
        return std::hypot(s.xy[2 * a] - s.xy[2 * b], s.xy[2 * a + 1] - s.xy[2 * b + 1]);
    };
    // The unknown scale cancels in the ratio, and rotation and shift leave distances alone, so the
    // test needs no access to the transform that was drawn.
    EXPECT_NEAR(dist(p.first, 0, 1) / dist(p.first, 0, 2),
                dist(p.second, p.truth[0], p.truth[1]) / dist(p.second, p.truth[0], p.truth[2]), 1e-12);
}

// One input text with either the points it must give or the full error message; an empty error
// selects the first kind.
struct CsvCase {
    const char* name;
    // A std::string, because some texts contain NUL bytes. Those are built with an explicit
    // length, since construction from a plain literal would stop at the first NUL.
    std::string text;
    std::vector<double> xy;  // expected points, when error is empty
    std::string error;
    PointFileOptions options = {};
};

void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

class ReadPoints : public ::testing::TestWithParam<CsvCase> {};

// Parses the text from memory under the name pts.csv, which is why that name opens each expected
// message.
TEST_P(ReadPoints, ParsesOrNamesTheBadLine) {
    const CsvCase& c = GetParam();
    std::istringstream in(c.text);
    if (c.error.empty()) {
        // The coordinates are compared exactly, so parsing must give the same double as the
        // compiler does for the literal, down to subnormal values such as 1e-320.
        EXPECT_EQ(readPoints(in, "pts.csv", c.options).xy, c.xy);
        return;
    }
    try {
        readPoints(in, "pts.csv", c.options);
        // Reached only when the bad text was accepted; FAIL then ends the test.
        FAIL() << "no error";
    } catch (const InputError& e) {
        // The whole message is compared: file name, line, expectation and quoted text. Changing
        // the wording of an error means changing this table.
        EXPECT_EQ(std::string(e.what()), c.error);
    }
}

// x from column 2 and y from column 3, counted from 1, as for a file with the columns id,x,y.
const PointFileOptions kColumns23{PointColumns{2, 3}};

// The lines that Octave 8 writes for [1 2.5; -3 4e-7] with save -ascii, and with -tabs.
const char* kOctaveAscii = " 1.00000000e+00 2.50000000e+00\n -3.00000000e+00 4.00000000e-07\n";
const char* kOctaveTabs = "1.00000000e+00\t2.50000000e+00\n-3.00000000e+00\t4.00000000e-07\n";

// A first line counts as a header only if none of its fields is a number: "x1,y1" is skipped,
// "x,2" is an error, and so is a second header. Blank and comment lines still count in line
// numbers, so the bad third line after a blank one is reported as 3. Literals are split after
// escapes such as "\x7f" "ELF" because a hexadecimal escape would otherwise swallow the E.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadPoints,
    ::testing::Values(
        CsvCase{"Plain", "1,2\n3.5,-4e-1\n", {1, 2, 3.5, -0.4}, ""},
        CsvCase{"HeaderBlanksCommentsAndCrLf", "x, y\r\n\r\n# a comment\n 1 , 2 \r\n3,4", {1, 2, 3, 4}, ""},
        CsvCase{"Empty", "", {}, ""},
        CsvCase{"ThreeFields", "1,2\n1,2,3\n", {}, "pts.csv:2: expected 2 numbers separated by ',', found \"1,2,3\""},
        CsvCase{"WordsAfterData", "1,2\nx,y\n", {}, "pts.csv:2: expected a finite number in column 1, found \"x,y\""},
        CsvCase{"Semicolon", "1;2\n", {1, 2}, ""},
        CsvCase{"NotANumber", "# header\nnan,1\n", {},
                "pts.csv:2: expected a finite number in column 1, found \"nan,1\""},
        CsvCase{"Overflow", "1e999,2\n", {}, "pts.csv:1: expected a finite number in column 1, found \"1e999,2\""},
        CsvCase{"MissingField", "1,2\n\n3,\n", {}, "pts.csv:3: expected a finite number in column 2, found \"3,\""},
        CsvCase{"TrailingText", "1,2abc\n", {}, "pts.csv:1: expected a finite number in column 2, found \"1,2abc\""},
        CsvCase{"ByteOrderMark", "\xEF\xBB\xBF" "1,2\n3,4\n", {1, 2, 3, 4}, ""},
        CsvCase{"ByteOrderMarkAndHeader", "\xEF\xBB\xBF" "x,y\n1,2\n", {1, 2}, ""},
        CsvCase{"HeaderWithDigits", "x1,y1\n1,2\n", {1, 2}, ""},
        CsvCase{"HeaderAfterComment", "# points\nlon 2,lat 2\n1,2\n", {1, 2}, ""},
        CsvCase{"Subnormal", "1e-320,-4.9e-324\n", {1e-320, -4.9e-324}, ""},
        CsvCase{"SignAndUnderflowToZero", "+1,1e-400\n", {1, 0}, ""},
        CsvCase{"TwoHeaders", "x,y\nx,y\n1,2\n", {}, "pts.csv:2: expected a finite number in column 1, found \"x,y\""},
        CsvCase{"HalfNumericFirstLine", "x,2\n1,2\n", {},
                "pts.csv:1: expected a finite number in column 1, found \"x,2\""},
        CsvCase{"ControlBytesEscaped", std::string("\x7f" "ELF\x01\x00,\x02", 8), {},
                "pts.csv:1: expected text, found a NUL byte (not a text file): \"\\x7fELF\\x01\\x00,\\x02\""},
        CsvCase{"LongLineCut", std::string(100, 'z') + "\n", {},
                "pts.csv:1: expected 2 numbers separated by ',', ';', a tab or blanks, found \"" +
                    std::string(40, 'z') + "...\""},
        // The separator of the first data line, on every line.
        CsvCase{"SemicolonWithHeader", "x;y\n1.5; -2\n", {1.5, -2}, ""},
        CsvCase{"TabWithHeader", "point x\tpoint y\n1\t2\n 3 \t4\n", {1, 2, 3, 4}, ""},
        CsvCase{"OctaveSaveAscii", kOctaveAscii, {1, 2.5, -3, 4e-7}, ""},
        CsvCase{"OctaveSaveAsciiTabs", kOctaveTabs, {1, 2.5, -3, 4e-7}, ""},
        CsvCase{"BlankHeaderAndRunsOfSpacesAndTabs", "x y\n\t1  2\n 3 \t  4\n", {1, 2, 3, 4}, ""},
        CsvCase{"SemicolonFileWithACommaLine", "1;2\n3,4\n", {},
                "pts.csv:2: expected 2 numbers separated by ';', found \"3,4\""},
        CsvCase{"TabFileWithABlanksLine", "1\t2\n3 4\n", {},
                "pts.csv:2: expected 2 numbers separated by a tab, found \"3 4\""},
        CsvCase{"BlanksFileWithACommaLine", "1 2\n3,4\n", {},
                "pts.csv:2: expected 2 numbers separated by blanks, found \"3,4\""},
        CsvCase{"DecimalComma", "x;y\n1,5;2\n", {},
                "pts.csv:2: expected a finite number in column 1 (the decimal separator is '.', not ','), "
                "found \"1,5;2\""},
        CsvCase{"DecimalCommaBetweenTabs", "1,5\t2,5\n", {},
                "pts.csv:1: expected a finite number in column 1 (the decimal separator is '.', not ','), "
                "found \"1,5\\x092,5\""},
        CsvCase{"HeaderOfAnotherSeparator", "x,y\n1;2\n", {},
                "pts.csv:1: expected a header of 2 columns separated by ';', found \"x,y\""},
        CsvCase{"HeaderOfMoreColumns", "x,y,z\n1,2\n", {},
                "pts.csv:1: expected a header of 2 columns separated by ',', found \"x,y,z\""},
        // Chosen columns; without them, a third column is refused.
        CsvCase{"Columns", "id,x,y\n1,0.5,0.7\n2, 1 ,2\n", {0.5, 0.7, 1, 2}, "", kColumns23},
        CsvCase{"ColumnsInEitherOrderBesideTextAndEmptyCells", "a,1,,2\nb c,3,,4\n", {2, 1, 4, 3}, "",
                PointFileOptions{PointColumns{4, 2}}},
        CsvCase{"TabColumnsWithSpacesAndEmptyCells", "x\tnote\ty\n1\t\t2\n3\ta b\t4\n", {1, 2, 3, 4}, "",
                PointFileOptions{PointColumns{1, 3}}},
        CsvCase{"TabEmptyFirstCell", "\t1\t2\nA\t3\t4\n", {1, 2, 3, 4}, "", kColumns23},
        CsvCase{"ThirdColumnWithoutColumns", "id,x,y\n1,0.5,0.7\n", {},
                "pts.csv:2: expected 2 numbers separated by ',', found 3 columns (choose x and y with --columns "
                "X,Y): \"1,0.5,0.7\""},
        CsvCase{"ColumnsBeyondTheLine", "1,2\n", {},
                "pts.csv:1: expected at least 3 columns separated by ',', found \"1,2\"", kColumns23},
        CsvCase{"ColumnCountChanges", "1,2,3\n1,2,3,4\n", {},
                "pts.csv:2: expected 3 columns separated by ',', found \"1,2,3,4\"", kColumns23},
        CsvCase{"BlanksValueMissing", "1 2 3\n4 6\n", {},
                "pts.csv:2: expected 3 columns separated by blanks, found \"4 6\"", kColumns23},
        // Quotes as spreadsheets write them: a quoted number is a number.
        CsvCase{"QuotedEverything", "\"x\",\"y\"\n\"1.5\",\"2\"\n\"3\", \"-4\"\n", {1.5, 2, 3, -4}, ""},
        CsvCase{"QuotedNumbersAreNoHeader", "\"1\",\"2\"\n3,4\n", {1, 2, 3, 4}, ""},
        CsvCase{"QuotedTextWithSeparatorsAndQuotes", "\"a, b\",1,2\n\"say \"\"hi\"\"; \",3,4\n", {1, 2, 3, 4}, "",
                kColumns23},
        CsvCase{"QuoteNotClosed", "1,2\n\"3,4\n", {},
                "pts.csv:2: expected each quoted field to end with a quote, found \"\\x223,4\""},
        CsvCase{"TextAfterQuote", "\"1\"2,3\n", {},
                "pts.csv:1: expected each quoted field to end with a quote, found \"\\x221\\x222,3\""},
        // Only the whole field, as a decimal number.
        CsvCase{"Hexadecimal", "0x10,2\n", {}, "pts.csv:1: expected a finite number in column 1, found \"0x10,2\""},
        CsvCase{"NulInsideANumber", std::string("1,2\n3\0" "5,4\n", 10), {},
                "pts.csv:2: expected text, found a NUL byte (not a text file): \"3\\x005,4\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Two ways to fail: a path that cannot be opened, and a directory, whose error must speak of
// reading and not of opening. The texts after the last colon are the system's own.
TEST(PointFiles, UnreadableFilesSayWhy) {
    const struct {
        std::string path, message;
    } cases[] = {{"/nonexistent/points.csv", "/nonexistent/points.csv: cannot open the file: No such file or directory"},
                 {::testing::TempDir(), ": cannot read the file: Is a directory"}};
    for (const auto& c : cases) {
        try {
            readPointsFile(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const InputError& e) {
            // Only a part is searched for, because the temporary directory's path differs between
            // machines.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Indices are 0-based in memory and 1-based in the file: match[0] = 2 becomes the row 1,3. Point 2
// has no partner (-1) and gets no row at all.
TEST(PointFiles, WritesOneBasedMatchesWithConfidence) {
    Matching m;
    m.match = {2, -1, 0};
    m.confidence = {0.5, 0.0, 0.25};
    std::ostringstream out;
    writeMatches(out, m);
    EXPECT_EQ(out.str(), "point1,point2,confidence\n1,3,0.5\n3,1,0.25\n");
}

// The part of an SVG text inside <g id="NAME"> ... </g>.
std::string svgGroup(const std::string& svg, const std::string& name) {
    // The opening tag must match exactly, with id as its only attribute. The text ends at the
    // first closing tag, so this serves groups that contain no group of their own.
    const auto start = svg.find("<g id=\"" + name + "\">");
    // A missing group gives an empty text, in which occurrences finds nothing, so the counts
    // expected by the tests fail.
    if (start == std::string::npos) return "";
    return svg.substr(start, svg.find("</g>", start) - start);
}

// The search resumes one character after each hit, so overlapping hits count separately: "aa"
// occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// One match of each kind: point 0 goes to its true partner 0, point 1 goes to 2 where 1 is true,
// and point 2 goes to 1 although it has no partner. The legend and the line colours must each show
// one of every kind.
TEST(PointFiles, PictureColoursMatchesByTruthAndMarksOutliersOfBothSets) {
    const PointSet a{{0, 0, 1, 0, 0, 1}}, b{{0, 0, 2, 0, 0, 2, 5, 5}};
    std::ostringstream out;
    writeMatchingSvg(out, a, b, {0, 2, 1}, {0, 1, -1});
    const std::string svg = out.str();
    EXPECT_NE(svg.find("<svg xmlns"), std::string::npos);
    EXPECT_NE(svg.find("1 correct (green), 1 wrong (red), 1 from outliers of set 1"), std::string::npos) << svg;
    const std::string matches = svgGroup(svg, "matches");
    // Counted inside the group of the match lines only, since the same colours may appear
    // elsewhere in the picture.
    EXPECT_EQ(occurrences(matches, "#1a9641"), 1u);
    EXPECT_EQ(occurrences(matches, "#d7191c"), 1u);
    EXPECT_EQ(occurrences(matches, "#999999"), 1u);
    // Set 1's outlier (point 3) is hollow; set 2's points 3 and 4 have no true partner.
    EXPECT_EQ(occurrences(svgGroup(svg, "set1"), "fill=\"white\""), 1u);
    EXPECT_EQ(occurrences(svgGroup(svg, "set2"), "fill=\"white\" stroke=\"#999999\""), 2u);
}

// Checks the labels of a picture drawn without a truth: escaped file names, the method, opacity
// from confidence, and point numbers.
TEST(PointFiles, PictureShowsConfidenceNumbersAndNames) {
    const PointSet a{{0, 0, 1, 0, 0, 1}}, b{{0, 0, 2, 0, 0, 2}};
    MatchingPicture labels;
    // The names contain characters that have a meaning in XML; unescaped, they would break the
    // picture, so the test looks for the escaped forms.
    labels.firstName = "left <1>.csv";
    labels.secondName = "right & more.csv";
    labels.method = "random walk (dravel)";
    // The expected opacities follow 0.15 + 0.85 * confidence: 1 gives 1.00, 0 gives 0.15, so that
    // the line stays visible, and 0.5 gives 0.575, printed as 0.57.
    labels.confidence = {1.0, 0.0, 0.5};
    labels.numbers = true;
    std::ostringstream out;
    writeMatchingSvg(out, a, b, {0, 1, 2}, {}, labels);
    const std::string svg = out.str();
    for (const char* part : {"set 1: left &lt;1&gt;.csv (3 points)", "set 2: right &amp; more.csv (3 points)",
                             "random walk (dravel)", "stroke-opacity=\"1.00\"", "stroke-opacity=\"0.15\"",
                             "stroke-opacity=\"0.57\"", ">3</text>"})
        EXPECT_NE(svg.find(part), std::string::npos) << part << " missing from\n" << svg;
    // Three points in each of the two sets, each with its number.
    EXPECT_EQ(occurrences(svg, "class=\"number\""), 6u);
}

TEST(OverlaySimilarity, LeastSquaresRecoversTheTransformFromTheUsedPairs) {
    // b = a under rotation by -0.5 rad, scale 1/2 and a shift; so the fit
    // maps b back to a by scale 2, rotation 0.5 rad.
    const PointSet a{{0, 0, 1, 0, 0, 1, 2, 3, -1, 2}};
    PointSet b;
    const double c = std::cos(-0.5) / 2, s = std::sin(-0.5) / 2;
    for (int p = 0; p < a.size(); ++p)
        b.xy.insert(b.xy.end(), {c * a.xy[2 * p] - s * a.xy[2 * p + 1] + 3, s * a.xy[2 * p] + c * a.xy[2 * p + 1] - 1});
    b.xy.insert(b.xy.end(), {40, -40});  // a wrong partner, left out of the fit
    // Point 4 is paired with index 5, the stray point, and its flag is false. If the flag were
    // ignored, the pair would pull the fit far from the expected scale and angle.
    const OverlaySimilarity fit = fitOverlaySimilarity(a, b, {0, 1, 2, 3, 5}, {true, true, true, true, false});
    ASSERT_TRUE(fit.valid);
    EXPECT_EQ(fit.pairs, 4);
    EXPECT_NEAR(fit.scale, 2.0, 1e-12);
    EXPECT_NEAR(fit.angle, 0.5, 1e-12);
    for (int p = 0; p < 4; ++p) {
        const double x = b.xy[2 * p], y = b.xy[2 * p + 1];
        // The linear part of the fit as r = scale * cos(angle) and i = scale * sin(angle); applied
        // to a point of b, followed by the shift, it must return the partner in a.
        const double r = fit.scale * std::cos(fit.angle), i = fit.scale * std::sin(fit.angle);
        EXPECT_NEAR(r * x - i * y + fit.dx, a.xy[2 * p], 1e-12);
        EXPECT_NEAR(i * x + r * y + fit.dy, a.xy[2 * p + 1], 1e-12);
    }
    // A single pair fixes a shift but neither scale nor angle, so the fit is reported as not valid
    // although all flags are true.
    EXPECT_FALSE(fitOverlaySimilarity(a, b, {0, -1, -1, -1, -1}, {true, true, true, true, true}).valid);
    // Two pairs are not enough either when both name the same point of set 2: no scale can stretch
    // a distance of 0 to the distance 1 between points 0 and 1 of set 1.
    EXPECT_FALSE(fitOverlaySimilarity(a, b, {0, 0, -1, -1, -1}, {true, true, true, true, true}).valid);  // one point of set 2
}

}  // namespace
