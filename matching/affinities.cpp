#include "affinities.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include <nanoflann.hpp>

#include "sampling.h"
#include "third_order_score.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

namespace matching {
namespace {

// The descriptors of the stored set-2 triangles, one per triangle, as a
// nanoflann point cloud.
struct DescriptorCloud {
    std::vector<double> descriptors;  // triangle at position p: descriptors[3p ..]
    std::size_t kdtree_get_point_count() const { return descriptors.size() / 3; }
    double kdtree_get_pt(std::size_t index, std::size_t dim) const { return descriptors[3 * index + dim]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        return false;
    }
};

using DescriptorTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, DescriptorCloud>,
                                                           DescriptorCloud, 3, std::uint32_t>;

// Spreads the low 10 bits of v to every third bit.
std::uint32_t spreadBits(std::uint32_t v) {
    v &= 0x3ffu;
    v = (v | (v << 16)) & 0x30000ffu;
    v = (v | (v << 8)) & 0x300f00fu;
    v = (v | (v << 4)) & 0x30c30c3u;
    v = (v | (v << 2)) & 0x9249249u;
    return v;
}

// The stored triangles (3 x count descriptors) in the order of a Morton
// curve through the cube of descriptors, 1,024 cells a side, each cell's in
// list order: a stable counting sort by the 30-bit cell code, 15 bits at a
// time.
std::vector<std::uint32_t> mortonOrder(const std::vector<double>& descriptors) {
    const std::size_t count = descriptors.size() / 3;
    std::vector<std::uint32_t> code(count);
    for (std::size_t t = 0; t < count; ++t) {
        std::uint32_t c = 0;
        for (int j = 0; j < 3; ++j) {
            const double x = descriptors[3 * t + j];  // a sine, in [-1, 1]
            const double cell = x >= -1.0 ? std::min(1023.0, (x + 1.0) * 512.0) : 0.0;
            c |= spreadBits(static_cast<std::uint32_t>(cell)) << (2 - j);
        }
        code[t] = c;
    }
    std::vector<std::uint32_t> order(count), buffer(count);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<std::size_t> start((1u << 15) + 1);
    for (int shift = 0; shift < 30; shift += 15) {
        std::fill(start.begin(), start.end(), 0);
        for (std::uint32_t t : order) ++start[((code[t] >> shift) & 0x7fffu) + 1];
        for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
        for (std::uint32_t t : order) buffer[start[(code[t] >> shift) & 0x7fffu]++] = t;
        order.swap(buffer);
    }
    return order;
}

// A kd-tree over the descriptors of the stored triangles, listed along a
// Morton curve, so that the build and the searches read neighbouring
// descriptors together: 2.7 s -> 1.3 s to build and search for 7,500 set-1
// triangles (22,500 searches) among the 2.6 million of 250 points. Moving
// them into the order of the tree's leaves as well gains nothing more.
// stored(p) is the triangle whose descriptor sits at position p.
class DescriptorIndex {
public:
    explicit DescriptorIndex(std::vector<double> descriptors)
        : stored_(mortonOrder(descriptors)),
          cloud_{inOrder(std::move(descriptors), stored_)},
          tree_(3, cloud_, nanoflann::KDTreeSingleIndexAdaptorParams(kLeafSize)) {}
    std::uint32_t stored(std::uint32_t position) const { return stored_[position]; }
    const double* descriptor(std::uint32_t position) const {
        return &cloud_.descriptors[3 * static_cast<std::size_t>(position)];
    }
    std::size_t nearest(const double* query, std::size_t k, std::uint32_t* positions, double* squared) const {
        return tree_.knnSearch(query, k, positions, squared);
    }
    // Every position whose tree distance is below `radius`.
    void within(const double* query, double radius, std::vector<std::pair<std::uint32_t, double>>& found) const {
        nanoflann::SearchParams unsorted;
        unsorted.sorted = false;
        tree_.radiusSearch(query, radius, found, unsorted);
    }

private:
    // Position p takes the descriptor at order[p]. (A copy: permuting in
    // place, along the cycles, lowered the peak of memory by 10% to 30% but
    // took 5% longer at 250 points, 25% at 1,000 sampled.)
    static std::vector<double> inOrder(std::vector<double> descriptors, const std::vector<std::uint32_t>& order) {
        std::vector<double> ordered(descriptors.size());
        for (std::size_t p = 0; p < order.size(); ++p)
            std::copy_n(&descriptors[3 * static_cast<std::size_t>(order[p])], 3, &ordered[3 * p]);
        return ordered;
    }
    // Leaves of 64 rather than 10 points: 13% to 17% less time at 250 and
    // 1,000 points, and 10% less memory at 250; from 32 to 256 about the same.
    static constexpr std::size_t kLeafSize = 64;
    std::vector<std::uint32_t> stored_;
    DescriptorCloud cloud_;
    DescriptorTree tree_;
};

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
                             std::vector<double> descriptors, int neighbours, double scale, Order order);

template <class Order>
Affinities searchAffinities(const std::vector<double>& listed, const std::vector<std::int32_t>& triangles, int n1,
                            const std::vector<char>& reversed, const std::vector<std::int32_t>& stored,
                            std::vector<double> descriptors, int neighbours, double scale, Order order) {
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
                             neighbours, scale, order);
}

template <class Order>
Affinities searchInformative(const std::vector<double>& listed, const std::vector<std::int32_t>& triangles, int n1,
                             const std::vector<char>& reversed, const std::vector<std::int32_t>& stored,
                             std::vector<double> descriptors, int neighbours, double scale, Order order) {
    Affinities affinities;
    const std::size_t nT = triangles.size() / 3, count = stored.size() / 3;
    if (count == 0 || nT == 0 || neighbours < 1) return affinities;
    const DescriptorIndex index(std::move(descriptors));

    // Every listed triangle gets k entries: the three lists hold at least k.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(neighbours), 3 * count);
    const std::size_t perRotation = std::min(k, count);
    const std::size_t entries = nT * k;
    affinities.indices.resize(3 * entries);
    affinities.values.resize(entries);  // the squared distances until the end
    std::vector<std::uint32_t> positions(perRotation);
    std::vector<double> squared(perRotation);
    std::vector<std::pair<std::uint32_t, double>> around;
    std::vector<Found> found, kept;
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
    bool back = false;  // the query's triangle is reversed
    const double* q = nullptr;
    const auto candidate = [&](std::uint32_t position, int r) {
        const double* d = index.descriptor(position);
        double sum = 0.0;
        for (int i = 0; i < 3; ++i) {
            const int at = (i + r) % 3;
            const double diff = q[i] - (back ? -d[kReversedValue[at]] : d[at]);
            sum += diff * diff;
        }
        return Found{sum, position, r};
    };
    const auto triple = [&](const Found& f, std::int32_t* v) {
        const std::int32_t* s = &stored[3 * static_cast<std::size_t>(index.stored(f.position))];
        for (int i = 0; i < 3; ++i) v[i] = s[place[back][f.rotation][i]];
    };
    const auto nearer = [&](const Found& x, const Found& y) {
        if (x.squared != y.squared) return x.squared < y.squared;
        std::int32_t u[3], v[3];
        triple(x, u);
        triple(y, v);
        return order(index.stored(x.position), x.rotation, u) < order(index.stored(y.position), y.rotation, v);
    };
    const auto keepNearest = [&] {
        std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(k - 1), found.end(), nearer);
        std::sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(k - 1), nearer);
        found.resize(k);
    };
    for (std::size_t t = 0; t < nT; ++t) {
        q = &listed[3 * t];
        back = !reversed.empty() && reversed[t];
        double moved[3][3];  // the query in the stored descriptor's places, for each rotation
        double last[3];      // the tree distance of a rotation's last point when its list was cut
        found.clear();
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < 3; ++i) {
                const int at = (i + r) % 3;
                if (back) moved[r][kReversedValue[at]] = -q[i];
                else moved[r][at] = q[i];
            }
            const std::size_t got = index.nearest(moved[r], perRotation, positions.data(), squared.data());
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
                index.within(moved[r], bound, around);
                for (const auto& hit : around) kept.push_back(candidate(hit.first, r));
            }
            found.swap(kept);
            keepNearest();
        }
        for (std::size_t e = 0; e < k; ++e) {
            std::int32_t v[3];
            triple(found[e], v);
            const std::size_t at = t * k + e;
            for (int i = 0; i < 3; ++i) affinities.indices[at + i * entries] = triangles[3 * t + i] + v[i] * n1;
            affinities.values[at] = found[e].squared;
        }
    }
    if (scale <= 0.0) scale = adaptiveScale(affinities.values);
    for (double& value : affinities.values) value = std::exp(-value / scale);
    return affinities;
}

}  // namespace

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
    if (n2 > kAllTriplesMaxPoints) throw std::invalid_argument("the second point set is too large to describe whole");
    const auto nT = static_cast<std::int32_t>(triangles.size() / 3);
    std::vector<double> listed(3 * static_cast<std::size_t>(nT));
    describeTriples(first.xy.data(), n1, nullptr, 0, triangles.data(), nT, listed.data(), nullptr);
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
    const auto nT2 = static_cast<std::int32_t>(all.size() / 3);
    std::vector<double> descriptors(all.size());
    describeTriples(second.xy.data(), n2, nullptr, 0, all.data(), nT2, descriptors.data(), nullptr);
    const auto n = static_cast<std::uint64_t>(n2);
    return searchAffinities(listed, triangles, n1, reversed, all, std::move(descriptors), neighbours, scale,
                            [n](std::uint32_t, int, const std::int32_t* v) {
                                return (static_cast<std::uint64_t>(v[0]) * n + static_cast<std::uint64_t>(v[1])) * n +
                                       static_cast<std::uint64_t>(v[2]);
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
    std::vector<double> descriptors(3 * static_cast<std::size_t>(nT2));
    describeTriples(second.xy.data(), n2, nullptr, 0, triangles2.data(), nT2, descriptors.data(), nullptr);
    return searchAffinities(listed, triangles, n1, {}, triangles2, std::move(descriptors), neighbours, scale,
                            [](std::uint32_t t, int r, const std::int32_t*) {
                                return 3 * static_cast<std::uint64_t>(t) + static_cast<std::uint64_t>(r);
                            });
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
