// Nearest-point queries on a 2-D point set (a kd-tree), and the similarity
// transformations fitted to matched pairs of points.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/point_set.h"
#include "interrupt.h"

namespace matching {

// A kd-tree over the points of a set, which must outlive it. Copies of one
// point are held as one place of the tree: a tree cannot split coincident
// points, and a query near many copies would otherwise visit every one.
class PointIndex {
public:
    explicit PointIndex(const PointSet& points);
    ~PointIndex();
    PointIndex(const PointIndex&) = delete;
    PointIndex& operator=(const PointIndex&) = delete;

    // The indices of the k points nearest to (x, y), nearest first (fewer when
    // the set is smaller); ties in the tree's order, copies of one point in
    // the order of their indices.
    std::vector<std::int32_t> nearest(double x, double y, int k) const;
    // nearest(x, y, 1)'s point, -1 for an empty set, without allocating.
    std::int32_t nearestPoint(double x, double y) const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
    // With copies: the tree holds the distinct places, and the points at
    // place q are copies[copyStart[q] .. copyStart[q + 1] - 1].
    PointSet places_;
    std::vector<std::int32_t> copyStart_, copies_;
};

// The points of a set not yet taken, for assignments that hand out one
// point after another: the nearest free point to a place in about log n
// steps however many are taken (a kd-tree that counts the free points below
// each node and skips the subtrees without any). The set must outlive it.
class FreePoints {
public:
    explicit FreePoints(const PointSet& points);
    void take(std::int32_t point);
    bool isFree(std::int32_t point) const { return free_[static_cast<std::size_t>(point)] != 0; }
    int freeCount() const { return nodes_.empty() ? 0 : nodes_[0].free; }
    // The free point nearest to (x, y), -1 when none is left. A place that is
    // not finite gets the free point of lowest index.
    std::int32_t nearest(double x, double y) const;

private:
    struct Node {
        double minX, maxX, minY, maxY;
        std::int32_t begin, end;  // its points: order_[begin .. end - 1]
        std::int32_t low, high;   // children, -1 for a leaf
        std::int32_t parent;
        int free;
    };
    std::int32_t build(std::int32_t begin, std::int32_t end, std::int32_t parent);
    void search(std::int32_t node, double x, double y, double& best, std::int32_t& found) const;

    const PointSet& points_;
    std::vector<Node> nodes_;
    std::vector<std::int32_t> order_, leafOf_;
    std::vector<char> free_;
    mutable std::int32_t lowestFree_ = 0;
};

// For each point, its k nearest other points, nearest first: n x k, row-major,
// padded with -1 when the set has fewer than k + 1 points.
std::vector<std::int32_t> nearestNeighbours(const PointSet& points, int k,
                                            const graphmatch::InterruptHook& interrupt = {});

// Poll units (interrupt.h: a unit is a few nanoseconds) per nearest-point
// query, for the loops that make one per point.
constexpr std::size_t kPollUnitsPerQuery = 256;

// x' = a x - b y + tx, y' = b x + a y + ty: a rotation with scale sqrt(a^2 + b^2)
// and a shift.
struct Similarity {
    double a = 1.0, b = 0.0, tx = 0.0, ty = 0.0;
    void apply(double x, double y, double& outX, double& outY) const {
        outX = a * x - b * y + tx;
        outY = b * x + a * y + ty;
    }
};

// The least-squares similarity taking from[i] to to[i] over the listed pairs
// (set-1 point, set-2 point); the identity when fewer than two pairs are given
// or all set-1 points coincide.
Similarity fitSimilarity(const PointSet& from, const PointSet& to,
                         const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs);

// A fit that leaves out the pairs it explains worst: refitted three times on
// the pairs whose error is at most 2.5 times the median error.
Similarity fitSimilarityTrimmed(const PointSet& from, const PointSet& to,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs);

// The squared distance from the image of from's point i to to's point a.
double squaredResidual(const Similarity& t, const PointSet& from, std::int32_t i, const PointSet& to, std::int32_t a);

// A robust centre of the set, moved with it by any similarity: the spatial
// (L1) median, by Weiszfeld's iteration from the centroid.
void spatialMedian(const PointSet& points, double& x, double& y, const graphmatch::InterruptHook& interrupt = {});

}  // namespace matching
