/*
 * Answers nearest-point queries through a nanoflann kd-tree and fits similarity transformations to
 * index pairs between two point sets. The tree reads coordinates straight from the caller's
 * PointSet through a small adaptor, so the set must stay alive and unchanged while its index is in
 * use. The trimmed fit repeatedly calls the plain fit, using squared residuals to choose the pairs
 * for the next round. The spatial median works on a single set and needs neither tree nor fit.
 */
#include "point_index.h"

#include <algorithm>
#include <cmath>

#include <nanoflann.hpp>

namespace matching {
namespace {

struct PointCloud {
    const PointSet& points;
    std::size_t kdtree_get_point_count() const { return static_cast<std::size_t>(points.size()); }
    double kdtree_get_pt(std::size_t index, std::size_t dim) const { return points.xy[2 * index + dim]; }
    // Returning false makes nanoflann compute the bounding box itself from the points.
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        return false;
    }
};

}  // namespace

struct PointIndex::Tree {
    // Must stay declared before index: members are initialised in declaration order, and index
    // keeps a reference to cloud.
    PointCloud cloud;
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, PointCloud>, PointCloud, 2, std::uint32_t>
        index;
    explicit Tree(const PointSet& points) : cloud{points}, index(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10)) {}
};

PointIndex::PointIndex(const PointSet& points) : tree_(std::make_unique<Tree>(points)) {}
// Defined here because unique_ptr needs the complete Tree to delete it.
PointIndex::~PointIndex() = default;

std::vector<std::int32_t> PointIndex::nearest(double x, double y, int k) const {
    // A negative k counts as 0, and k = 5 on a set of 3 points becomes 3.
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(k, 0)),
                                                     tree_->cloud.kdtree_get_point_count());
    std::vector<std::uint32_t> found(wanted);
    std::vector<double> squared(wanted);
    const double query[2] = {x, y};
    const std::size_t got = wanted == 0 ? 0 : tree_->index.knnSearch(query, wanted, found.data(), squared.data());
    return std::vector<std::int32_t>(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(got));
}

// Asks for k + 1 points because p normally finds itself. Coincident points can put p anywhere in
// the result or leave it out, so it is skipped by index and r caps the row at k. With n = 2 and k
// = 2, the row of point 0 is 1, -1.
std::vector<std::int32_t> nearestNeighbours(const PointSet& points, int k) {
    const int n = points.size();
    std::vector<std::int32_t> out(static_cast<std::size_t>(n) * k, -1);
    if (n == 0 || k <= 0) return out;
    const PointIndex index(points);
    for (int p = 0; p < n; ++p) {
        const std::vector<std::int32_t> near = index.nearest(points.xy[2 * p], points.xy[2 * p + 1], k + 1);
        int r = 0;
        for (std::int32_t q : near)
            if (q != p && r < k) out[static_cast<std::size_t>(p) * k + r++] = q;
    }
    return out;
}

Similarity fitSimilarity(const PointSet& from, const PointSet& to,
                         const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
    Similarity t;
    if (pairs.size() < 2) return t;
    double fx = 0, fy = 0, gx = 0, gy = 0;
    for (const auto& [i, a] : pairs) {
        fx += from.xy[2 * i];
        fy += from.xy[2 * i + 1];
        gx += to.xy[2 * a];
        gy += to.xy[2 * a + 1];
    }
    const double n = static_cast<double>(pairs.size());
    fx /= n, fy /= n, gx /= n, gy /= n;
    // With z = x + iy centred, the least-squares factor is sum(conj(z) w) / sum |z|^2.
    double re = 0, im = 0, norm = 0;
    // Taking (0,0), (1,0) to (0,0), (0,2) sums to re = 0, im = 1, norm = 0.5, so a = 0 and b = 2:
    // a quarter turn at scale 2.
    for (const auto& [i, a] : pairs) {
        const double x = from.xy[2 * i] - fx, y = from.xy[2 * i + 1] - fy;
        const double u = to.xy[2 * a] - gx, v = to.xy[2 * a + 1] - gy;
        re += x * u + y * v;
        im += x * v - y * u;
        norm += x * x + y * y;
    }
    // Written as a negation so that a NaN norm also returns the identity.
    if (!(norm > 0.0)) return t;
    t.a = re / norm;
    t.b = im / norm;
    // The shift takes the centroid of the from points exactly onto that of the to points.
    t.tx = gx - (t.a * fx - t.b * fy);
    t.ty = gy - (t.b * fx + t.a * fy);
    return t;
}

double squaredResidual(const Similarity& t, const PointSet& from, std::int32_t i, const PointSet& to, std::int32_t a) {
    double x, y;
    t.apply(from.xy[2 * i], from.xy[2 * i + 1], x, y);
    const double dx = x - to.xy[2 * a], dy = y - to.xy[2 * a + 1];
    return dx * dx + dy * dy;
}

Similarity fitSimilarityTrimmed(const PointSet& from, const PointSet& to,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
    Similarity t = fitSimilarity(from, to, pairs);
    std::vector<std::pair<std::int32_t, std::int32_t>> kept;
    std::vector<double> errors;
    for (int round = 0; round < 3 && pairs.size() >= 4; ++round) {
        errors.clear();
        // Errors are measured over all pairs, not just the kept ones, so a pair dropped in one
        // round can return in the next.
        for (const auto& [i, a] : pairs) errors.push_back(squaredResidual(t, from, i, to, a));
        std::vector<double> sorted = errors;
        // nth_element reorders its input, so it runs on a copy and errors stays aligned with
        // pairs. Squared errors 1, 1, 4, 100 give the median 4 and the limit 25, which drops only
        // the last pair.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double median = sorted[sorted.size() / 2];
        // 2.5 times the median distance: 6.25 times the median squared distance.
        kept.clear();
        for (std::size_t e = 0; e < pairs.size(); ++e)
            if (errors[e] <= 6.25 * median) kept.push_back(pairs[e]);
        if (kept.size() < 2) break;
        t = fitSimilarity(from, to, kept);
    }
    return t;
}

// Each step replaces the estimate by the mean of the points weighted by 1 / distance, so far
// points pull less. For x values 0, 0, 3 the centroid 1 gives weights 1, 1, 0.5 and moves to 0.6.
// An empty set gives (0, 0).
void spatialMedian(const PointSet& points, double& x, double& y) {
    const int n = points.size();
    x = y = 0.0;
    if (n == 0) return;
    for (int p = 0; p < n; ++p) {
        x += points.xy[2 * p];
        y += points.xy[2 * p + 1];
    }
    x /= n;
    y /= n;
    for (int iteration = 0; iteration < 100; ++iteration) {
        double wx = 0, wy = 0, w = 0;
        for (int p = 0; p < n; ++p) {
            const double d = std::hypot(points.xy[2 * p] - x, points.xy[2 * p + 1] - y);
            if (d < 1e-12) continue;  // a point at the estimate pulls in no direction
            wx += points.xy[2 * p] / d;
            wy += points.xy[2 * p + 1] / d;
            w += 1.0 / d;
        }
        // No weight means every point lies at the estimate, which is then already the answer.
        if (!(w > 0.0)) return;
        const double nx = wx / w, ny = wy / w;
        const double moved = std::hypot(nx - x, ny - y);
        x = nx;
        y = ny;
        if (moved < 1e-10) return;
    }
}

}  // namespace matching
