#include "affinities/affinities.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>


#include "affinities/sampling.h"
#include "base/parallel.h"
#include "cpu_features.h"
#include "third_order_score.h"
#include "triangle_descriptors.h"

#if GRAPHMATCH_AVX2_KERNELS
#include <immintrin.h>
#endif

using namespace graphmatch;  // the cores

namespace matching {
namespace {

// The largest of a max-heap of n (by operator<) replaced by `entry`, sifted
// down in one pass. Ordered by (distance, position), the heap of the nearest
// found loses the same one whatever its arrangement.
template <class T>
void replaceLargest(T* heap, std::size_t n, const T& entry) {
    std::size_t hole = 0;
    for (;;) {
        std::size_t child = 2 * hole + 1;
        if (child >= n) break;
        if (child + 1 < n && heap[child] < heap[child + 1]) ++child;
        if (!(entry < heap[child])) break;
        heap[hole] = heap[child];
        hole = child;
    }
    heap[hole] = entry;
}

// A kd-tree over the descriptors of the stored triangles, which it holds in
// the order of its leaves, each leaf's descriptors side by side, so that a
// search reads them in runs. A node splits at the middle of its box's widest
// side (or nearer the median, to keep the halves within reach of equal), by
// a partition in place, down to leaves of kLeafSize; the build polls the
// interrupt hook node by node, where a library tree over millions of
// descriptors is built in one stretch that no poll can break. stored(p) is
// the triangle whose descriptor sits at position p. Distances are squared,
// summed over the three values in order.
class DescriptorIndex {
public:
    // The subtrees below the first few splits are built on up to `threads`
    // threads, each into nodes of its own, appended in their order: the
    // tree is the same whatever the number.
    DescriptorIndex(std::vector<double> descriptors, graphmatch::InterruptPoll& poll, int threads = 1)
        : points_(descriptors.size() / 3) {
        for (std::size_t t = 0; t < points_.size(); ++t) {
            std::copy_n(&descriptors[3 * t], 3, points_[t].d);
            points_[t].stored = static_cast<std::uint32_t>(t);
            for (int d = 0; d < 3; ++d) {
                low_[d] = std::min(low_[d], points_[t].d[d]);
                high_[d] = std::max(high_[d], points_[t].d[d]);
            }
        }
        std::vector<double>().swap(descriptors);
        if (points_.empty()) return;
        nodes_.emplace_back();
        std::vector<Subtree> subtrees;
        build(nodes_, 0, 0, static_cast<std::uint32_t>(points_.size()), low_, high_, poll, 0, &subtrees);
        std::vector<std::vector<Node>> built(subtrees.size());
        forEachBlock(subtrees.size(), threads, poll.hook(), [&](std::size_t k, graphmatch::InterruptPoll& poll) {
            const Subtree& t = subtrees[k];
            built[k].emplace_back();
            build(built[k], 0, t.begin, t.end, t.low, t.high, poll, 0, nullptr);
        });
        for (std::size_t k = 0; k < subtrees.size(); ++k) {
            // Local node 0 is the subtree's root, in its place; the others follow.
            const auto offset = static_cast<std::int32_t>(nodes_.size()) - 1;
            for (Node& node : built[k])
                if (node.children >= 0) node.children += offset;
            nodes_[subtrees[k].id] = built[k][0];
            nodes_.insert(nodes_.end(), built[k].begin() + 1, built[k].end());
        }
    }
    std::uint32_t stored(std::uint32_t position) const { return points_[position].stored; }
    const double* descriptor(std::uint32_t position) const { return points_[position].d; }
    // A search's nearest so far: each thread that searches brings its own.
    using Heap = std::vector<std::pair<double, std::uint32_t>>;
    // The k nearest positions (fewer when fewer are stored), nearest first.
    std::size_t nearest(const double* query, std::size_t k, std::uint32_t* positions, double* squared,
                        Heap& heap) const {
        if (k == 0 || nodes_.empty()) return 0;
        heap.clear();
        double gaps[3];
        const double toRoot = toBox(query, gaps);
        searchNearest(0, query, k, toRoot, gaps, heap);
        std::sort_heap(heap.begin(), heap.end());
        for (std::size_t r = 0; r < heap.size(); ++r) {
            squared[r] = heap[r].first;
            positions[r] = heap[r].second;
        }
        return heap.size();
    }
    // The same k nearest, left in `heap` as (squared distance, position)
    // in the heap's order, the farthest first.
    std::size_t nearestUnordered(const double* query, std::size_t k, Heap& heap) const {
        heap.clear();
        if (k == 0 || nodes_.empty()) return 0;
        double gaps[3];
        const double toRoot = toBox(query, gaps);
        searchNearest(0, query, k, toRoot, gaps, heap);
        return heap.size();
    }
    // Every position nearer than `radius` (a squared distance), in no order.
    void withinRadius(const double* query, double radius, std::vector<std::pair<std::uint32_t, double>>& found) const {
        found.clear();
        if (nodes_.empty()) return;
        double gaps[3];
        const double toRoot = toBox(query, gaps);
        if (toRoot < radius) searchWithin(0, query, radius, toRoot, gaps, found);
    }

private:
    struct Point {
        double d[3];
        std::uint32_t stored;
    };
    // An inner node splits its positions on `axis`: the lower child's
    // descriptors reach up to `lowerEnd` there, the upper child's start at
    // `upperStart`. A leaf has no children.
    struct Node {
        std::uint32_t begin, end;  // its positions begin .. end - 1
        std::int32_t children;     // the first of its two children, -1 for a leaf
        int axis;
        double lowerEnd, upperStart;
    };

    // A node left for a thread of its own to build: its positions and box.
    struct Subtree {
        std::int32_t id;
        std::uint32_t begin, end;
        double low[3], high[3];
    };

    // Fills node `id` of `nodes` with positions begin .. end - 1, whose box
    // is low..high. With `subtrees`, a node at kSplitDepth with more than a
    // leaf is listed there instead of built.
    void build(std::vector<Node>& nodes, std::int32_t id, std::uint32_t begin, std::uint32_t end, const double* low,
               const double* high, graphmatch::InterruptPoll& poll, int depth, std::vector<Subtree>* subtrees) {
        if (subtrees && depth == kSplitDepth && end - begin > kLeafSize) {
            Subtree t{id, begin, end, {}, {}};
            std::copy_n(low, 3, t.low);
            std::copy_n(high, 3, t.high);
            subtrees->push_back(t);
            return;
        }
        poll.add(2 * static_cast<std::size_t>(end - begin));
        nodes[id] = Node{begin, end, -1, 0, 0.0, 0.0};
        if (end - begin <= kLeafSize) return;
        int axis = 0;
        for (int d = 1; d < 3; ++d)
            if (high[d] - low[d] > high[axis] - low[axis]) axis = d;
        // Below the cut, equal to it, above it.
        const double cut = 0.5 * (low[axis] + high[axis]);
        std::uint32_t lessEnd = begin, greaterStart = end;
        for (std::uint32_t r = begin; r < greaterStart;) {
            const double v = points_[r].d[axis];
            if (v < cut) std::swap(points_[r++], points_[lessEnd++]);
            else if (v > cut) std::swap(points_[r], points_[--greaterStart]);
            else ++r;
        }
        const std::uint32_t half = begin + (end - begin) / 2;
        const std::uint32_t middle = lessEnd > half ? lessEnd : (greaterStart < half ? greaterStart : half);
        double lowerHigh[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, upperLow[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
        double lowerLow[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, upperHigh[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (std::uint32_t r = begin; r < end; ++r)
            for (int d = 0; d < 3; ++d) {
                const double v = points_[r].d[d];
                if (r < middle) {
                    lowerLow[d] = std::min(lowerLow[d], v);
                    lowerHigh[d] = std::max(lowerHigh[d], v);
                } else {
                    upperLow[d] = std::min(upperLow[d], v);
                    upperHigh[d] = std::max(upperHigh[d], v);
                }
            }
        // The two children sit next to each other, so a node needs one link.
        const auto children = static_cast<std::int32_t>(nodes.size());
        nodes.emplace_back();
        nodes.emplace_back();
        nodes[id].children = children;
        nodes[id].axis = axis;
        nodes[id].lowerEnd = lowerHigh[axis];
        nodes[id].upperStart = upperLow[axis];
        build(nodes, children, begin, middle, lowerLow, lowerHigh, poll, depth + 1, subtrees);
        build(nodes, children + 1, middle, end, upperLow, upperHigh, poll, depth + 1, subtrees);
    }
    double distance(const double* query, std::uint32_t p) const {
        double sum = 0.0;
        for (int d = 0; d < 3; ++d) {
            const double diff = query[d] - points_[p].d[d];
            sum += diff * diff;
        }
        return sum;
    }
    // From the query to the box of every descriptor, with its square per axis.
    double toBox(const double* query, double* gaps) const {
        double sum = 0.0;
        for (int d = 0; d < 3; ++d) {
            const double below = low_[d] - query[d], above = query[d] - high_[d];
            const double gap = below > 0.0 ? below : (above > 0.0 ? above : 0.0);
            gaps[d] = gap * gap;
            sum += gaps[d];
        }
        return sum;
    }
    // The nearer child first; the farther one while the bound from the query
    // to its side of the split (the other axes' gaps kept) can still beat the
    // k-th nearest found.
    void searchNearest(std::int32_t id, const double* query, std::size_t k, double bound, double* gaps,
                       Heap& heap_) const {
        const Node& node = nodes_[id];
        if (node.children < 0) {
            for (std::uint32_t r = node.begin; r < node.end; ++r) {
                const double d = distance(query, r);
                if (heap_.size() < k) {
                    heap_.emplace_back(d, r);
                    std::push_heap(heap_.begin(), heap_.end());
                } else if (d < heap_.front().first) {
                    replaceLargest(heap_.data(), heap_.size(), std::pair<double, std::uint32_t>{d, r});
                }
            }
            return;
        }
        const double v = query[node.axis];
        const bool lower = (v - node.lowerEnd) + (v - node.upperStart) < 0.0;
        const double cut = lower ? v - node.upperStart : v - node.lowerEnd;
        searchNearest(lower ? node.children : node.children + 1, query, k, bound, gaps, heap_);
        const double kept = gaps[node.axis];
        const double farBound = bound + cut * cut - kept;
        if (heap_.size() < k || farBound < heap_.front().first) {
            gaps[node.axis] = cut * cut;
            searchNearest(lower ? node.children + 1 : node.children, query, k, farBound, gaps, heap_);
            gaps[node.axis] = kept;
        }
    }
    void searchWithin(std::int32_t id, const double* query, double radius, double bound, double* gaps,
                      std::vector<std::pair<std::uint32_t, double>>& found) const {
        const Node& node = nodes_[id];
        if (node.children < 0) {
            for (std::uint32_t r = node.begin; r < node.end; ++r) {
                const double d = distance(query, r);
                if (d < radius) found.emplace_back(r, d);
            }
            return;
        }
        const double v = query[node.axis];
        const bool lower = (v - node.lowerEnd) + (v - node.upperStart) < 0.0;
        const double cut = lower ? v - node.upperStart : v - node.lowerEnd;
        searchWithin(lower ? node.children : node.children + 1, query, radius, bound, gaps, found);
        const double kept = gaps[node.axis];
        const double farBound = bound + cut * cut - kept;
        if (farBound < radius) {
            gaps[node.axis] = cut * cut;
            searchWithin(lower ? node.children + 1 : node.children, query, radius, farBound, gaps, found);
            gaps[node.axis] = kept;
        }
    }

    static constexpr std::uint32_t kLeafSize = 64;
    static constexpr int kSplitDepth = 5;  // up to 32 subtrees for the threads
    std::vector<Point> points_;  // in the order of the leaves
    std::vector<Node> nodes_;
    double low_[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high_[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};  // every descriptor's box
};

// Set-1 triangles per block of the search, the unit that threads share.
constexpr std::size_t kTrianglesPerBlock = 16;

// Stored triangles per entry asked for up to which a scan over all of them
// beats the tree's three searches (measured on 20 to 80 points of set 2).
constexpr std::size_t kScanTrianglesPerEntry = 16;

// Stored triangles up to which the tree holds all three rotations of each
// (32 bytes a rotation).
constexpr std::size_t kMostRotated = std::size_t{2} << 20;
constexpr std::size_t kRotatedSearchesPerTriangle = 4;  // entries asked for per stored triangle

// Poll units (interrupt.h) per descriptor taken from a search, and per
// triangle described.
constexpr std::size_t kPollUnitsPerSearch = 64;
constexpr std::size_t kPollUnitsPerTriangle = 16;

// describeTriples over the listed triangles of one set, a block at a time so
// that the hook is polled between blocks, the blocks on up to `threads`
// threads (each writes its own descriptors).
void describeListed(const PointSet& points, const std::vector<std::int32_t>& triangles, double* out,
                    graphmatch::InterruptPoll& poll, int threads = 1) {
    constexpr std::size_t kBlock = 1 << 14;
    const std::size_t count = triangles.size() / 3;
    forEachBlock((count + kBlock - 1) / kBlock, threads, poll.hook(),
                 [&](std::size_t block, graphmatch::InterruptPoll& blockPoll) {
                     const std::size_t first = block * kBlock;
                     const auto n = static_cast<std::int32_t>(std::min(kBlock, count - first));
                     describeTriples(points.xy.data(), points.size(), nullptr, 0, triangles.data() + 3 * first, n,
                                     out + 3 * first, nullptr);
                     blockPoll.add(kPollUnitsPerTriangle * static_cast<std::size_t>(n));
                 });
}

// The kernel scale when none is given: the mean squared distance over the
// kept descriptors. With the number kept chosen from the set sizes, this
// tested better than scales from the nearest few alone, which make the
// affinities of the true, noisy triangles too small.
double adaptiveScale(const std::vector<double>& distances) {
    const double mean = distances.empty() ? 0.0
                                          : std::accumulate(distances.begin(), distances.end(), 0.0) /
                                                static_cast<double>(distances.size());
    return mean > 0.0 ? mean : 1.0;
}

// One stored triangle in one rotation, found for a query.
struct Found {
    double squared;          // from the query to the rotated descriptor
    std::uint32_t position;  // in the index
    int rotation;
};

// A scan's query against every stored triangle: rotation r's sums read the
// columns c[r][0..2] (count values each), the descriptor values that meet
// q[0..2] there.
struct ScanQuery {
    const double* c[3][3];
    double q[3];
    std::size_t count;
};

// The sum of candidate() in its order, ((0 + a^2) + b^2) + e^2; the first
// addition is left out, as a square is never -0.
inline double scanSum(const ScanQuery& sq, int r, std::size_t s) {
    const double a = sq.q[0] - sq.c[r][0][s], b = sq.q[1] - sq.c[r][1][s], e = sq.q[2] - sq.c[r][2][s];
    return (a * a + b * b) + e * e;
}

// The (stored triangle, rotation) pairs whose sums are at most `bound`,
// rotation by rotation, each in the stored order: their sums in `sums`,
// their stored triangles in `at`, and in ends[r] the number found up to the
// end of rotation r. Each of `sums` and `at` has room for 3 count + 4.
void collectWithinPortable(const ScanQuery& sq, double bound, double* sums, std::uint32_t* at, std::size_t* ends) {
    std::size_t n = 0;
    for (int r = 0; r < 3; ++r) {
        for (std::size_t s = 0; s < sq.count; ++s) {
            const double sum = scanSum(sq, r, s);
            sums[n] = sum;
            at[n] = static_cast<std::uint32_t>(s);
            n += sum <= bound ? 1 : 0;
        }
        ends[r] = n;
    }
}

#if GRAPHMATCH_AVX2_KERNELS
// For each mask of four lanes, the permutations that move the lanes set to
// the front, in order: `doubles` of the 32-bit halves of four doubles,
// `indices` of four 32-bit lanes (its first four entries).
struct CompressLanes {
    std::int32_t doubles[16][8];
    std::int32_t indices[16][8];
    constexpr CompressLanes() : doubles(), indices() {
        for (int mask = 0; mask < 16; ++mask) {
            int n = 0;
            for (int j = 0; j < 4; ++j)
                if (mask & (1 << j)) {
                    doubles[mask][2 * n] = 2 * j;
                    doubles[mask][2 * n + 1] = 2 * j + 1;
                    indices[mask][n] = j;
                    ++n;
                }
        }
    }
};
constexpr CompressLanes kCompressLanes;

// The same sums four at a time: each lane forms its own sum with the same
// IEEE operations in the same order (no FMA), so the bits are the portable
// path's; the lanes at most `bound` are moved to the front and stored, the
// next four written over the rest.
__attribute__((target("avx2"))) void collectWithinAvx2(const ScanQuery& sq, double bound, double* sums,
                                                       std::uint32_t* at, std::size_t* ends) {
    const __m256d most = _mm256_set1_pd(bound);
    const __m256d q0 = _mm256_set1_pd(sq.q[0]), q1 = _mm256_set1_pd(sq.q[1]), q2 = _mm256_set1_pd(sq.q[2]);
    std::size_t n = 0;
    for (int r = 0; r < 3; ++r) {
        const double *c0 = sq.c[r][0], *c1 = sq.c[r][1], *c2 = sq.c[r][2];
        __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 0, 0, 0, 0);
        const __m256i four = _mm256_set1_epi32(4);
        std::size_t s = 0;
        for (; s + 4 <= sq.count; s += 4) {
            const __m256d a = _mm256_sub_pd(q0, _mm256_loadu_pd(c0 + s));
            const __m256d b = _mm256_sub_pd(q1, _mm256_loadu_pd(c1 + s));
            const __m256d e = _mm256_sub_pd(q2, _mm256_loadu_pd(c2 + s));
            const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b)),
                                              _mm256_mul_pd(e, e));
            const int within = _mm256_movemask_pd(_mm256_cmp_pd(sum, most, _CMP_LE_OQ));
            const __m256i toFront =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kCompressLanes.doubles[within]));
            const __m256i indexToFront =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kCompressLanes.indices[within]));
            _mm256_storeu_pd(sums + n, _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(sum), toFront)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + n),
                             _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lane, indexToFront)));
            n += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(within)));
            lane = _mm256_add_epi32(lane, four);
        }
        for (; s < sq.count; ++s) {
            const double sum = scanSum(sq, r, s);
            sums[n] = sum;
            at[n] = static_cast<std::uint32_t>(s);
            n += sum <= bound ? 1 : 0;
        }
        ends[r] = n;
    }
}
#endif

void collectWithin(const ScanQuery& sq, double bound, double* sums, std::uint32_t* at, std::size_t* ends) {
#if GRAPHMATCH_AVX2_KERNELS
    if (cpuRunsAvx2Kernels()) {
        collectWithinAvx2(sq, bound, sums, at, ends);
        return;
    }
#endif
    collectWithinPortable(sq, bound, sums, at, ends);
}

// The m-th smallest of `values` (1 <= m <= their number), which it
// reorders: the first m in a max-heap, then each later one that is smaller
// than the heap's largest put in its place. Most are not, and cost one
// comparison, where a selection over all would move them around.
double smallest(std::vector<double>& values, std::size_t m) {
    const auto heapEnd = values.begin() + static_cast<std::ptrdiff_t>(m);
    std::make_heap(values.begin(), heapEnd);
    double* heap = values.data();
    for (std::size_t i = m; i < values.size(); ++i) {
        const double v = values[i];
        if (v < heap[0]) replaceLargest(heap, m, v);
    }
    return heap[0];
}

// The scan's (stored triangle, rotation) pairs no farther than the k-th
// nearest, and usually not many more, in `found`. The bound is the matching
// rank of every 32nd sum, with a margin; where it keeps fewer than k, the
// k-th smallest of all sums. The bound only limits which sums are then
// ordered, so any bound that keeps k gives the same nearest k.
void scanWithin(const ScanQuery& sq, std::size_t k, std::vector<double>& sample, std::vector<double>& sums,
                std::vector<std::uint32_t>& at, std::vector<Found>& found) {
    constexpr std::size_t kStride = 32;
    const std::size_t total = 3 * sq.count;
    sums.resize(total + 4);
    at.resize(total + 4);
    // Every 32nd of the sums in rotation order, r * count + s.
    sample.resize((total + kStride - 1) / kStride);
    for (std::size_t i = 0, r = 0, s = 0; i < sample.size(); ++i, s += kStride) {
        for (; s >= sq.count; s -= sq.count) ++r;
        sample[i] = scanSum(sq, static_cast<int>(r), s);
    }
    const std::size_t expected = k / kStride;
    const std::size_t rank =
        std::min(sample.size() - 1, expected + 2 * static_cast<std::size_t>(std::sqrt(static_cast<double>(expected))) + 8);
    std::size_t ends[3];
    collectWithin(sq, smallest(sample, rank + 1), sums.data(), at.data(), ends);
    if (ends[2] < k) {
        sample.resize(total);
        for (int r = 0; r < 3; ++r)
            for (std::size_t s = 0; s < sq.count; ++s) sample[r * sq.count + s] = scanSum(sq, r, s);
        std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(k - 1), sample.end());
        collectWithin(sq, sample[k - 1], sums.data(), at.data(), ends);
    }
    found.resize(ends[2]);
    for (std::size_t i = 0, r = 0; i < ends[2]; ++i) {
        while (i == ends[r]) ++r;
        found[i] = Found{sums[i], at[i], static_cast<int>(r)};
    }
}

// The k nearest of `found` (at least k of them) by `nearer`, nearest first,
// left as `found`. They are spread over buckets of equal width in squared
// distance, in order: a bucket's number never falls as the distance grows,
// as rounding is monotone. Only the buckets up to the one of the k-th are
// then sorted, each on its own by `nearer`, and hold a few each.
template <class Nearer>
void keepNearestOf(std::vector<Found>& found, std::size_t k, const Nearer& nearer, std::vector<Found>& spread,
                   std::vector<std::uint32_t>& ends) {
    const std::size_t n = found.size();
    double low = found[0].squared, high = low;
    for (const Found& f : found) {
        low = std::min(low, f.squared);
        high = std::max(high, f.squared);
    }
    const std::size_t buckets = n;
    double scale = static_cast<double>(buckets) / (high - low);
    if (!(scale < HUGE_VAL)) scale = 0.0;  // all as near: one bucket
    const auto bucketOf = [&](double squared) {
        const double at = (squared - low) * scale;
        return at < static_cast<double>(buckets) ? static_cast<std::size_t>(at) : buckets - 1;
    };
    // ends[b]: first the start of bucket b, then, once filled, its end.
    ends.assign(buckets + 1, 0);
    for (const Found& f : found) ++ends[bucketOf(f.squared) + 1];
    for (std::size_t b = 1; b < buckets; ++b) ends[b] += ends[b - 1];
    spread.resize(n);
    for (const Found& f : found) spread[ends[bucketOf(f.squared)]++] = f;
    constexpr std::uint32_t kInsertionSortMost = 16;
    for (std::size_t b = 0, begin = 0; begin < k; begin = ends[b++]) {
        const std::uint32_t end = ends[b];
        if (end - begin > kInsertionSortMost) {
            std::sort(spread.begin() + static_cast<std::ptrdiff_t>(begin),
                      spread.begin() + static_cast<std::ptrdiff_t>(end), nearer);
            continue;
        }
        for (std::size_t i = begin + 1; i < end; ++i) {
            const Found f = spread[i];
            std::size_t j = i;
            for (; j > begin && nearer(f, spread[j - 1]); --j) spread[j] = spread[j - 1];
            spread[j] = f;
        }
    }
    found.swap(spread);
    found.resize(k);
}

// Each listed set-1 triangle's `neighbours` nearest descriptors among the
// stored set-2 triangles (3 x count in `stored`) in their three rotations,
// as entries of candidates; where reversed[t] is set (when not empty), among
// the stored triangles reversed, (a, c, b) for (a, b, c), in their three
// rotations instead.
//
// Rotation r of a triangle starts at its vertex r, so that its descriptor
// is (D_r, D_r+1, D_r+2), exactly; that of (a, c, b) is (-D1, -D0, -D2), as
// the reversed edges are the negated unit vectors. The distance from query
// q, the sum over i of (q_i - E_i)^2 for the triple's descriptor E, is then
// a sum over the stored D of the same squares, which the tree gives (up to
// rounding in their order) for q moved to D's places. The three nearest
// lists are merged by that sum, ties going to the smaller order(t, r,
// triple); a list cut at about the merged list's last distance, where the
// tree's rounding or a tie might have left out a point as near, is taken
// again by radius. The entries are then those of a linear scan over every
// rotation of every stored triangle.
template <class Order>
Affinities searchInformative(const std::vector<double>& listed, const std::vector<std::int32_t>& triangles, int n1,
                             const std::vector<char>& reversed, const std::vector<std::int32_t>& stored,
                             std::vector<double> descriptors, int neighbours, double scale, Order order,
                             int threads, graphmatch::InterruptPoll& poll);

template <class Order>
Affinities searchAffinities(const std::vector<double>& listed, const std::vector<std::int32_t>& triangles, int n1,
                            const std::vector<char>& reversed, const std::vector<std::int32_t>& stored,
                            std::vector<double> descriptors, int neighbours, double scale, Order order,
                            int threads, graphmatch::InterruptPoll& poll) {
    Affinities affinities;
    // A triangle with collinear or coincident points has the descriptor
    // (0, 0, 0) whatever its proportions: it tells nothing of the shape, and
    // a set with many of them (repeated points, points on a line or a grid)
    // ties them all at the same distance from a query, each then taken
    // again by radius (a minute for 60 points mostly at one place). Such
    // stored triangles are left out; ordinary sets have none.
    std::vector<std::int32_t> informative;
    const bool someZero = std::any_of(descriptors.begin(), descriptors.end(), [](double d) { return d == 0.0; });
    if (someZero) {
        std::size_t kept = 0;
        for (std::size_t t = 0; t < stored.size() / 3; ++t) {
            const double* d = &descriptors[3 * t];
            if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) continue;
            std::copy_n(d, 3, &descriptors[3 * kept]);
            informative.insert(informative.end(), &stored[3 * t], &stored[3 * t] + 3);
            ++kept;
        }
        descriptors.resize(3 * kept);
    }
    return searchInformative(listed, triangles, n1, reversed, someZero ? informative : stored, std::move(descriptors),
                             neighbours, scale, order, threads, poll);
}

template <class Order>
Affinities searchInformative(const std::vector<double>& listed, const std::vector<std::int32_t>& triangles, int n1,
                             const std::vector<char>& reversed, const std::vector<std::int32_t>& stored,
                             std::vector<double> descriptors, int neighbours, double scale, Order order,
                             int threads, graphmatch::InterruptPoll& poll) {
    Affinities affinities;
    const std::size_t nT = triangles.size() / 3, count = stored.size() / 3;
    if (count == 0 || nT == 0 || neighbours < 1) return affinities;
    // Every listed triangle gets k entries: the three lists hold at least k.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(neighbours), 3 * count);
    const std::size_t perRotation = std::min(k, count);
    // With few stored triangles per entry asked for, a scan over all of
    // them is cheaper than the tree's searches, and it needs no tree.
    const bool scan = count <= kScanTrianglesPerEntry * k;
    std::vector<double> columns;  // for the scan: each descriptor value's column, then the same negated
    if (scan) {
        columns.resize(6 * count);
        for (std::size_t t = 0; t < count; ++t)
            for (int i = 0; i < 3; ++i) {
                columns[i * count + t] = descriptors[3 * t + i];
                columns[(3 + i) * count + t] = -descriptors[3 * t + i];
            }
    }
    // Up to kMostRotated stored triangles, and with enough searches to repay
    // a tree three times the size, the tree holds each in its three
    // rotations, so that one search finds a query's k nearest where three
    // searches (one per rotation) would each find k; stored id 3 t + r.
    const bool rotated = !scan && count <= kMostRotated && nT * k >= kRotatedSearchesPerTriangle * count;
    std::vector<double> rotations;
    if (rotated) {
        rotations.resize(9 * count);
        for (std::size_t t = 0; t < count; ++t)
            for (int r = 0; r < 3; ++r)
                for (int i = 0; i < 3; ++i) rotations[9 * t + 3 * r + i] = descriptors[3 * t + (i + r) % 3];
        std::vector<double>().swap(descriptors);  // the searches read the tree's copies
    } else if (!scan) {
        rotations = std::move(descriptors);
    }
    const DescriptorIndex index(std::move(rotations), poll, threads);
    // A position is the index's in its leaves' order, the stored triangle's own for the scan.
    const auto storedAt = [&](std::uint32_t position) {
        return scan ? position : (rotated ? index.stored(position) / 3 : index.stored(position));
    };
    const std::size_t entries = nT * k;
    affinities.indices.resize(3 * entries);
    affinities.values.resize(entries);  // the squared distances until the end
    // place[r][i]: the vertex of the stored triangle, and the value of its
    // descriptor, at place i of rotation r (reversed or not).
    int place[2][3][3];
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 3; ++i) {
            const int at = (i + r) % 3;
            place[0][r][i] = at;
            place[1][r][i] = at == 0 ? 0 : 3 - at;  // vertices (a, c, b)
        }
    constexpr int kReversedValue[3] = {1, 0, 2};  // (-D1, -D0, -D2)
    // Blocks of set-1 triangles searched side by side, each writing the
    // entries of its own triangles.
    const std::size_t blocks = (nT + kTrianglesPerBlock - 1) / kTrianglesPerBlock;
    forEachBlock(blocks, threads, poll.hook(), [&](std::size_t block, graphmatch::InterruptPoll& poll) {
        std::vector<std::uint32_t> positions(perRotation);
        std::vector<double> squared(perRotation);
        std::vector<std::pair<std::uint32_t, double>> around;
        std::vector<Found> found, kept, spread;
        std::vector<std::uint32_t> bucketEnds;
        DescriptorIndex::Heap heap;
        bool back = false;  // the query's triangle is reversed
        const double* q = nullptr;
        std::vector<double> sample, sums;  // the scan's sums to find a bound in, and those within it
        std::vector<std::uint32_t> at;     // the stored triangles of those within
        const auto candidate = [&](std::uint32_t position, int r) {
            // The stored triangle's own descriptor (D0, D1, D2) is D_i =
            // d[(i + shift) % 3] of the one at the position, which in the
            // tree of every rotation is rotation stored % 3 of it: read
            // there, beside what the search has just read, not in a list
            // of the triangles.
            const double* d = index.descriptor(position);
            const int shift = rotated ? 3 - static_cast<int>(index.stored(position) % 3) : 0;
            double sum = 0.0;
            for (int i = 0; i < 3; ++i) {
                const int at = (i + r) % 3;
                const double diff = q[i] - (back ? -d[(kReversedValue[at] + shift) % 3] : d[(at + shift) % 3]);
                sum += diff * diff;
            }
            return Found{sum, position, r};
        };
        const auto triple = [&](const Found& f, std::int32_t* v) {
            const std::int32_t* s = &stored[3 * static_cast<std::size_t>(storedAt(f.position))];
            for (int i = 0; i < 3; ++i) v[i] = s[place[back][f.rotation][i]];
        };
        const auto nearer = [&](const Found& x, const Found& y) {
            if (x.squared != y.squared) return x.squared < y.squared;
            std::int32_t u[3], v[3];
            triple(x, u);
            triple(y, v);
            return order(storedAt(x.position), x.rotation, u) < order(storedAt(y.position), y.rotation, v);
        };
        const auto keepNearest = [&] { keepNearestOf(found, k, nearer, spread, bucketEnds); };
        const auto writeEntries = [&](std::size_t t) {
            for (std::size_t e = 0; e < k; ++e) {
                std::int32_t v[3];
                triple(found[e], v);
                const std::size_t at = t * k + e;
                for (int i = 0; i < 3; ++i) affinities.indices[at + i * entries] = triangles[3 * t + i] + v[i] * n1;
                affinities.values[at] = found[e].squared;
            }
        };
        const std::size_t end = std::min(nT, (block + 1) * kTrianglesPerBlock);
        for (std::size_t t = block * kTrianglesPerBlock; t < end; ++t) {
            poll.add(kPollUnitsPerSearch * k);
            q = &listed[3 * t];
            back = !reversed.empty() && reversed[t];
            if (scan) {
                // The same sums as candidate(), each rotation's over every
                // stored triangle; those no farther than the k-th kept.
                ScanQuery sq;
                sq.count = count;
                std::copy_n(q, 3, sq.q);
                for (int r = 0; r < 3; ++r)
                    for (int i = 0; i < 3; ++i) {
                        const int at = (i + r) % 3;
                        sq.c[r][i] = &columns[(back ? 3 + kReversedValue[at] : at) * count];
                    }
                scanWithin(sq, k, sample, sums, at, found);
                keepNearest();
                writeEntries(t);
                continue;
            }
            if (rotated) {
                // For a reversed query, (-q1, -q0, -q2) against rotation r'
                // sums the squares of its triple's rotation (3 - r') mod 3.
                double w[3];
                if (back) w[0] = -q[1], w[1] = -q[0], w[2] = -q[2];
                else std::copy_n(q, 3, w);
                const auto rotationOf = [&](std::uint32_t position) {
                    const int r = static_cast<int>(index.stored(position) % 3);
                    return back ? (3 - r) % 3 : r;
                };
                // The k nearest and one more (where there are more) in the
                // tree's heap, unsorted: they are ordered once, by their own
                // sums. Every one left out is, by the tree's sums, no nearer
                // than the heap's farthest.
                const std::size_t asked = std::min(k + 1, 3 * count);
                index.nearestUnordered(w, asked, heap);
                found.clear();
                for (const auto& [d, position] : heap) found.push_back(candidate(position, rotationOf(position)));
                keepNearest();
                // The tree's sums of the same squares, in another order, may
                // differ by a few units in the last place: a list cut near
                // the last kept one is taken again by radius.
                const double bound = found.back().squared * (1.0 + 1e-12) + 1e-300;
                if (asked < 3 * count && heap.front().first <= bound) {
                    index.withinRadius(w, bound, around);
                    found.clear();
                    for (const auto& hit : around) found.push_back(candidate(hit.first, rotationOf(hit.first)));
                    keepNearest();
                }
                writeEntries(t);
                continue;
            }
            double moved[3][3];  // the query in the stored descriptor's places, for each rotation
            double last[3];      // the tree distance of a rotation's last point when its list was cut
            found.clear();
            for (int r = 0; r < 3; ++r) {
                for (int i = 0; i < 3; ++i) {
                    const int at = (i + r) % 3;
                    if (back) moved[r][kReversedValue[at]] = -q[i];
                    else moved[r][at] = q[i];
                }
                const std::size_t got = index.nearest(moved[r], perRotation, positions.data(), squared.data(), heap);
                last[r] = got == perRotation && perRotation < count ? squared[got - 1] : HUGE_VAL;
                for (std::size_t p = 0; p < got; ++p) found.push_back(candidate(positions[p], r));
            }
            keepNearest();
            // Sums of the same three squares in another order differ by a few
            // units in the last place, and the tree's bounds by no more.
            const double bound = found.back().squared * (1.0 + 1e-12) + 1e-300;
            if (last[0] <= bound || last[1] <= bound || last[2] <= bound) {
                kept.clear();
                for (const Found& f : found)
                    if (last[f.rotation] > bound) kept.push_back(f);
                for (int r = 0; r < 3; ++r) {
                    if (last[r] > bound) continue;
                    index.withinRadius(moved[r], bound, around);
                    for (const auto& hit : around) kept.push_back(candidate(hit.first, r));
                }
                found.swap(kept);
                keepNearest();
            }
            writeEntries(t);
        }
    });
    if (scale <= 0.0) scale = adaptiveScale(affinities.values);
    for (double& value : affinities.values) value = std::exp(-value / scale);
    return affinities;
}

}  // namespace

Affinities buildAffinities(const PointSet& first, const PointSet& second,
                           const std::vector<std::int32_t>& triangles, int neighbours, double scale,
                           const graphmatch::InterruptHook& interrupt, int threads) {
    const int n1 = first.size(), n2 = second.size();
    if (n2 > kAllTriplesMaxPoints) throw std::invalid_argument("the second point set is too large to describe whole");
    graphmatch::InterruptPoll poll(interrupt);
    const auto nT = static_cast<std::int32_t>(triangles.size() / 3);
    std::vector<double> listed(3 * static_cast<std::size_t>(nT));
    describeListed(first, triangles, listed.data(), poll);
    // Set-1 triangles that run counter-clockwise (none from firstSetTriangles)
    // are compared with the triples of set 2 that do.
    std::vector<std::int32_t> oriented = triangles;
    orientClockwise(first, oriented);
    std::vector<char> reversed(static_cast<std::size_t>(nT));
    for (std::size_t t = 0; t < reversed.size(); ++t) reversed[t] = oriented[3 * t + 1] != triangles[3 * t + 1];
    // Every triangle of set 2 once, clockwise: a triangle's counter-clockwise
    // triples (descriptors of the opposite sign) would only add false
    // entries, and its three rotations are searched for from one descriptor.
    std::vector<std::int32_t> all = allTriangles(n2);
    orientClockwise(second, all);
    poll.add(kPollUnitsPerTriangle * (all.size() / 3));
    std::vector<double> descriptors(all.size());
    describeListed(second, all, descriptors.data(), poll, threads);
    const auto n = static_cast<std::uint64_t>(n2);
    return searchAffinities(listed, triangles, n1, reversed, all, std::move(descriptors), neighbours, scale,
                            [n](std::uint32_t, int, const std::int32_t* v) {
                                return (static_cast<std::uint64_t>(v[0]) * n + static_cast<std::uint64_t>(v[1])) * n +
                                       static_cast<std::uint64_t>(v[2]);
                            },
                            threads, poll);
}

Affinities buildSampledAffinities(const PointSet& first, const PointSet& second,
                                  const std::vector<std::int32_t>& triangles,
                                  const std::vector<std::int32_t>& triangles2, int neighbours, double scale,
                                  const graphmatch::InterruptHook& interrupt, int threads) {
    const int n1 = first.size();
    graphmatch::InterruptPoll poll(interrupt);
    const auto nT = static_cast<std::int32_t>(triangles.size() / 3);
    const auto nT2 = static_cast<std::int32_t>(triangles2.size() / 3);
    std::vector<double> listed(3 * static_cast<std::size_t>(nT));
    describeListed(first, triangles, listed.data(), poll);
    std::vector<double> descriptors(3 * static_cast<std::size_t>(nT2));
    describeListed(second, triangles2, descriptors.data(), poll, threads);
    return searchAffinities(listed, triangles, n1, {}, triangles2, std::move(descriptors), neighbours, scale,
                            [](std::uint32_t t, int r, const std::int32_t*) {
                                return 3 * static_cast<std::uint64_t>(t) + static_cast<std::uint64_t>(r);
                            },
                            threads, poll);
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
