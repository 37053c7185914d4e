/*
 * Turns two 2-D point sets into a one-to-one matching with a confidence for each match. Triangles
 * of set 1 go to buildAffinities or buildSampledAffinities, which describe them, look up their
 * nearest set-2 descriptors through a shared k-d tree search and return weighted candidate
 * triples. matchPoints runs one of two matchers on that list and discretises the values. The
 * candidate number i + a * n1 ties these steps together, so code that writes or reads the list
 * must keep to it. makeSyntheticProblem supplies data with a known answer, against which accuracy
 * measures a matching.
 */
#include "pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include <nanoflann.hpp>

#include "assignment.h"
#include "power_iteration.h"
#include "random_walk.h"
#include "third_order_score.h"
#include "triangle_descriptors.h"

namespace matching {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Descriptors of set 2, as a nanoflann point cloud: entry i has its three
// values at descriptors[3i ..] and names the ordered triple triple(i).
struct DescriptorCloud {
    std::vector<double> descriptors;
    // Must be set before a tree is built on the cloud, since the tree takes its number of points
    // from here and not from the vector's length.
    std::size_t count = 0;
    std::size_t kdtree_get_point_count() const { return count; }
    double kdtree_get_pt(std::size_t index, std::size_t dim) const { return descriptors[3 * index + dim]; }
    // Returning false makes nanoflann compute the bounding box itself from the points.
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        return false;
    }
};

using DescriptorTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, DescriptorCloud>,
                                                           DescriptorCloud, 3, std::uint32_t>;

// The kernel scale when none is given: the mean squared distance over the
// kept descriptors. With the number kept chosen from the set sizes, this
// tested better than scales from the nearest few alone, which make the
// affinities of the true, noisy triangles too small.
double adaptiveScale(const std::vector<double>& distances) {
    const double mean = distances.empty() ? 0.0
                                          : std::accumulate(distances.begin(), distances.end(), 0.0) /
                                                static_cast<double>(distances.size());
    // An empty list, or one where every distance is 0, falls back to 1 so that the division by the
    // scale stays defined.
    return mean > 0.0 ? mean : 1.0;
}

// Each listed triangle's `neighbours` nearest descriptors of the cloud, as
// entries of candidates; tripleOf(i) gives the set-2 points of entry i.
template <class TripleOf>
Affinities searchAffinities(const std::vector<double>& listed, const std::vector<std::int32_t>& triangles, int n1,
                            const DescriptorCloud& cloud, int neighbours, double scale, TripleOf tripleOf) {
    Affinities affinities;
    const std::size_t nT = triangles.size() / 3;
    // No entries at all rather than an error when there is nothing to search or to search for.
    if (cloud.count == 0 || nT == 0 || neighbours < 1) return affinities;
    // The tree refers to the cloud instead of copying it, so the cloud must stay unchanged until
    // the searches are done.
    const DescriptorTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));

    // A cloud of 6 descriptors asked for 10 neighbours gives 6 entries per triangle.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(neighbours), cloud.count);
    std::vector<std::uint32_t> found(k);
    std::vector<double> squared(k);
    std::vector<std::int32_t> a, b, c;
    std::vector<double> distances;
    for (std::size_t t = 0; t < nT; ++t) {
        const std::size_t got = tree.knnSearch(&listed[3 * t], k, found.data(), squared.data());
        for (std::size_t r = 0; r < got; ++r) {
            std::int32_t j, kk, l;
            tripleOf(found[r], j, kk, l);
            // Pairs each triangle vertex with the set-2 point in the same position of the triple:
            // with n1 = 10, vertex 3 and j = 2 give candidate 23.
            a.push_back(triangles[3 * t] + j * n1);
            b.push_back(triangles[3 * t + 1] + kk * n1);
            c.push_back(triangles[3 * t + 2] + l * n1);
            distances.push_back(squared[r]);
        }
    }
    // Chosen only after all searches, because the mean runs over the entries of every triangle;
    // the raw squared distances are kept until then.
    if (scale <= 0.0) scale = adaptiveScale(distances);
    // The three columns are laid end to end, so entry e has its candidates at e, e + count and e +
    // 2 * count.
    affinities.indices = a;
    affinities.indices.insert(affinities.indices.end(), b.begin(), b.end());
    affinities.indices.insert(affinities.indices.end(), c.begin(), c.end());
    // The distances are already squared: 0 gives affinity 1, and one equal to the scale gives
    // exp(-1), about 0.37.
    for (double d2 : distances) affinities.values.push_back(std::exp(-d2 / scale));
    return affinities;
}

}  // namespace

// All randomness comes from the caller's generator, so the order of the draws is part of the
// result for a given seed. Without rotation no angle is drawn, which shifts every later draw.
SyntheticProblem makeSyntheticProblem(const SyntheticParameters& p, std::mt19937_64& random) {
    if (p.inliers < 0 || p.outliers < 0) throw std::invalid_argument("point counts must not be negative");
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gaussian(0.0, 1.0);
    const auto draw = [&] { return p.gaussianPoints ? gaussian(random) : unit(random); };
    const int n1 = p.inliers + (p.outliersInBoth ? p.outliers : 0);
    const int n2 = p.inliers + p.outliers;

    SyntheticProblem problem;
    problem.inliers = p.inliers;
    problem.first.xy.resize(2 * static_cast<std::size_t>(n1));
    for (double& coordinate : problem.first.xy) coordinate = draw();

    const double angle = p.rotate ? 2.0 * kPi * unit(random) : 0.0;
    const double scale = p.scaleMin + (p.scaleMax - p.scaleMin) * unit(random);
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<double> moved(2 * static_cast<std::size_t>(n2));
    for (int i = 0; i < p.inliers; ++i) {
        const double x = problem.first.xy[2 * i], y = problem.first.xy[2 * i + 1];
        // Noise is added after the scaling, so its standard deviation is in set-2 units and does
        // not grow or shrink with the scale.
        moved[2 * i] = scale * (c * x - s * y) + p.noise * gaussian(random);
        moved[2 * i + 1] = scale * (s * x + c * y) + p.noise * gaussian(random);
    }
    for (int i = p.inliers; i < n2; ++i) {  // outliers of set 2, spread over the same area
        const double x = draw(), y = draw();
        moved[2 * i] = scale * (c * x - s * y);
        moved[2 * i + 1] = scale * (s * x + c * y);
    }

    std::vector<int> order(n2);  // set-2 position of each unshuffled point
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    problem.second.xy.resize(moved.size());
    // Outliers of set 1 keep the -1, since only inliers are given a partner below.
    problem.truth.assign(n1, -1);
    for (int i = 0; i < n2; ++i) {
        // order[i] is a destination, not a source: with order = {2, 0, 1}, point 0 lands at
        // position 2 and truth[0] becomes 2.
        problem.second.xy[2 * order[i]] = moved[2 * i];
        problem.second.xy[2 * order[i] + 1] = moved[2 * i + 1];
        if (i < p.inliers) problem.truth[i] = order[i];
    }
    return problem;
}

// Redraws until the three points differ. Nothing prevents the same triangle from being listed more
// than once.
std::vector<std::int32_t> sampleTriangles(int points, int perPoint, std::mt19937_64& random) {
    // With two points the redraw of c below could never end, as both values would be taken.
    if (points < 3) throw std::invalid_argument("a triangle needs at least three points");
    std::uniform_int_distribution<int> pick(0, points - 1);
    std::vector<std::int32_t> triangles;
    for (int a = 0; a < points; ++a)
        for (int t = 0; t < perPoint; ++t) {
            int b = pick(random), c = pick(random);
            while (b == a) b = pick(random);
            while (c == a || c == b) c = pick(random);
            triangles.insert(triangles.end(), {a, b, c});
        }
    return triangles;
}

Affinities buildAffinities(const PointSet& first, const PointSet& second,
                           const std::vector<std::int32_t>& triangles, int neighbours, double scale) {
    const int n1 = first.size(), n2 = second.size();
    // Checked before the allocation, which grows with the cube of n2: 24 * n2^3 bytes, or 375 MB
    // at 250 points, until the list is compacted.
    if (n2 > kAllTriplesMaxPoints) throw std::invalid_argument("the second point set is too large to describe whole");
    const auto nT = static_cast<std::int32_t>(triangles.size() / 3);
    std::vector<double> listed(3 * static_cast<std::size_t>(nT));
    DescriptorCloud cloud;
    cloud.descriptors.resize(3 * static_cast<std::size_t>(n2) * n2 * n2);
    describeTriples(first.xy.data(), n1, second.xy.data(), n2, triangles.data(), nT, listed.data(),
                    cloud.descriptors.data());
    // Keep the real descriptors in place, in column order, and where each came from.
    std::vector<std::int32_t> column;
    const std::size_t columns = cloud.descriptors.size() / 3;
    for (std::size_t from = 0; from < columns; ++from) {
        // The first value alone marks a column that holds no descriptor to search.
        if (cloud.descriptors[3 * from] == kRepeatedIndexSentinel) continue;
        // Compacts within the same array. The write position is at most the read position, so no
        // descriptor is overwritten before it has been read.
        std::copy_n(&cloud.descriptors[3 * from], 3, &cloud.descriptors[3 * column.size()]);
        column.push_back(static_cast<std::int32_t>(from));
    }
    cloud.count = column.size();
    cloud.descriptors.resize(3 * cloud.count);
    cloud.descriptors.shrink_to_fit();
    return searchAffinities(listed, triangles, n1, cloud, neighbours, scale,
                            [&](std::uint32_t i, std::int32_t& j, std::int32_t& k, std::int32_t& l) {
                                const std::int32_t at = column[i];
                                // Undoes the column number (j * n2 + k) * n2 + l: with n2 = 10,
                                // column 347 is the triple (3, 4, 7). It needs the original
                                // column, as the tree only knows compacted entries.
                                j = at / (n2 * n2);
                                k = (at / n2) % n2;
                                l = at % n2;
                            });
}

Affinities buildSampledAffinities(const PointSet& first, const PointSet& second,
                                  const std::vector<std::int32_t>& triangles,
                                  const std::vector<std::int32_t>& triangles2, int neighbours, double scale) {
    const int n1 = first.size(), n2 = second.size();
    const auto nT = static_cast<std::int32_t>(triangles.size() / 3);
    const auto nT2 = static_cast<std::int32_t>(triangles2.size() / 3);
    std::vector<double> listed(3 * static_cast<std::size_t>(nT));
    describeTriples(first.xy.data(), n1, nullptr, 0, triangles.data(), nT, listed.data(), nullptr);
    // Each set-2 triangle (a, b, c) in its three rotations: the descriptor of
    // (b, c, a) is that of (a, b, c) rotated, (D1, D2, D0), exactly, so it is
    // computed once. Entry 3t + r is rotation r of triangle t.
    DescriptorCloud cloud;
    // Room for three rotations per triangle, though the call below fills only the first third, one
    // descriptor each.
    cloud.descriptors.resize(9 * static_cast<std::size_t>(nT2));
    describeTriples(second.xy.data(), n2, nullptr, 0, triangles2.data(), nT2, cloud.descriptors.data(), nullptr);
    // Runs from the last triangle down because the expansion is in place: triangle 1 writes to
    // 9..17, where triangles 3 to 5 had their descriptors, so those must have been expanded
    // already.
    for (std::size_t t = static_cast<std::size_t>(nT2); t-- > 0;) {
        const double d0 = cloud.descriptors[3 * t], d1 = cloud.descriptors[3 * t + 1], d2 = cloud.descriptors[3 * t + 2];
        double* out = &cloud.descriptors[9 * t];
        // The values are copied out first, since for triangle 0 the source and the target overlap.
        const double rotations[9] = {d0, d1, d2, d1, d2, d0, d2, d0, d1};
        std::copy_n(rotations, 9, out);
    }
    cloud.count = 3 * static_cast<std::size_t>(nT2);
    return searchAffinities(listed, triangles, n1, cloud, neighbours, scale,
                            [&](std::uint32_t i, std::int32_t& j, std::int32_t& k, std::int32_t& l) {
                                // Entry 7 is rotation 1 of triangle 2, so it names that triangle's
                                // vertices 1, 2 and 0 in this order, matching the rotated
                                // descriptor.
                                const std::int32_t* v = &triangles2[3 * (i / 3)];
                                const std::uint32_t r = i % 3;
                                j = v[r];
                                k = v[(r + 1) % 3];
                                l = v[(r + 2) % 3];
                            });
}

// Compares each match with its rivals in its row and column. The column extremes are gathered in
// one pass; the row is scanned only for matched points.
std::vector<double> matchConfidence(const std::vector<double>& gain, int n1, int n2, const std::vector<int>& match) {
    // The best and second-best value of every column, so that the best
    // alternative to (i, a) in column a is found without a scan per point.
    std::vector<double> best(n2, 0.0), second(n2, 0.0);
    std::vector<int> bestRow(n2, -1);
    for (int i = 0; i < n1; ++i)
        for (int a = 0; a < n2; ++a) {
            const double g = gain[static_cast<std::size_t>(i) * n2 + a];
            // A strict comparison leaves a tie with the earlier row and puts the equal value in
            // second, so two rows of 0.8 both see an alternative of 0.8.
            if (g > best[a]) {
                second[a] = best[a];
                best[a] = g;
                bestRow[a] = i;
            } else if (g > second[a]) {
                second[a] = g;
            }
        }
    std::vector<double> confidence(n1, 0.0);
    for (int i = 0; i < n1; ++i) {
        const int a = match[i];
        if (a < 0) continue;
        const double value = gain[static_cast<std::size_t>(i) * n2 + a];
        // Also keeps the division below away from 0; such a match has confidence 0.
        if (!(value > 0.0)) continue;
        // The row that holds the column's best must not be its own rival, so it is compared with
        // the second best.
        double alternative = bestRow[a] == i ? second[a] : best[a];
        for (int b = 0; b < n2; ++b)
            if (b != a) alternative = std::max(alternative, gain[static_cast<std::size_t>(i) * n2 + b]);
        // A value of 0.8 against 0.6 gives 0.25. The assignment maximises the total, so a single
        // match may have a larger rival; that counts as 0 instead of going negative.
        confidence[i] = alternative >= value ? 0.0 : 1.0 - alternative / value;
    }
    return confidence;
}

const char* methodName(Method method) {
    return method == Method::RandomWalk ? "random walk (dravel)" : "power iteration (sunmere)";
}

Matching matchPoints(Method method, const Affinities& affinities, int n1, int n2,
                     const PipelineParameters& p) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t K = static_cast<std::size_t>(n1) * n2;
    std::vector<double> result(K, 0.0);
    if (method == Method::RandomWalk) {
        // A uniform start whose entries sum to 1.
        const std::vector<double> X(K, 1.0 / static_cast<double>(K));
        // Only the last index and value list carries data; the two before it are passed as null
        // with a count of 0.
        randomWalkMatch(X.data(), n1, n2, nullptr, nullptr, 0, nullptr, nullptr, 0, affinities.indices.data(),
                        affinities.values.data(), affinities.count(), p.walkIterations, p.walkAlpha, result.data());
    } else {
        // sunmere normalises runs of N consecutive candidates (blocks) and
        // every N-th candidate (stripes). Candidate i + a * n1 is passed as
        // i * n2 + a, so that its blocks are the candidates of one set-1
        // point and its stripes those of one set-2 point, whatever the shape.
        std::vector<std::int32_t> indices(affinities.indices.size());
        for (std::size_t e = 0; e < indices.size(); ++e) {
            const std::int32_t k = affinities.indices[e];
            // With n1 = 3 and n2 = 4, candidate 7 is the pair i = 1, a = 2 and becomes 6.
            indices[e] = (k % n1) * n2 + k / n1;
        }
        const std::vector<double> X(K, p.powerStart);
        std::vector<double> byRow(K);
        double score = 0.0;
        runPowerIteration(X.data(), n1, n2, nullptr, nullptr, 0, nullptr, nullptr, 0, indices.data(),
                          affinities.values.data(), affinities.count(), p.powerWeighted, p.powerMode, byRow.data(),
                          &score);
        // Back to the i + a * n1 numbering, so that the discretisation reads both matchers'
        // results alike.
        for (int i = 0; i < n1; ++i)
            for (int a = 0; a < n2; ++a)
                result[i + static_cast<std::size_t>(a) * n1] = byRow[static_cast<std::size_t>(i) * n2 + a];
    }

    // Discretise: the one-to-one matching of largest total value. A value
    // that is not finite (a degenerate problem) counts as nothing.
    std::vector<double> gain(K);
    for (int i = 0; i < n1; ++i)
        for (int a = 0; a < n2; ++a) {
            const double value = result[i + static_cast<std::size_t>(a) * n1];
            // Stored row by row, the layout matchConfidence reads. The sign is dropped, so -0.4
            // weighs as much as 0.4.
            gain[static_cast<std::size_t>(i) * n2 + a] = std::isfinite(value) ? std::fabs(value) : 0.0;
        }
    Matching matching;
    matching.match = maximumGainAssignment(gain, n1, n2);
    matching.confidence = matchConfidence(gain, n1, n2, matching.match);
    matching.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return matching;
}

// Relies on the inliers being the first points of set 1, as makeSyntheticProblem places them;
// later entries are not looked at. Without inliers the result is 1.
double accuracy(const std::vector<int>& match, const std::vector<int>& truth, int inliers) {
    if (inliers <= 0) return 1.0;
    int correct = 0;
    // An unmatched point counts as wrong even where truth is -1 as well.
    for (int i = 0; i < inliers; ++i) correct += match[i] >= 0 && match[i] == truth[i];
    return static_cast<double>(correct) / inliers;
}

double matchingScore(const Affinities& affinities, const std::vector<int>& match, int n1, int n2) {
    // The matching as a 0/1 vector over the candidates, in the numbering of the affinity list; an
    // unmatched point leaves its candidates at 0.
    std::vector<double> x(static_cast<std::size_t>(n1) * n2, 0.0);
    for (int i = 0; i < n1; ++i)
        if (match[i] >= 0) x[i + static_cast<std::size_t>(match[i]) * n1] = 1.0;
    double score = 0.0;
    thirdOrderScore(affinities.indices.data(), affinities.values.data(), affinities.count(), x.data(), &score);
    return score;
}

}  // namespace matching
