/*
 * Answers nearest-point queries on a planar point set and fits similarities to matched pairs.
 * PointIndex builds its tree once, over the caller's set or over a deduplicated copy, and both of
 * its queries translate tree positions back to point indices. FreePoints has its own tree because
 * its points get used up: take lowers counts from a leaf to the root, and search reads those
 * counts to skip exhausted subtrees. Both classes read the caller's coordinates by reference, so
 * the set must not change under them. The fits and the spatial median work directly on coordinates
 * and use neither tree.
 */
#include "geometry/point_index.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <nanoflann.hpp>

#include "geometry/median.h"

namespace matching {
namespace {

// The view of a PointSet that nanoflann reads through, without copying: coordinate dim of point
// index lies at xy[2 * index + dim].
struct PointCloud {
    const PointSet& points;
    std::size_t kdtree_get_point_count() const { return static_cast<std::size_t>(points.size()); }
    double kdtree_get_pt(std::size_t index, std::size_t dim) const { return points.xy[2 * index + dim]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        // False tells nanoflann to compute the bounding box itself.
        return false;
    }
};

}  // namespace

// The index refers to cloud, so cloud is declared first and is constructed before the index reads
// it.
struct PointIndex::Tree {
    PointCloud cloud;
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, PointCloud>, PointCloud, 2, std::uint32_t>
        index;
    explicit Tree(const PointSet& points) : cloud{points}, index(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10)) {}
};

// Sorting brings equal places together, so one pass over neighbours finds the copies. For points
// (1,1), (0,0), (1,1) the order is 1, 0, 2, which gives the places (0,0) and (1,1), copyStart_ 0,
// 1, 3 and copies_ 1, 0, 2.
PointIndex::PointIndex(const PointSet& points) {
    const int n = points.size();
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    const auto place = [&](std::int32_t p) { return std::make_pair(points.xy[2 * p], points.xy[2 * p + 1]); };
    std::sort(order.begin(), order.end(), [&](std::int32_t p, std::int32_t q) {
        return place(p) < place(q) || (place(p) == place(q) && p < q);
    });
    bool repeated = false;
    for (int r = 1; r < n && !repeated; ++r) repeated = place(order[r]) == place(order[r - 1]);
    // Without copies copyStart_ stays empty, and the queries take that as the sign that tree
    // positions are already point indices.
    if (!repeated) {
        tree_ = std::make_unique<Tree>(points);
        return;
    }
    // Sorted by place and then index, so each place's copies come in index order.
    for (int r = 0; r < n; ++r) {
        if (r == 0 || place(order[r]) != place(order[r - 1])) {
            copyStart_.push_back(r);
            places_.xy.insert(places_.xy.end(), {points.xy[2 * order[r]], points.xy[2 * order[r] + 1]});
        }
        copies_.push_back(order[r]);
    }
    // A closing entry, so that the last place also finds its end at copyStart_[q + 1].
    copyStart_.push_back(n);
    // The tree refers to the member places_, which must be complete by now and must not change or
    // move afterwards; the deleted copy operations keep it in place.
    tree_ = std::make_unique<Tree>(places_);
}

// Defined here, where Tree is complete, because unique_ptr needs the full type to delete it.
PointIndex::~PointIndex() = default;

std::vector<std::int32_t> PointIndex::nearest(double x, double y, int k) const {
    // A negative k counts as 0, and k is capped at the number of places in the tree, which can be
    // smaller than the number of points.
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(k, 0)),
                                                     tree_->cloud.kdtree_get_point_count());
    std::vector<std::uint32_t> found(wanted);
    std::vector<double> squared(wanted);
    const double query[2] = {x, y};
    const std::size_t got = wanted == 0 ? 0 : tree_->index.knnSearch(query, wanted, found.data(), squared.data());
    if (copyStart_.empty())
        return std::vector<std::int32_t>(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(got));
    // Every place holds at least one point, so k places hold the k nearest points.
    std::vector<std::int32_t> out;
    out.reserve(static_cast<std::size_t>(std::max(k, 0)));
    // Stops at k even in the middle of a place. In the constructor's example, k = 2 at (1,1) finds
    // both places but returns only the copies 0 and 2.
    for (std::size_t r = 0; r < got && static_cast<int>(out.size()) < k; ++r)
        for (std::int32_t c = copyStart_[found[r]]; c < copyStart_[found[r] + 1] && static_cast<int>(out.size()) < k; ++c)
            out.push_back(copies_[static_cast<std::size_t>(c)]);
    return out;
}

std::int32_t PointIndex::nearestPoint(double x, double y) const {
    if (tree_->cloud.kdtree_get_point_count() == 0) return -1;
    std::uint32_t found = 0;
    double squared = 0.0;
    const double query[2] = {x, y};
    if (tree_->index.knnSearch(query, 1, &found, &squared) == 0) return -1;
    // The first copy of a place has its lowest index, so this agrees with the first entry of
    // nearest.
    return copyStart_.empty() ? static_cast<std::int32_t>(found) : copies_[static_cast<std::size_t>(copyStart_[found])];
}

namespace {

// Points per leaf of the free points' tree.
constexpr std::int32_t kFreeLeaf = 8;

// Zero inside the box, otherwise the squared gap to its edge: from (5,6) to the box [0,2] x [0,2]
// it is 9 + 16 = 25. No point in the box can be nearer, which is what lets search skip a subtree.
double squaredDistanceToBox(double x, double y, double minX, double maxX, double minY, double maxY) {
    const double dx = x < minX ? minX - x : (x > maxX ? x - maxX : 0.0);
    const double dy = y < minY ? minY - y : (y > maxY ? y - maxY : 0.0);
    return dx * dx + dy * dy;
}

}  // namespace

// leafOf_ and free_ take their size from order_, which relies on order_ being declared before
// them.
FreePoints::FreePoints(const PointSet& points)
    : points_(points), order_(static_cast<std::size_t>(points.size())), leafOf_(order_.size(), -1),
      free_(order_.size(), 1) {
    std::iota(order_.begin(), order_.end(), 0);
    if (!order_.empty()) build(0, static_cast<std::int32_t>(order_.size()), -1);
}

// Splits at the median of the wider side, ties of a coordinate by index, so
// that the tree stays balanced on coincident points and depends on nothing
// but the set.
std::int32_t FreePoints::build(std::int32_t begin, std::int32_t end, std::int32_t parent) {
    const auto id = static_cast<std::int32_t>(nodes_.size());
    // The bounds start inverted at infinity, so the first point replaces them all.
    Node node{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, begin, end, -1, -1, parent, end - begin};
    for (std::int32_t r = begin; r < end; ++r) {
        const double x = points_.xy[2 * order_[r]], y = points_.xy[2 * order_[r] + 1];
        node.minX = std::min(node.minX, x);
        node.maxX = std::max(node.maxX, x);
        node.minY = std::min(node.minY, y);
        node.maxY = std::max(node.maxY, y);
    }
    // Stored before the recursion, so the root is node 0, where freeCount and nearest expect it.
    nodes_.push_back(node);
    if (end - begin <= kFreeLeaf) {
        for (std::int32_t r = begin; r < end; ++r) leafOf_[order_[r]] = id;
        return id;
    }
    const int axis = node.maxX - node.minX >= node.maxY - node.minY ? 0 : 1;
    const std::int32_t middle = begin + (end - begin) / 2;
    // Only this node's range is reordered, so the ranges of its ancestors keep the same points. At
    // least 9 points arrive here, so neither half is empty; 9 split into 4 and 5.
    std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                     [&](std::int32_t p, std::int32_t q) {
                         const double u = points_.xy[2 * p + axis], v = points_.xy[2 * q + axis];
                         return u < v || (u == v && p < q);
                     });
    const std::int32_t low = build(begin, middle, id);
    const std::int32_t high = build(middle, end, id);
    // Reached by index because the recursive calls may have reallocated nodes_, which would
    // invalidate a reference taken earlier.
    nodes_[id].low = low;
    nodes_[id].high = high;
    return id;
}

void FreePoints::take(std::int32_t point) {
    // Taking a point twice must not lower the counts twice, or subtrees that still hold free
    // points would be skipped.
    if (!free_[static_cast<std::size_t>(point)]) return;
    free_[static_cast<std::size_t>(point)] = 0;
    for (std::int32_t node = leafOf_[point]; node >= 0; node = nodes_[node].parent) --nodes_[node].free;
}

void FreePoints::search(std::int32_t id, double x, double y, double& best, std::int32_t& found) const {
    const Node& node = nodes_[id];
    // The boxes still cover taken points, so the bound may be loose but stays valid. A box exactly
    // at best is skipped too, as it cannot hold a strictly nearer point.
    if (node.free == 0 || !(squaredDistanceToBox(x, y, node.minX, node.maxX, node.minY, node.maxY) < best)) return;
    if (node.low < 0) {
        for (std::int32_t r = node.begin; r < node.end; ++r) {
            const std::int32_t p = order_[r];
            if (!free_[p]) continue;
            const double dx = points_.xy[2 * p] - x, dy = points_.xy[2 * p + 1] - y;
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                found = p;
            }
        }
        return;
    }
    const Node& low = nodes_[node.low];
    const Node& high = nodes_[node.high];
    const double toLow = squaredDistanceToBox(x, y, low.minX, low.maxX, low.minY, low.maxY);
    const double toHigh = squaredDistanceToBox(x, y, high.minX, high.maxX, high.minY, high.maxY);
    // The nearer child goes first, since a smaller best often rules out the other one on entry.
    if (toLow <= toHigh) {
        search(node.low, x, y, best, found);
        search(node.high, x, y, best, found);
    } else {
        search(node.high, x, y, best, found);
        search(node.low, x, y, best, found);
    }
}

std::int32_t FreePoints::nearest(double x, double y) const {
    if (freeCount() == 0) return -1;
    // Points are not given back, so lowestFree_ only needs to move forward; the count checked
    // above guarantees that the loop finds one.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        while (!free_[static_cast<std::size_t>(lowestFree_)]) ++lowestFree_;
        return lowestFree_;
    }
    double best = HUGE_VAL;
    std::int32_t found = -1;
    search(0, x, y, best, found);
    if (found < 0) return nearest(HUGE_VAL, HUGE_VAL);  // every free point too far for a finite distance
    return found;
}

std::vector<std::int32_t> nearestNeighbours(const PointSet& points, int k, const graphmatch::InterruptHook& interrupt) {
    const int n = points.size();
    std::vector<std::int32_t> out(static_cast<std::size_t>(n) * k, -1);
    if (n == 0 || k <= 0) return out;
    const PointIndex index(points);
    graphmatch::InterruptPoll poll(interrupt);
    poll.check();
    for (int p = 0; p < n; ++p) {
        poll.add(kPollUnitsPerQuery + 16 * static_cast<std::size_t>(k));
        // One more than k, because p is usually among its own neighbours. Among many copies it may
        // be missing: with three points at one place and k = 1, point 2 gets 0 and 1, and the
        // limit on r keeps only 0.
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
    // re and im are the parts of conj(z) w. Taking (0,0), (2,0) to (0,0), (0,2) gives re = 0, im =
    // 2 and norm = 2, so a = 0 and b = 1, a quarter turn.
    for (const auto& [i, a] : pairs) {
        const double x = from.xy[2 * i] - fx, y = from.xy[2 * i + 1] - fy;
        const double u = to.xy[2 * a] - gx, v = to.xy[2 * a + 1] - gy;
        re += x * u + y * v;
        im += x * v - y * u;
        norm += x * x + y * y;
    }
    // Zero when all the from points coincide, which leaves no direction or scale to fit; the
    // negated test also catches NaN.
    if (!(norm > 0.0)) return t;
    t.a = re / norm;
    t.b = im / norm;
    // The shift takes the centroid of the from points exactly to that of the to points.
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
    using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // Only the fit and its error measure are supplied here; the error is the squared distance.
    return trimmedFit(
        pairs, [&](const Pairs& p) { return fitSimilarity(from, to, p); },
        [&](const Similarity& s, std::int32_t i, std::int32_t a) { return squaredResidual(s, from, i, to, a); });
}

void spatialMedian(const PointSet& points, double& x, double& y, const graphmatch::InterruptHook& interrupt) {
    graphmatch::InterruptPoll poll(interrupt);
    const int n = points.size();
    x = y = 0.0;
    if (n == 0) return;
    for (int p = 0; p < n; ++p) {
        x += points.xy[2 * p];
        y += points.xy[2 * p + 1];
    }
    x /= n;
    y /= n;
    // Each round moves to the mean weighted by 1/d, so distant points count less. For 0, 0 and 3
    // on a line the centroid is 1, the weights are 1, 1 and 0.5, and the next estimate is 1.5 /
    // 2.5 = 0.6.
    for (int iteration = 0; iteration < 100; ++iteration) {
        poll.add(8 * static_cast<std::size_t>(n));  // a distance takes a few units
        double wx = 0, wy = 0, w = 0;
        for (int p = 0; p < n; ++p) {
            const double d = std::hypot(points.xy[2 * p] - x, points.xy[2 * p + 1] - y);
            if (d < 1e-12) continue;  // a point at the estimate pulls in no direction
            wx += points.xy[2 * p] / d;
            wy += points.xy[2 * p + 1] / d;
            w += 1.0 / d;
        }
        // No weight means that no point was far enough from the estimate to count, as when all
        // coincide; the estimate stands.
        if (!(w > 0.0)) return;
        const double nx = wx / w, ny = wy / w;
        const double moved = std::hypot(nx - x, ny - y);
        x = nx;
        y = ny;
        if (moved < 1e-10) return;
    }
}

}  // namespace matching
