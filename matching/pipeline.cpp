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

// The real (non-sentinel) descriptors of set 2, as a nanoflann point cloud.
struct DescriptorCloud {
    std::vector<double> descriptors;   // 3 per entry
    std::vector<std::int32_t> triple;  // the column of the all-triples matrix
    std::size_t kdtree_get_point_count() const { return triple.size(); }
    double kdtree_get_pt(std::size_t index, std::size_t dim) const { return descriptors[3 * index + dim]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        return false;
    }
};

using DescriptorTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, DescriptorCloud>,
                                                           DescriptorCloud, 3, std::uint32_t>;

}  // namespace

SyntheticProblem makeSyntheticProblem(const SyntheticParameters& p, std::mt19937_64& random) {
    if (p.inliers < 0 || p.outliers < 0) throw std::invalid_argument("point counts must not be negative");
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gaussian(0.0, 1.0);
    const int n = p.inliers + p.outliers;

    SyntheticProblem problem;
    problem.inliers = p.inliers;
    problem.first.xy.resize(2 * static_cast<std::size_t>(n));
    for (double& coordinate : problem.first.xy) coordinate = unit(random);

    const double angle = 2.0 * kPi * unit(random);
    const double scale = 0.5 + unit(random);
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<double> moved(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < p.inliers; ++i) {
        const double x = problem.first.xy[2 * i], y = problem.first.xy[2 * i + 1];
        moved[2 * i] = scale * (c * x - s * y) + p.noise * gaussian(random);
        moved[2 * i + 1] = scale * (s * x + c * y) + p.noise * gaussian(random);
    }
    for (int i = p.inliers; i < n; ++i) {  // outliers of set 2, spread over the same area
        const double x = unit(random), y = unit(random);
        moved[2 * i] = scale * (c * x - s * y);
        moved[2 * i + 1] = scale * (s * x + c * y);
    }

    std::vector<int> order(n);  // set-2 position of each unshuffled point
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    problem.second.xy.resize(moved.size());
    problem.truth.assign(n, -1);
    for (int i = 0; i < n; ++i) {
        problem.second.xy[2 * order[i]] = moved[2 * i];
        problem.second.xy[2 * order[i] + 1] = moved[2 * i + 1];
        if (i < p.inliers) problem.truth[i] = order[i];
    }
    return problem;
}

std::vector<std::int32_t> sampleTriangles(int points, int perPoint, std::mt19937_64& random) {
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
    if (n2 > kMaxSecondSetPoints) throw std::invalid_argument("the second point set is too large");
    const auto nT = static_cast<std::int32_t>(triangles.size() / 3);
    std::vector<double> listed(3 * static_cast<std::size_t>(nT));
    std::vector<double> all(3 * static_cast<std::size_t>(n2) * n2 * n2);
    describeTriples(first.xy.data(), n1, second.xy.data(), n2, triangles.data(), nT, listed.data(), all.data());

    DescriptorCloud cloud;
    for (std::size_t column = 0; column < all.size() / 3; ++column) {
        if (all[3 * column] == kRepeatedIndexSentinel) continue;
        cloud.descriptors.insert(cloud.descriptors.end(), all.begin() + 3 * column, all.begin() + 3 * column + 3);
        cloud.triple.push_back(static_cast<std::int32_t>(column));
    }
    Affinities affinities;
    if (cloud.triple.empty() || nT == 0 || neighbours < 1) return affinities;
    const DescriptorTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));

    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(neighbours), cloud.triple.size());
    std::vector<std::uint32_t> found(k);
    std::vector<double> squared(k);
    std::vector<std::int32_t> a, b, c;
    std::vector<double> distances;
    for (std::int32_t t = 0; t < nT; ++t) {
        const std::size_t got = tree.knnSearch(&listed[3 * static_cast<std::size_t>(t)], k, found.data(), squared.data());
        for (std::size_t r = 0; r < got; ++r) {
            const std::int32_t column = cloud.triple[found[r]];
            const std::int32_t j = column / (n2 * n2), kk = (column / n2) % n2, l = column % n2;
            a.push_back(triangles[3 * t] + j * n1);
            b.push_back(triangles[3 * t + 1] + kk * n1);
            c.push_back(triangles[3 * t + 2] + l * n1);
            distances.push_back(squared[r]);
        }
    }
    if (scale <= 0.0) {
        const double mean = std::accumulate(distances.begin(), distances.end(), 0.0) / distances.size();
        scale = mean > 0.0 ? mean : 1.0;
    }
    affinities.indices = a;
    affinities.indices.insert(affinities.indices.end(), b.begin(), b.end());
    affinities.indices.insert(affinities.indices.end(), c.begin(), c.end());
    for (double d2 : distances) affinities.values.push_back(std::exp(-d2 / scale));
    return affinities;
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
        const std::vector<double> X(K, 1.0 / static_cast<double>(K));
        randomWalkMatch(X.data(), n1, n2, nullptr, nullptr, 0, nullptr, nullptr, 0, affinities.indices.data(),
                        affinities.values.data(), affinities.count(), p.walkIterations, p.walkAlpha, result.data());
    } else {
        const std::vector<double> X(K, 1.0);
        double score = 0.0;
        runPowerIteration(X.data(), n1, n2, nullptr, nullptr, 0, nullptr, nullptr, 0, affinities.indices.data(),
                          affinities.values.data(), affinities.count(), p.powerWeighted, p.powerMode,
                          result.data(), &score);
    }

    // Discretise: the one-to-one matching of largest total value. A value
    // that is not finite (a degenerate problem) counts as nothing.
    std::vector<double> gain(K);
    for (int i = 0; i < n1; ++i)
        for (int a = 0; a < n2; ++a) {
            const double value = result[i + static_cast<std::size_t>(a) * n1];
            gain[static_cast<std::size_t>(i) * n2 + a] = std::isfinite(value) ? std::fabs(value) : 0.0;
        }
    Matching matching;
    matching.match = maximumGainAssignment(gain, n1, n2);
    matching.confidence.assign(n1, 0.0);
    for (int i = 0; i < n1; ++i) {
        if (matching.match[i] < 0) continue;
        double row = 0.0;
        for (int a = 0; a < n2; ++a) row += gain[static_cast<std::size_t>(i) * n2 + a];
        if (row > 0.0) matching.confidence[i] = gain[static_cast<std::size_t>(i) * n2 + matching.match[i]] / row;
    }
    matching.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return matching;
}

double accuracy(const std::vector<int>& match, const std::vector<int>& truth, int inliers) {
    if (inliers <= 0) return 1.0;
    int correct = 0;
    for (int i = 0; i < inliers; ++i) correct += match[i] >= 0 && match[i] == truth[i];
    return static_cast<double>(correct) / inliers;
}

double matchingScore(const Affinities& affinities, const std::vector<int>& match, int n1, int n2) {
    std::vector<double> x(static_cast<std::size_t>(n1) * n2, 0.0);
    for (int i = 0; i < n1; ++i)
        if (match[i] >= 0) x[i + static_cast<std::size_t>(match[i]) * n1] = 1.0;
    double score = 0.0;
    thirdOrderScore(affinities.indices.data(), affinities.values.data(), affinities.count(), x.data(), &score);
    return score;
}

}  // namespace matching
