#include "search/hypotheses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>

#include "assignment/polish.h"
#include "geometry/chance.h"

namespace matching {
namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// A point's codes come from triples of its kCodeNeighbours nearest. Set 2
// also holds a triple's code with its second farthest point as reference
// when that point is nearly as far (noise may swap the two in set 1).
constexpr int kCodeNeighbours = 6;
constexpr double kNearlyAsFar = 0.85;
// The verification's stages: the nearest points of the code's own point,
// then more of them, then rings of a spread sample of set 1 twice as wide
// each time, the similarity refitted to the pairs found after each stage.
constexpr int kLocalPoints = 24;
constexpr int kWiderPoints = 48;
constexpr int kSampledPoints = 512;
// log10 of the chance probability that the local and the wider stage must
// reach to go on, and the local stage a quarter and half of the way: a wrong
// similarity is given up after a few queries, a right one where many points
// have no partner passes those marks nearly always.
constexpr double kLocalChance = -2.0;
constexpr double kHalfwayChance = -0.5;
constexpr double kWiderChance = -4.0;
// A pair counts when its point lands within this share of set 2's spacing.
constexpr double kHitRadius = 0.5;
constexpr std::size_t kPollUnitsPerCode = 64;
// A hit is one nearest-point lookup that allocates nothing: about a quarter
// of a general query's time.
constexpr std::size_t kPollUnitsPerHit = kPollUnitsPerQuery / 4;
// Similarities verified on the sample at most: kSampledPerRoot times the
// square root of set 1's size, and at least kFewestSampled. Keypoints that
// crowd on texture and edges let wrong similarities pass the local stages
// here and there, the more the larger the set; the bound grows slower than
// the sets so that sets that match nothing still end soon.
constexpr double kSampledPerRoot = 4.0;
constexpr int kFewestSampled = 24;

// A similarity-invariant code of a point p with three of its neighbours: with
// c the reference and z_a = (a - p) / (c - p), z_b = (b - p) / (c - p), the
// symmetric functions z_a + z_b and z_a z_b (the order of a and b does not
// matter, so noise that swaps their distances does not change the code).
struct Code {
    float v[4];
    std::int32_t point;
    std::uint8_t a, b, c;  // ranks in the point's neighbour table
};

bool codeOf(const PointSet& s, std::int32_t p, std::int32_t a, std::int32_t b, std::int32_t c, float out[4],
            double z[4] = nullptr) {
    const double px = s.xy[2 * p], py = s.xy[2 * p + 1];
    const double wx = s.xy[2 * c] - px, wy = s.xy[2 * c + 1] - py;
    const double w2 = wx * wx + wy * wy;
    if (!(w2 > 0.0)) return false;
    const auto divide = [&](std::int32_t q, double& re, double& im) {
        const double ux = s.xy[2 * q] - px, uy = s.xy[2 * q + 1] - py;
        re = (ux * wx + uy * wy) / w2;
        im = (uy * wx - ux * wy) / w2;
    };
    double ar, ai, br, bi;
    divide(a, ar, ai);
    divide(b, br, bi);
    out[0] = static_cast<float>(ar + br);
    out[1] = static_cast<float>(ai + bi);
    out[2] = static_cast<float>(ar * br - ai * bi);
    out[3] = static_cast<float>(ar * bi + ai * br);
    if (z) {
        z[0] = ar, z[1] = ai, z[2] = br, z[3] = bi;
    }
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]) && std::isfinite(out[3]);
}

double squaredDistance(const float* u, const float* v) {
    double sum = 0.0;
    for (int d = 0; d < 4; ++d) {
        const double e = static_cast<double>(u[d]) - v[d];
        sum += e * e;
    }
    return sum;
}

// A kd-tree over the codes, stored in place: the range [begin, end) splits
// at its middle on coordinate depth % 4.
class CodeTree {
public:
    CodeTree(std::vector<Code> codes, graphmatch::InterruptPoll& poll) : codes_(std::move(codes)) {
        build(0, codes_.size(), 0, poll);
    }
    const Code& operator[](std::size_t r) const { return codes_[r]; }

    // The k codes nearest to q: (squared distance, place), nearest first.
    void nearest(const float q[4], int k, std::vector<std::pair<double, std::size_t>>& out) const {
        out.clear();
        if (k > 0) search(0, codes_.size(), 0, q, static_cast<std::size_t>(k), out);
        std::sort_heap(out.begin(), out.end());
    }

private:
    static constexpr std::size_t kLeaf = 8;

    void build(std::size_t begin, std::size_t end, int depth, graphmatch::InterruptPoll& poll) {
        if (end - begin <= kLeaf) return;
        poll.add(4 * (end - begin));
        const std::size_t middle = begin + (end - begin) / 2;
        const int d = depth % 4;
        std::nth_element(codes_.begin() + static_cast<std::ptrdiff_t>(begin),
                         codes_.begin() + static_cast<std::ptrdiff_t>(middle),
                         codes_.begin() + static_cast<std::ptrdiff_t>(end),
                         [d](const Code& x, const Code& y) { return x.v[d] < y.v[d]; });
        build(begin, middle, depth + 1, poll);
        build(middle + 1, end, depth + 1, poll);
    }

    void offer(std::size_t r, const float q[4], std::size_t k, std::vector<std::pair<double, std::size_t>>& out) const {
        const double d2 = squaredDistance(codes_[r].v, q);
        if (out.size() < k) {
            out.emplace_back(d2, r);
            std::push_heap(out.begin(), out.end());
        } else if (d2 < out.front().first) {
            std::pop_heap(out.begin(), out.end());
            out.back() = {d2, r};
            std::push_heap(out.begin(), out.end());
        }
    }

    void search(std::size_t begin, std::size_t end, int depth, const float q[4], std::size_t k,
                std::vector<std::pair<double, std::size_t>>& out) const {
        if (end - begin <= kLeaf) {
            for (std::size_t r = begin; r < end; ++r) offer(r, q, k, out);
            return;
        }
        const std::size_t middle = begin + (end - begin) / 2;
        const int d = depth % 4;
        const double difference = static_cast<double>(q[d]) - codes_[middle].v[d];
        offer(middle, q, k, out);
        if (difference < 0.0) {
            search(begin, middle, depth + 1, q, k, out);
            if (out.size() < k || difference * difference < out.front().first)
                search(middle + 1, end, depth + 1, q, k, out);
        } else {
            search(middle + 1, end, depth + 1, q, k, out);
            if (out.size() < k || difference * difference < out.front().first)
                search(begin, middle, depth + 1, q, k, out);
        }
    }

    std::vector<Code> codes_;
};

// The codes of every point of set 2 with triples of its neighbours (near:
// n x k, nearest first).
std::vector<Code> secondSetCodes(const PointSet& second, const std::vector<std::int32_t>& near, int k,
                                 graphmatch::InterruptPoll& poll) {
    std::vector<Code> codes;
    codes.reserve(static_cast<std::size_t>(second.size()) * k * (k - 1) * (k - 2) / 6 * 5 / 4);
    const auto distance2 = [&](std::int32_t p, std::int32_t q) {
        const double dx = second.xy[2 * q] - second.xy[2 * p], dy = second.xy[2 * q + 1] - second.xy[2 * p + 1];
        return dx * dx + dy * dy;
    };
    for (std::int32_t p = 0; p < second.size(); ++p) {
        poll.add(kPollUnitsPerCode * static_cast<std::size_t>(k) * k);
        const std::int32_t* row = near.data() + static_cast<std::size_t>(p) * k;
        for (int r = 0; r < k; ++r)
            for (int s = r + 1; s < k; ++s)
                for (int t = s + 1; t < k; ++t) {
                    if (row[r] < 0 || row[s] < 0 || row[t] < 0) continue;
                    Code code;
                    code.point = p;
                    code.a = static_cast<std::uint8_t>(r);
                    code.b = static_cast<std::uint8_t>(s);
                    code.c = static_cast<std::uint8_t>(t);
                    if (codeOf(second, p, row[r], row[s], row[t], code.v)) codes.push_back(code);
                    if (distance2(p, row[s]) >= kNearlyAsFar * kNearlyAsFar * distance2(p, row[t])) {
                        code.b = static_cast<std::uint8_t>(t);
                        code.c = static_cast<std::uint8_t>(s);
                        if (codeOf(second, p, row[r], row[t], row[s], code.v)) codes.push_back(code);
                    }
                }
    }
    return codes;
}

// The least count of m points hit, each by chance with probability p, whose
// probability is at most 10^level; m + 1 when none is.
int leastConvincing(int m, double p, double level) {
    for (int k = 0; k <= m; ++k)
        if (log10AtLeast(k, m, p) <= level) return k;
    return m + 1;
}

// A stride through 0 .. n - 1 that visits every index once and spreads the
// first ones over the whole range: near n times the golden section, coprime
// with n.
std::size_t spreadStride(std::size_t n) {
    if (n <= 2) return 1;
    std::size_t stride = static_cast<std::size_t>(0.6180339887498949 * static_cast<double>(n));
    stride = std::max<std::size_t>(stride, 1);
    while (std::gcd(stride, n) != 1) ++stride;
    return stride;
}

// Whether the set lies along a line: the smaller variance of its principal
// axes under kThinSet of the larger.
constexpr double kThinSet = 1e-3;
bool alongALine(const PointSet& s) {
    const int n = s.size();
    double mx = 0.0, my = 0.0;
    for (int p = 0; p < n; ++p) mx += s.xy[2 * p], my += s.xy[2 * p + 1];
    mx /= n, my /= n;
    double xx = 0.0, xy = 0.0, yy = 0.0;
    for (int p = 0; p < n; ++p) {
        const double dx = s.xy[2 * p] - mx, dy = s.xy[2 * p + 1] - my;
        xx += dx * dx, xy += dx * dy, yy += dy * dy;
    }
    const double half = 0.5 * (xx + yy), root = std::sqrt(0.25 * (xx - yy) * (xx - yy) + xy * xy);
    const double larger = half + root, smaller = half - root;
    return !(smaller > kThinSet * larger);
}

}  // namespace

SimilaritySearch searchSimilarity(const PointSet& first, const PointSet& second,
                                  const graphmatch::InterruptHook& interrupt) {
    SimilaritySearch out;
    const int n1 = first.size(), n2 = second.size();
    const int k = kCodeNeighbours;
    if (n1 <= k || n2 <= k || alongALine(first) || alongALine(second)) return out;
    graphmatch::InterruptPoll poll(interrupt);
    const std::vector<std::int32_t> near1 = nearestNeighbours(first, k, interrupt);
    const std::vector<std::int32_t> near2 = nearestNeighbours(second, k, interrupt);
    std::vector<double> spacings;
    spacings.reserve(n2);
    for (int p = 0; p < n2; ++p) {
        const std::int32_t q = near2[static_cast<std::size_t>(p) * k];
        if (q >= 0) spacings.push_back(std::hypot(second.xy[2 * q] - second.xy[2 * p], second.xy[2 * q + 1] - second.xy[2 * p + 1]));
    }
    std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2),
                     spacings.end());
    const double spacing = spacings[spacings.size() / 2];
    if (!(spacing > 0.0)) return out;
    const double radius2 = kHitRadius * kHitRadius * spacing * spacing;
    const double hitChance = chanceWithin(kHitRadius * spacing, spacing);
    const int localNeed = leastConvincing(kLocalPoints, hitChance, kLocalChance);
    const int quarterNeed = leastConvincing(kLocalPoints / 4, hitChance, kHalfwayChance);
    const int halfwayNeed = leastConvincing(kLocalPoints / 2, hitChance, kHalfwayChance);

    const CodeTree tree(secondSetCodes(second, near2, k, poll), poll);
    const PointIndex index1(first), index2(second);
    // Every (n1 / kSampledPoints)-th point of set 1, as log10ChanceOfPlacement samples it.
    std::vector<std::int32_t> sample;
    for (int i = 0; i < n1; i += std::max(1, n1 / kSampledPoints)) sample.push_back(i);

    // The set-2 point nearest to t's image of set-1 point i, when within the
    // hit radius; -1 otherwise.
    const auto hit = [&](const Similarity& t, std::int32_t i) {
        double x, y;
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        ++out.queries;
        poll.add(kPollUnitsPerHit);
        const std::int32_t found = index2.nearestPoint(x, y);
        if (found < 0) return -1;
        const double dx = second.xy[2 * found] - x, dy = second.xy[2 * found + 1] - y;
        return dx * dx + dy * dy <= radius2 ? found : -1;
    };

    std::vector<std::pair<double, std::size_t>> matches;
    Pairs pairs, found;
    std::vector<std::int32_t> around;
    std::vector<std::pair<double, std::int32_t>> bySampleDistance;
    std::vector<std::uint32_t> usedIn(static_cast<std::size_t>(n2), 0);  // == stamp: explains a point already
    std::uint32_t stamp = 0;
    double best = 0.0;
    std::int32_t bestOrigin = -1;
    const int mostSampled = std::max(kFewestSampled, static_cast<int>(kSampledPerRoot * std::sqrt(n1)));
    const std::size_t stride = spreadStride(static_cast<std::size_t>(n1));
    std::size_t place = 0;
    // The search ends at the second origin that gives a similarity chance
    // cannot explain: on a repeating texture the first may be shifted by a
    // repeat, convincing, and still far less so than the true one.
    bool convinced = false;
    std::int32_t convincedAt = -1;
    int sampled = 0;
    for (int visited = 0; visited < n1 && !convinced && out.codesSearched < kMostSearchedCodes; ++visited) {
        const std::int32_t p = static_cast<std::int32_t>(place);
        place = (place + stride) % static_cast<std::size_t>(n1);
        const std::int32_t* row = near1.data() + static_cast<std::size_t>(p) * k;
        bool aroundFound = false;  // the points around p, looked up for its first close similarity
        bool done = false;         // with this origin
        for (int r = 0; r < k && !done; ++r)
            for (int s = r + 1; s < k && !done; ++s)
                for (int u = s + 1; u < k && !done; ++u) {
                    if (row[r] < 0 || row[s] < 0 || row[u] < 0) continue;
                    float code[4];
                    double z1[4];
                    if (!codeOf(first, p, row[r], row[s], row[u], code, z1)) continue;
                    ++out.codesSearched;
                    poll.add(kPollUnitsPerCode * kCodeMatches);
                    tree.nearest(code, kCodeMatches, matches);
                    for (const auto& [d2, where] : matches) {
                        const Code& c2 = tree[where];
                        const std::int32_t* row2 = near2.data() + static_cast<std::size_t>(c2.point) * k;
                        const std::int32_t a2 = row2[c2.a], b2 = row2[c2.b], c2r = row2[c2.c];
                        // Which of a2, b2 is a's partner: the one whose own
                        // ratio is nearer a's.
                        float unused[4];
                        double z2[4];
                        codeOf(second, c2.point, a2, b2, c2r, unused, z2);
                        const double straight = std::hypot(z1[0] - z2[0], z1[1] - z2[1]) +
                                                std::hypot(z1[2] - z2[2], z1[3] - z2[3]);
                        const double crossed = std::hypot(z1[0] - z2[2], z1[1] - z2[3]) +
                                               std::hypot(z1[2] - z2[0], z1[3] - z2[1]);
                        const bool swap = crossed < straight;
                        pairs.assign({{p, c2.point},
                                      {row[r], swap ? b2 : a2},
                                      {row[s], swap ? a2 : b2},
                                      {row[u], c2r}});
                        ++out.hypotheses;
                        Similarity t = fitSimilarity(first, second, pairs);
                        bool close = true;
                        for (const auto& [i, a] : pairs) close = close && squaredResidual(t, first, i, second, a) <= radius2;
                        if (!close) continue;
                        // The local stage: the nearest points of p other than the code's own.
                        const auto isCodePoint = [&](std::int32_t i) {
                            return i == p || i == row[r] || i == row[s] || i == row[u];
                        };
                        if (!aroundFound) {
                            ++out.queries;
                            around = index1.nearest(first.xy[2 * p], first.xy[2 * p + 1], kWiderPoints + 4);
                            aroundFound = true;
                        }
                        // Each set-2 point explains one point of set 1: a
                        // similarity that shrinks the neighbourhood onto a
                        // dense cluster of set 2 takes many points near a
                        // few there.
                        ++stamp;
                        for (const auto& pair : pairs) usedIn[pair.second] = stamp;
                        const auto hitOnce = [&](const Similarity& s, std::int32_t i) {
                            const int a = hit(s, i);
                            if (a < 0 || usedIn[a] == stamp) return -1;
                            usedIn[a] = stamp;
                            return a;
                        };
                        found = pairs;
                        int tried = 0, hits = 0;
                        for (std::size_t q = 0; q < around.size() && tried < kLocalPoints; ++q) {
                            if (isCodePoint(around[q])) continue;
                            ++tried;
                            const int a = hitOnce(t, around[q]);
                            if (a >= 0) {
                                ++hits;
                                found.emplace_back(around[q], a);
                            }
                            if (hits + (kLocalPoints - tried) < localNeed ||
                                (tried == kLocalPoints / 4 && hits < quarterNeed) ||
                                (tried == kLocalPoints / 2 && hits < halfwayNeed))
                                break;
                        }
                        if (hits < localNeed) continue;
                        // The wider stage, refitted to the local pairs.
                        t = fitSimilarityTrimmed(first, second, found);
                        found = pairs;
                        tried = hits = 0;
                        ++stamp;
                        for (const auto& pair : pairs) usedIn[pair.second] = stamp;
                        double reach = 0.0;
                        for (std::int32_t i : around) {
                            if (isCodePoint(i)) continue;
                            ++tried;
                            reach = std::max(reach, std::hypot(first.xy[2 * i] - first.xy[2 * p],
                                                               first.xy[2 * i + 1] - first.xy[2 * p + 1]));
                            const int a = hitOnce(t, i);
                            if (a >= 0) {
                                ++hits;
                                found.emplace_back(i, a);
                            }
                        }
                        if (log10AtLeast(hits, tried, hitChance) > kWiderChance) continue;
                        // Sets whose local codes all agree (clusters, grids)
                        // pass the local stages everywhere: the sample is
                        // tried a bounded number of times.
                        if (++sampled > mostSampled) {
                            convinced = done = true;
                            break;
                        }
                        t = fitSimilarityTrimmed(first, second, found);
                        // Rings of the sample twice as wide each time, each
                        // refit on the wider stage's pairs and the ring's.
                        bySampleDistance.clear();
                        for (std::int32_t i : sample)
                            bySampleDistance.emplace_back(std::hypot(first.xy[2 * i] - first.xy[2 * p],
                                                                     first.xy[2 * i + 1] - first.xy[2 * p + 1]),
                                                          i);
                        std::sort(bySampleDistance.begin(), bySampleDistance.end());
                        const Pairs wider = found;
                        for (double ring = 2.0 * reach; reach > 0.0; ring *= 2.0) {
                            found = wider;
                            for (const auto& [distance, i] : bySampleDistance) {
                                if (distance > ring) break;
                                const int a = hit(t, i);
                                if (a >= 0) found.emplace_back(i, a);
                            }
                            t = fitSimilarityTrimmed(first, second, found);
                            if (bySampleDistance.empty() || ring >= bySampleDistance.back().first) break;
                        }
                        out.queries += sample.size();
                        const double chance = log10ChanceOfPlacement(first, second, index2, t, spacing, kSampledPoints);
                        if (chance < best) {
                            best = chance;
                            out.similarity = t;
                            bestOrigin = p;
                        }
                        if (chance <= kConvincingChance) {
                            convinced = convincedAt >= 0;
                            convincedAt = p;
                            done = true;
                            break;
                        }
                    }
                }
    }
    out.log10Chance = best;
    if (!(best <= kFoundChance) || bestOrigin < 0) return out;
    // The seed: the points around the origin that the similarity takes
    // close to a set-2 point, nearest first, each set-2 point once.
    struct Near {
        double d2;
        std::int32_t i, a;
    };
    std::vector<Near> close;
    for (std::int32_t i : index1.nearest(first.xy[2 * bestOrigin], first.xy[2 * bestOrigin + 1], kWiderPoints + 4)) {
        const int a = hit(out.similarity, i);
        if (a >= 0) close.push_back({squaredResidual(out.similarity, first, i, second, a), i, a});
    }
    std::sort(close.begin(), close.end(), [](const Near& x, const Near& y) {
        return x.d2 < y.d2 || (x.d2 == y.d2 && x.i < y.i);
    });
    out.seed.assign(n1, -1);
    std::vector<char> taken(n2, 0);
    for (const Near& c : close)
        if (!taken[c.a]) {
            taken[c.a] = 1;
            out.seed[c.i] = c.a;
        }
    return out;
}

}  // namespace matching
