#include "large/large_sets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "affinities/sampling.h"
#include "assignment/polish.h"
#include "assignment/sparse_assignment.h"
#include "base/parallel.h"
#include "geometry/chance.h"
#include "geometry/median.h"
#include "geometry/point_index.h"
#include "matchers/sparse_matchers.h"
#include "matchers/sparse_refinement.h"
#include "memory/out_of_memory.h"
#include "search/hypotheses.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

namespace matching {
namespace {

// Triangles sampled to estimate the entries of the candidates' affinities,
// and the bytes an entry holds at the peak of the matcher (its affinity, the
// matcher's copy and their share of the search's index).
constexpr std::size_t kEstimateTriangles = 2000;
constexpr double kBytesPerLargeEntry = 60.0;

// The least kernel scale, for sets of coincident points.
constexpr double kSmallestScale = 1e-300;

// Poll units (interrupt.h: a unit is a few nanoseconds) per descriptor
// computed, and per point considered by the growth or the candidates.
constexpr std::size_t kPollUnitsPerDescriptor = 16;
constexpr std::size_t kPollUnitsPerProposal = 1024;
// Entries copied between two polls.
constexpr std::size_t kEntriesPerCopy = std::size_t{1} << 18;
// Set-1 triangles per block of the candidates' affinities, the unit that
// threads share, and the blocks per thread listed before they are appended.
constexpr std::size_t kTrianglesPerBlock = 2048;
constexpr std::size_t kBlocksPerThread = 2;

// The `count` points nearest the set's spatial median, nearest first.
std::vector<std::int32_t> centralPoints(const PointSet& points, int count, const graphmatch::InterruptHook& interrupt) {
    double cx, cy;
    spatialMedian(points, cx, cy, interrupt);
    const PointIndex index(points);
    return index.nearest(cx, cy, count);
}

PointSet subset(const PointSet& points, const std::vector<std::int32_t>& which) {
    PointSet out;
    out.xy.reserve(2 * which.size());
    for (std::int32_t p : which) out.xy.insert(out.xy.end(), {points.xy[2 * p], points.xy[2 * p + 1]});
    return out;
}

double squaredDifference(const double* d, const double* e) {
    const double a = d[0] - e[0], b = d[1] - e[1], c = d[2] - e[2];
    return a * a + b * b + c * c;
}

// The squared length of the shortest side of triangle (i, j, k).
double shortestSquaredSide(const PointSet& points, std::int32_t i, std::int32_t j, std::int32_t k) {
    const auto side = [&](std::int32_t p, std::int32_t q) {
        const double dx = points.xy[2 * p] - points.xy[2 * q], dy = points.xy[2 * p + 1] - points.xy[2 * q + 1];
        return dx * dx + dy * dy;
    };
    return std::min({side(i, j), side(j, k), side(k, i)});
}

// Squared difference between the descriptor of set-1 triangle (i, j, k) and
// that of its image (a, b, c) in set 2, times the triangle's shortest squared
// side: noise of a given size on the points moves the descriptor of a
// triangle in inverse proportion to its shortest side, so the product has the
// same spread for small and large triangles.
double triangleDifference(const PointSet& first, const PointSet& second, std::int32_t i, std::int32_t j,
                          std::int32_t k, std::int32_t a, std::int32_t b, std::int32_t c) {
    double d[3], e[3];
    tripleDescriptor(first.xy.data(), i, j, k, d);
    tripleDescriptor(second.xy.data(), a, b, c, e);
    return squaredDifference(d, e) * shortestSquaredSide(first, i, j, k);
}

// Whether a set-1 triangle (i, j, k) tells where i's partner lies: the angle
// at i between 35 and 145 degrees and no side less than half the longest. In
// a thin triangle the noise on the two other vertices moves the angles more
// than a wrong place of i's partner does.
bool informative(const PointSet& first, std::int32_t i, std::int32_t j, std::int32_t k) {
    const double ux = first.xy[2 * j] - first.xy[2 * i], uy = first.xy[2 * j + 1] - first.xy[2 * i + 1];
    const double vx = first.xy[2 * k] - first.xy[2 * i], vy = first.xy[2 * k + 1] - first.xy[2 * i + 1];
    const double wx = vx - ux, wy = vy - uy;
    const double u2 = ux * ux + uy * uy, v2 = vx * vx + vy * vy, w2 = wx * wx + wy * wy;
    const double longest = std::max({u2, v2, w2}), shortest = std::min({u2, v2, w2});
    if (!(shortest >= 0.25 * longest)) return false;
    const double cosine = (ux * vx + uy * vy) / std::sqrt(u2 * v2);
    return std::fabs(cosine) <= 0.8192;  // cos 35 degrees
}

// A triple of candidates for one set-1 triangle, with its scaled descriptor
// difference.
struct TripleEntry {
    double d2;
    std::int32_t x, y, z;
};

// Keeps the `most` entries of least difference (of equal ones, the first
// listed), in the order listed.
void keepClosest(std::vector<TripleEntry>& entries, std::size_t most) {
    if (entries.size() <= most) return;
    std::vector<double> d2(entries.size());
    for (std::size_t r = 0; r < entries.size(); ++r) d2[r] = entries[r].d2;
    std::nth_element(d2.begin(), d2.begin() + static_cast<std::ptrdiff_t>(most - 1), d2.end());
    const double limit = d2[most - 1];
    std::size_t below = 0;
    for (const TripleEntry& e : entries) below += e.d2 < limit;
    std::size_t equalLeft = most - below, kept = 0;
    for (const TripleEntry& e : entries)
        if (e.d2 < limit || (e.d2 == limit && equalLeft > 0 && equalLeft--)) entries[kept++] = e;
    entries.resize(kept);
}

// Leaves out of `matched` the neighbours whose pair the fit explains far
// worse than the others (squared error above 6.25 times the median), so that
// one wrong pair among them does not decide the triangles of the next.
void keepExplained(const PointSet& first, const PointSet& second, const Similarity& t,
                   std::vector<std::int32_t>& matched, const std::vector<int>& match) {
    std::vector<double> errors;
    for (std::int32_t j : matched) errors.push_back(squaredResidual(t, first, j, second, match[j]));
    const double limit = trimLimit(errors);
    std::size_t kept = 0;
    for (std::size_t r = 0; r < matched.size(); ++r)
        if (errors[r] <= limit) matched[kept++] = matched[r];
    matched.resize(kept);
}

// Set 1's neighbour relation made symmetric: j is a neighbour of i when either
// lists the other among its k nearest. Each list ordered by distance.
struct Neighbourhoods {
    std::vector<std::size_t> start;
    std::vector<std::int32_t> of;
};

Neighbourhoods symmetricNeighbours(const PointSet& first, const std::vector<std::int32_t>& near, int k,
                                   graphmatch::InterruptPoll& poll) {
    const int n = first.size();
    std::vector<std::vector<std::int32_t>> lists(n);
    for (int i = 0; i < n; ++i) {
        poll.add(4 * static_cast<std::size_t>(k));
        for (int r = 0; r < k; ++r) {
            const std::int32_t j = near[static_cast<std::size_t>(i) * k + r];
            if (j < 0) continue;
            lists[i].push_back(j);
            lists[j].push_back(i);
        }
    }
    Neighbourhoods h;
    h.start.assign(n + 1, 0);
    for (int i = 0; i < n; ++i) {
        poll.add(kPollUnitsPerProposal);
        auto& l = lists[i];
        const double x = first.xy[2 * i], y = first.xy[2 * i + 1];
        const auto distance = [&](std::int32_t j) {
            const double dx = first.xy[2 * j] - x, dy = first.xy[2 * j + 1] - y;
            return dx * dx + dy * dy;
        };
        std::sort(l.begin(), l.end(), [&](std::int32_t p, std::int32_t q) {
            const double dp = distance(p), dq = distance(q);
            return dp < dq || (dp == dq && p < q);
        });
        l.erase(std::unique(l.begin(), l.end()), l.end());
        h.start[i + 1] = h.start[i] + l.size();
        h.of.insert(h.of.end(), l.begin(), l.end());
    }
    return h;
}

// The neighbour table of set 1 (k nearest), and the nearest of them whose
// pairs make the triangles of the candidates' affinities.
constexpr int kNeighbourTable = 12;
constexpr int kTriangleNeighbours = 10;
// Points of set 1 in the seed, and candidates proposed per point.
constexpr int kSeedPoints = 30;
// The set-1 points on which the grown matching's similarity is verified,
// the set-2 points around its partners whose spacing the verification takes,
// and log10 of the chance probability at or above which it found nothing.
constexpr int kVerifiedPoints = 2000;
constexpr int kSpacingPoints = 1000;
// Pairs whose pairs of pairs are the hypotheses for that similarity, and
// pairs each is judged on.
constexpr std::size_t kHypothesisPairs = 32;
constexpr std::size_t kJudgedPairs = 512;
constexpr double kNoMatchChance = -3.0;
constexpr int kCandidates = 5;
constexpr int kSeedNeighbours = 60;
constexpr double kSeedGrowthWork = 2e7;
constexpr int kRounds = 2;
constexpr int kSupportAssignments = 8;
// The balancing of the walk over the candidates stops at this change, not at
// dravel's 0.1^12, or after 100 passes: a sparse pattern seldom admits an
// exact balance, and the passes then creep on for tens of thousands of passes
// per iteration. Measured from 1,000 to 10,000 points, neither limit changed
// a matching. Each row's jump values are inflated against its own largest
// walk value (dravel inflates against the largest of all), so that the rows
// in a region of few entries keep their contrast.
const double kBalanceTolerance = std::pow(0.1, 8);
constexpr long long kMaxBalancingPasses = 100;
// Iterations in which the walk's change must halve for it to go on.
constexpr int kWalkPlateau = 5;



// The growth uses at most this many matched neighbours of a point, the
// nearest, and the informative triangles among their pairs.
constexpr int kSupportNeighbours = 8;
// Set-2 points tried for each proposal: the nearest to the predicted place.
constexpr int kProposals = 3;
// Least mean affinity of an accepted pair's triangles.
const double kLeastSupport = std::exp(-3.0);


int matchedCount(const std::vector<int>& match) {
    return static_cast<int>(std::count_if(match.begin(), match.end(), [](int a) { return a >= 0; }));
}

// The share of set 1 below which a matching grown from the centres is
// compared with one grown from a similarity found anywhere.
constexpr double kGrownShare = 0.5;
// A matching grown from the centres that explains more than chance is
// replaced only by one that matches clearly more points: a similarity
// verified in one region of an uneven set (tight clusters far apart) is
// precise there alone.
constexpr double kClearlyMore = 1.25;

}  // namespace

std::vector<int> seedMatching(const PointSet& first, const PointSet& second, Method method,
                              const PipelineParameters& parameters, std::mt19937_64& random, int firstPoints,
                              const SmallMatcher& smallMatcher) {
    const int n1 = first.size(), n2 = second.size();
    std::vector<int> match(n1, -1);
    const int s1 = std::min(n1, firstPoints);
    const int s2 = seedSecondSize(n1, n2, firstPoints);
    if (s1 < 3 || s2 < 3) return match;
    const std::vector<std::int32_t> one = centralPoints(first, s1, parameters.interrupt),
                                      two = centralPoints(second, s2, parameters.interrupt);
    PipelineParameters small = parameters;
    small.allowMirror = false;
    small.polish = false;  // the seed's pairs and confidences are the search's; the whole matching is polished
    small.progress = {};   // matched within the caller's stage, its own stages untold
    // The seed is matched over every candidate: a similarity found first is
    // the growth's own fallback (matchLargeSets).
    small.similarityFirst = false;
    // The seed's points are few and its triangles large against the noise:
    // fewer neighbours and a shorter search than a small problem of its own
    // size gets find its pairs in a fraction of the time.
    if (small.neighbours == 0) small.neighbours = kSeedNeighbours;
    small.growthWork = std::min(small.growthWork, kSeedGrowthWork);
    const Matching found = smallMatcher(subset(first, one), subset(second, two), method, small, random);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (int i = 0; i < s1; ++i) {
        const int a = found.match[i];
        if (a >= 0 && found.confidence[i] > 0.0) pairs.emplace_back(one[i], two[a]);
    }
    if (pairs.size() < 3) return match;
    // Keep the pairs that the seed's own similarity explains: within 2.5 times
    // the median distance.
    const Similarity t = fitSimilarityTrimmed(first, second, pairs);
    std::vector<double> errors;
    for (const auto& [i, a] : pairs) errors.push_back(squaredResidual(t, first, i, second, a));
    const double limit = trimLimit(errors);
    for (std::size_t e = 0; e < pairs.size(); ++e)
        if (errors[e] <= limit || errors[e] == 0.0) match[pairs[e].first] = pairs[e].second;
    return match;
}

double grownMatchingChance(const PointSet& first, const PointSet& second, const std::vector<int>& match) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    double x = 0.0, y = 0.0;
    for (int i = 0; i < first.size(); ++i)
        if (match[i] >= 0) {
            pairs.emplace_back(i, match[i]);
            x += second.xy[2 * match[i]];
            y += second.xy[2 * match[i] + 1];
        }
    if (pairs.size() < 3) return 0.0;
    // Set 2's spacing where the partners lie, for sets of uneven density.
    const PointIndex index(second);
    PointSet local;
    for (const std::int32_t a : index.nearest(x / pairs.size(), y / pairs.size(), kSpacingPoints))
        local.xy.insert(local.xy.end(), {second.xy[2 * a], second.xy[2 * a + 1]});
    const double spacing = medianSpacing(local);
    const double close = 0.25 * spacing * spacing;
    // The similarity that most pairs agree with, from hypotheses of two pairs
    // among some spread over the matching: a growth that went astray in
    // places is still right in patches, and two right pairs far apart give
    // the similarity precisely.
    std::vector<std::size_t> chosen;
    for (std::size_t h = 0; h < pairs.size(); h += std::max<std::size_t>(1, pairs.size() / kHypothesisPairs))
        chosen.push_back(h);
    const std::size_t judgeStep = std::max<std::size_t>(1, pairs.size() / kJudgedPairs);
    Similarity best;
    int mostClose = -1;
    for (std::size_t u = 0; u < chosen.size(); ++u)
        for (std::size_t v = u + 1; v < chosen.size(); ++v) {
            const Similarity t = fitSimilarity(first, second, {pairs[chosen[u]], pairs[chosen[v]]});
            int within = 0;
            for (std::size_t e = 0; e < pairs.size(); e += judgeStep)
                within += squaredResidual(t, first, pairs[e].first, second, pairs[e].second) <= close;
            if (within > mostClose) {
                mostClose = within;
                best = t;
            }
        }
    std::vector<std::pair<std::int32_t, std::int32_t>> agreeing;
    for (const auto& [i, a] : pairs)
        if (squaredResidual(best, first, i, second, a) <= close) agreeing.emplace_back(i, a);
    const Similarity t = agreeing.size() >= 2 ? fitSimilarityTrimmed(first, second, agreeing) : best;
    return log10ChanceOfPlacement(first, second, index, t, spacing, kVerifiedPoints);
}

double matchedTriangleScale(const PointSet& first, const PointSet& second, const std::vector<std::int32_t>& near,
                            int k, const std::vector<int>& match, const graphmatch::InterruptHook& interrupt) {
    std::vector<double> differences;
    const int n = first.size();
    graphmatch::InterruptPoll poll(interrupt);
    for (int i = 0; i < n; ++i) {
        if (match[i] < 0) continue;
        poll.add(kPollUnitsPerProposal);
        std::vector<std::int32_t> matched;
        for (int r = 0; r < k && static_cast<int>(matched.size()) < kSupportNeighbours; ++r) {
            const std::int32_t j = near[static_cast<std::size_t>(i) * k + r];
            if (j >= 0 && match[j] >= 0) matched.push_back(j);
        }
        for (std::size_t p = 0; p < matched.size(); ++p)
            for (std::size_t q = p + 1; q < matched.size(); ++q)
                if (informative(first, i, matched[p], matched[q]))
                    differences.push_back(triangleDifference(first, second, i, matched[p], matched[q], match[i],
                                                         match[matched[p]], match[matched[q]]));
    }
    if (differences.empty()) return 1.0;
    // The median, robust to the seed's few wrong pairs, scaled to the mean of
    // a squared difference's distribution (about 1.5 times its median), and
    // never so small that rounding alone would fail a pair: at least the
    // squared difference of a millionth of set 1's spacing. (A floor in the
    // normalised units alone would pass every triple of a dense cluster.)
    std::nth_element(differences.begin(), differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2),
                     differences.end());
    std::vector<double> spacings;
    for (int i = 0; i < n; ++i) {
        const std::int32_t j = near[static_cast<std::size_t>(i) * k];
        if (j >= 0) spacings.push_back(std::hypot(first.xy[2 * i] - first.xy[2 * j], first.xy[2 * i + 1] - first.xy[2 * j + 1]));
    }
    double spacing = 0.0;
    if (!spacings.empty()) {
        std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2),
                         spacings.end());
        spacing = spacings[spacings.size() / 2];
    }
    const double floor = 1e-6 * spacing;
    return std::max(1.5 * differences[differences.size() / 2], std::max(floor * floor, kSmallestScale));
}

void growMatching(const PointSet& first, const PointSet& second, const std::vector<std::int32_t>& near, int k,
                  double scale, std::vector<int>& match, const graphmatch::InterruptHook& interrupt) {
    graphmatch::InterruptPoll poll(interrupt);
    const int n1 = first.size(), n2 = second.size();
    const Neighbourhoods h = symmetricNeighbours(first, near, k, poll);
    const PointIndex index(second);
    std::vector<char> taken(n2, 0);
    for (int i = 0; i < n1; ++i)
        if (match[i] >= 0) taken[match[i]] = 1;

    struct Proposal {
        double support;
        std::int32_t i, a;
    };
    std::vector<char> queued(n1, 0);
    std::vector<std::int32_t> frontier;
    const auto enqueueAround = [&](std::int32_t i) {
        for (std::size_t r = h.start[i]; r < h.start[i + 1]; ++r) {
            const std::int32_t j = h.of[r];
            if (match[j] < 0 && !queued[j]) {
                queued[j] = 1;
                frontier.push_back(j);
            }
        }
    };
    for (int i = 0; i < n1; ++i)
        if (match[i] >= 0) enqueueAround(i);

    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    std::vector<std::int32_t> matched;
    std::vector<Proposal> proposals;
    std::vector<std::pair<std::int32_t, std::int32_t>> triangles;  // pairs of matched neighbours
    // Points that could not be placed wait until a neighbour of theirs is
    // matched (which queues them again); those short of neighbours are also
    // kept for the waves that place from two.
    std::vector<std::int32_t> fewNeighbours;
    // A point is placed from three matched neighbours while any can be; from
    // two (a single triangle, easily fooled by noise) only when none can.
    std::size_t least = 3;
    int idle = 0;  // waves in a row that placed nothing
    // The points with two matched neighbours get a wave of their own once
    // nothing can be placed from three.
    const auto fallBackToTwo = [&] {
        least = 2;
        for (std::int32_t i : fewNeighbours)
            if (match[i] < 0 && !queued[i]) {
                queued[i] = 1;
                frontier.push_back(i);
            }
        fewNeighbours.clear();
        return !frontier.empty();
    };
    for (;;) {
        if (frontier.empty() && (least == 2 || !fallBackToTwo())) break;
        proposals.clear();
        for (std::int32_t i : frontier) {
            poll.add(kPollUnitsPerProposal);
            queued[i] = 0;
            if (match[i] >= 0) continue;
            matched.clear();
            for (std::size_t r = h.start[i]; r < h.start[i + 1] && matched.size() < kSupportNeighbours; ++r)
                if (match[h.of[r]] >= 0) matched.push_back(h.of[r]);
            if (matched.size() < least) {
                if (matched.size() >= 2) fewNeighbours.push_back(i);
                continue;
            }
            pairs.clear();
            for (std::int32_t j : matched) pairs.emplace_back(j, match[j]);
            const Similarity t = pairs.size() >= 4 ? fitSimilarityTrimmed(first, second, pairs)
                                                   : fitSimilarity(first, second, pairs);
            double x, y;
            t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
            if (pairs.size() >= 4) keepExplained(first, second, t, matched, match);
            triangles.clear();
            for (std::size_t p = 0; p < matched.size(); ++p)
                for (std::size_t q = p + 1; q < matched.size(); ++q)
                    if (informative(first, i, matched[p], matched[q])) triangles.emplace_back(matched[p], matched[q]);
            if (triangles.size() < 2)  // a point at the edge of the matched region: every triangle
                for (std::size_t p = 0; p < matched.size(); ++p)
                    for (std::size_t q = p + 1; q < matched.size(); ++q) triangles.emplace_back(matched[p], matched[q]);
            // The free point nearest the predicted place, if one of the few nearest is free.
            std::int32_t a = -1;
            for (std::int32_t b : index.nearest(x, y, kProposals))
                if (!taken[b]) {
                    a = b;
                    break;
                }
            if (a < 0) continue;
            double sum = 0.0;
            for (const auto& [j, l] : triangles) {
                const double d2 = triangleDifference(first, second, i, j, l, a, match[j], match[l]);
                sum += std::exp(-d2 / scale);
            }
            const double support = triangles.empty() ? 0.0 : sum / static_cast<double>(triangles.size());
            if (support >= kLeastSupport) proposals.push_back({support, i, a});
        }
        std::sort(proposals.begin(), proposals.end(), [](const Proposal& p, const Proposal& q) {
            return p.support > q.support || (p.support == q.support && p.i < q.i);
        });
        frontier.clear();
        if (proposals.empty()) {
            if (least == 2 || !fallBackToTwo()) break;
            continue;
        }
        least = 3;
        bool placed = false;
        // Only the better supported half is placed in a wave; the rest wait
        // for more of their neighbours, and so more triangles, to decide them.
        const std::size_t placing = (proposals.size() + 1) / 2;
        for (std::size_t r = placing; r < proposals.size(); ++r) {
            queued[proposals[r].i] = 1;
            frontier.push_back(proposals[r].i);
        }
        proposals.resize(placing);
        for (const Proposal& p : proposals) {
            if (match[p.i] >= 0) continue;
            if (taken[p.a]) {  // taken earlier in this wave: tried again
                if (!queued[p.i]) {
                    queued[p.i] = 1;
                    frontier.push_back(p.i);
                }
                continue;
            }
            match[p.i] = p.a;
            taken[p.a] = 1;
            placed = true;
            enqueueAround(p.i);
        }
        idle = placed ? 0 : idle + 1;
        if (idle > 2) break;
    }
}

CandidateSet proposeCandidates(const PointSet& first, const PointSet& second, const std::vector<std::int32_t>& near,
                               int k, const std::vector<int>& match, int count,
                               const graphmatch::InterruptHook& interrupt) {
    const int n1 = first.size(), n2 = second.size();
    graphmatch::InterruptPoll poll(interrupt);
    const Neighbourhoods h = symmetricNeighbours(first, near, k, poll);
    const PointIndex index(second);
    std::vector<std::pair<std::int32_t, std::int32_t>> all;
    for (int i = 0; i < n1; ++i)
        if (match[i] >= 0) all.emplace_back(i, match[i]);
    const Similarity global = fitSimilarityTrimmed(first, second, all);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs, proposed;
    proposed.reserve(static_cast<std::size_t>(n1) * (count + 1));
    for (int i = 0; i < n1; ++i) {
        poll.add(kPollUnitsPerProposal);
        pairs.clear();
        for (std::size_t r = h.start[i]; r < h.start[i + 1] && pairs.size() < kSupportNeighbours; ++r)
            if (match[h.of[r]] >= 0) pairs.emplace_back(h.of[r], match[h.of[r]]);
        const Similarity t = pairs.size() >= 4 ? fitSimilarityTrimmed(first, second, pairs)
                             : pairs.size() == 3 ? fitSimilarity(first, second, pairs)
                                                 : global;
        double x, y;
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        for (std::int32_t a : index.nearest(x, y, count)) proposed.emplace_back(i, a);
        // Also where the similarity of the whole matching takes it: a region
        // the growth got wrong is then still offered its right partners.
        global.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        for (std::int32_t a : index.nearest(x, y, count)) proposed.emplace_back(i, a);
        if (match[i] >= 0) proposed.emplace_back(i, match[i]);
    }
    return CandidateSet::fromPairs(n1, n2, std::move(proposed));
}

std::vector<Triangle> informativeTriangles(const PointSet& first, const std::vector<std::int32_t>& near, int k,
                                           const graphmatch::InterruptHook& interrupt) {
    const int n1 = first.size();
    graphmatch::InterruptPoll poll(interrupt);
    // Each unordered triangle once, whichever of its points listed it.
    std::vector<Triangle> triangles;
    const int m = std::min(k, kTriangleNeighbours);
    for (int i = 0; i < n1; ++i) {
        poll.add(kPollUnitsPerProposal);
        for (int p = 0; p < m; ++p)
            for (int q = p + 1; q < m; ++q) {
                const std::int32_t j = near[static_cast<std::size_t>(i) * k + p], l = near[static_cast<std::size_t>(i) * k + q];
                if (j < 0 || l < 0 || !informative(first, i, j, l)) continue;
                Triangle t{i, j, l};
                std::sort(t.begin(), t.end());
                triangles.push_back(t);
            }
    }
    // In increasing order, each once: a stable counting sort by the last
    // vertex, then the middle, then the first, linear in the triangles and
    // polled between passes (a comparison sort of millions of them would
    // hold up an interrupt for a large part of a second).
    std::vector<Triangle> buffer(triangles.size());
    std::vector<std::size_t> start(static_cast<std::size_t>(n1) + 1);
    for (int vertex = 2; vertex >= 0; --vertex) {
        std::fill(start.begin(), start.end(), 0);
        for (const Triangle& t : triangles) ++start[static_cast<std::size_t>(t[vertex]) + 1];
        for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
        for (const Triangle& t : triangles) buffer[start[static_cast<std::size_t>(t[vertex])]++] = t;
        triangles.swap(buffer);
        poll.add(4 * triangles.size());
    }
    triangles.erase(std::unique(triangles.begin(), triangles.end()), triangles.end());
    return triangles;
}

std::size_t entriesPerTriangle(std::size_t triangles) {
    if (triangles == 0) return kMostEntriesPerTriangle;
    return std::clamp<std::size_t>(kLargeEntryBudget / triangles, kLeastEntriesPerTriangle, kMostEntriesPerTriangle);
}

namespace {

// The triples of candidates of triangle t's points, with distinct set-2
// points, whose scaled descriptor difference is at most `cutoff`: the `most`
// of least difference, in the order listed. Returns how many triples were
// described.
std::size_t closeTriples(const PointSet& first, const PointSet& second, const CandidateSet& candidates,
                         const Triangle& t, double cutoff, std::size_t most, std::vector<TripleEntry>& found,
                         std::vector<double>& edges) {
    const auto rowOf = [&](std::int32_t i) {
        return std::pair<const std::int32_t*, const std::int32_t*>(
            candidates.byRow.data() + candidates.rowStart[i], candidates.byRow.data() + candidates.rowStart[i + 1]);
    };
    double d[3];
    tripleDescriptor(first.xy.data(), t[0], t[1], t[2], d);
    const double shortest = shortestSquaredSide(first, t[0], t[1], t[2]);
    const auto [r0, e0] = rowOf(t[0]);
    const auto [r1, e1] = rowOf(t[1]);
    const auto [r2, e2] = rowOf(t[2]);
    found.clear();
    // The unit vectors of the edges between the three rows' candidates, each
    // taken once: a triple's descriptor is made of three of them.
    const std::size_t n0 = static_cast<std::size_t>(e0 - r0), n1 = static_cast<std::size_t>(e1 - r1),
                      n2 = static_cast<std::size_t>(e2 - r2);
    edges.resize(2 * (n0 * n1 + n1 * n2 + n2 * n0));
    double* const ab = edges.data();
    double* const bc = ab + 2 * n0 * n1;
    double* const ca = bc + 2 * n1 * n2;
    const double* xy = second.xy.data();
    for (std::size_t u = 0; u < n0; ++u)
        for (std::size_t v = 0; v < n1; ++v)
            unitEdgeVector(xy, candidates.column[r0[u]], candidates.column[r1[v]], ab + 2 * (u * n1 + v));
    for (std::size_t v = 0; v < n1; ++v)
        for (std::size_t w = 0; w < n2; ++w)
            unitEdgeVector(xy, candidates.column[r1[v]], candidates.column[r2[w]], bc + 2 * (v * n2 + w));
    for (std::size_t w = 0; w < n2; ++w)
        for (std::size_t u = 0; u < n0; ++u)
            unitEdgeVector(xy, candidates.column[r2[w]], candidates.column[r0[u]], ca + 2 * (w * n0 + u));
    std::size_t described = 0;
    for (const std::int32_t* x = r0; x != e0; ++x)
        for (const std::int32_t* y = r1; y != e1; ++y) {
            const std::int32_t pa = candidates.column[*x], pb = candidates.column[*y];
            if (pa == pb) continue;
            const auto u = static_cast<std::size_t>(x - r0), v = static_cast<std::size_t>(y - r1);
            for (const std::int32_t* z = r2; z != e2; ++z) {
                const std::int32_t pc = candidates.column[*z];
                if (pc == pa || pc == pb) continue;
                const auto w = static_cast<std::size_t>(z - r2);
                double e[3];
                descriptorFromEdges(ab + 2 * (u * n1 + v), bc + 2 * (v * n2 + w), ca + 2 * (w * n0 + u), e);
                ++described;
                const double d2 = squaredDifference(d, e) * shortest;
                if (!(d2 <= cutoff)) continue;
                found.push_back({d2, *x, *y, *z});
            }
        }
    keepClosest(found, most);
    return described;
}

}  // namespace

Affinities candidateAffinities(const PointSet& first, const PointSet& second, const std::vector<Triangle>& triangles,
                               const CandidateSet& candidates, double scale, const graphmatch::InterruptHook& interrupt,
                               std::size_t expected, int threads) {
    const std::size_t most = entriesPerTriangle(triangles.size());
    std::vector<std::int32_t> a, b, c;
    std::vector<double> values;
    for (std::vector<std::int32_t>* list : {&a, &b, &c}) list->reserve(expected);
    values.reserve(expected);
    // Blocks of triangles side by side, a few per thread at a time, each
    // listing its own entries, then appended in the blocks' order: the
    // entries are the same whatever the number of threads, and the blocks
    // waiting to be appended hold few of them.
    struct Block {
        std::vector<TripleEntry> found;
        std::vector<double> values;
    };
    const std::size_t blocks = (triangles.size() + kTrianglesPerBlock - 1) / kTrianglesPerBlock;
    const int workers = threadsFor(threads, blocks);
    const std::size_t perRound = kBlocksPerThread * static_cast<std::size_t>(workers);
    std::vector<Block> listed(std::min(blocks, perRound));
    // Their room taken here, on the calling thread, twice a block's share of
    // the entries expected, and kept from round to round: room that threads
    // took for themselves would stay with them once freed.
    const std::size_t room = 2 * expected / std::max<std::size_t>(blocks, 1) + 1024;
    for (Block& block : listed) {
        block.found.reserve(room);
        block.values.reserve(room);
    }
    graphmatch::InterruptPoll poll(interrupt);
    for (std::size_t firstBlock = 0; firstBlock < blocks; firstBlock += perRound) {
        const std::size_t inRound = std::min(perRound, blocks - firstBlock);
        forEachBlock(inRound, workers, interrupt, [&](std::size_t k, graphmatch::InterruptPoll& blockPoll) {
            Block& out = listed[k];
            out.found.clear();
            out.values.clear();
            std::vector<TripleEntry> found;
            std::vector<double> edges;
            const std::size_t block = firstBlock + k;
            const std::size_t end = std::min(triangles.size(), (block + 1) * kTrianglesPerBlock);
            for (std::size_t t = block * kTrianglesPerBlock; t < end; ++t) {
                const std::size_t described =
                    closeTriples(first, second, candidates, triangles[t], 4.0 * scale, most, found, edges);
                blockPoll.add(kPollUnitsPerDescriptor * (described + 1));
                out.found.insert(out.found.end(), found.begin(), found.end());
                for (const TripleEntry& f : found) out.values.push_back(std::exp(-f.d2 / scale));
            }
        });
        for (std::size_t k = 0; k < inRound; ++k) {
            for (const TripleEntry& f : listed[k].found) {
                a.push_back(f.x);
                b.push_back(f.y);
                c.push_back(f.z);
            }
            values.insert(values.end(), listed[k].values.begin(), listed[k].values.end());
            poll.add(listed[k].found.size());
        }
    }
    std::vector<Block>().swap(listed);
    // The three lists one after another, copied a block at a time between
    // polls (tens of millions of entries take a large part of a second).
    Affinities affinities;
    const std::size_t count = values.size();
    affinities.indices.reserve(3 * count);
    for (std::vector<std::int32_t>* list : {&a, &b, &c}) {
        for (std::size_t begin = 0; begin < count; begin += kEntriesPerCopy) {
            const std::size_t end = std::min(count, begin + kEntriesPerCopy);
            affinities.indices.insert(affinities.indices.end(), list->begin() + static_cast<std::ptrdiff_t>(begin),
                                      list->begin() + static_cast<std::ptrdiff_t>(end));
            poll.add(end - begin);
        }
        std::vector<std::int32_t>().swap(*list);
    }
    affinities.values = std::move(values);
    return affinities;
}

double candidateEntriesEstimate(const PointSet& first, const PointSet& second, const std::vector<Triangle>& triangles,
                                const CandidateSet& candidates, double scale) {
    if (triangles.empty()) return 0.0;
    const std::size_t most = entriesPerTriangle(triangles.size());
    const std::size_t step = std::max<std::size_t>(1, triangles.size() / kEstimateTriangles);
    std::vector<TripleEntry> found;
    std::vector<double> edges;
    double kept = 0.0;
    std::size_t sampled = 0;
    for (std::size_t t = 0; t < triangles.size(); t += step, ++sampled) {
        closeTriples(first, second, candidates, triangles[t], 4.0 * scale, most, found, edges);
        kept += static_cast<double>(found.size());
    }
    return kept / static_cast<double>(sampled) * static_cast<double>(triangles.size());
}

namespace {

// One round of the matcher over the candidates that `basis` proposes: the
// assignment of its values, refined on the score, or `basis` refined where
// that scores higher.
// Its stages go to `progress` as the share of each from `from` to `to` (one
// round of several).
SparseMatching matchCandidates(const PointSet& first, const PointSet& second, const std::vector<std::int32_t>& near,
                               int k, const std::vector<Triangle>& triangles, const std::vector<int>& basis,
                               double scale, Method method, const PipelineParameters& p,
                               const ProgressHook& progress = {}, double from = 0.0, double to = 1.0) {
    const auto stage = [&](const char* name, double done) { progress(name, from + done * (to - from)); };
    stage("candidates", 0.0);
    SparseMatching out;
    out.candidates = proposeCandidates(first, second, near, k, basis, kCandidates, p.interrupt);
    // The entries' memory, known from a sample of the triangles before it is
    // spent, with a margin for the sample's error.
    const double entries = candidateEntriesEstimate(first, second, triangles, out.candidates, scale);
    const double margin = 1.25 * entries + 1e5;
    reserveMemory(MemoryStage::LargeSets, kBytesPerLargeEntry * margin, first.size(), second.size(), p);
    out.affinities = candidateAffinities(first, second, triangles, out.candidates, scale, p.interrupt,
                                         static_cast<std::size_t>(margin), p.threads);
    const CandidateSet& cs = out.candidates;
    stage("candidates", 1.0);
    stage("matcher", 0.0);
    std::vector<double> values;
    if (method == Method::RandomWalk) {
        values = sparseRandomWalk(cs, out.affinities, p.walkIterations, p.walkAlpha, kBalanceTolerance, nullptr,
                                  kMaxBalancingPasses, true, p.interrupt, kWalkPlateau);
    } else {
        double score = 0.0;
        values = sparsePowerIteration(cs, out.affinities, p.powerStart, p.powerWeighted, p.powerMode, &score,
                                      p.interrupt, true);
    }
    std::vector<double> gain(values.size());
    for (std::size_t c = 0; c < values.size(); ++c) gain[c] = std::isfinite(values[c]) ? std::fabs(values[c]) : 0.0;
    out.match = sparseMaximumGainAssignment(cs, gain, kMostSettledColumns, p.interrupt);
    SparseScorer scorer(cs, out.affinities, p.interrupt);
    out.score = scorer.score(out.match);
    out.confidence = sparseMatchConfidence(cs, gain, out.match);
    stage("matcher", 1.0);
    if (p.refine) {
        stage("search", 0.0);
        std::vector<int> best = scorer.refine(out.match);
        double bestScore = scorer.score(best);
        std::vector<int> alternative = scorer.refine(basis);
        const double alternativeScore = scorer.score(alternative);
        if (alternativeScore > bestScore) {
            best = std::move(alternative);
            bestScore = alternativeScore;
        }
        // Moves and swaps change one or two pairs at a time; an optimal
        // assignment on each pair's support in the current matching changes
        // whole chains of them. Repeated while the score rises.
        for (int pass = 0; pass < kSupportAssignments; ++pass) {
            std::vector<double> support = scorer.support(best);
            for (double& v : support) v = std::max(v, 0.0);
            std::vector<int> next =
                scorer.refine(sparseMaximumGainAssignment(cs, support, kMostSettledColumns, p.interrupt));
            const double nextScore = scorer.score(next);
            if (!(nextScore > bestScore)) break;
            best = std::move(next);
            bestScore = nextScore;
        }
        if (bestScore > out.score) {
            out.match = std::move(best);
            out.score = bestScore;
            out.confidence = sparseMatchConfidence(cs, scorer.support(out.match), out.match);
        }
        stage("search", 1.0);
    }
    graphmatch::InterruptPoll(p.interrupt).check();
    return out;
}

// The mean distance from a point of the set to its nearest other point.
double meanSpacing(const PointSet& points) {
    const std::vector<std::int32_t> nearest = nearestNeighbours(points, 1);
    double sum = 0.0;
    int counted = 0;
    for (int p = 0; p < points.size(); ++p) {
        const std::int32_t q = nearest[p];
        if (q < 0) continue;
        sum += std::hypot(points.xy[2 * p] - points.xy[2 * q], points.xy[2 * p + 1] - points.xy[2 * q + 1]);
        ++counted;
    }
    return counted > 0 ? sum / counted : 0.0;
}

// Each set-1 point taken by t to within `radius` of a set-2 point, paired
// with it, nearest pairs first, each set-2 point once.
std::vector<int> pairsWithin(const PointSet& first, const PointSet& second, const PointIndex& index,
                             const Similarity& t, double radius) {
    struct Near {
        double d2;
        std::int32_t i, a;
    };
    std::vector<Near> near;
    for (int i = 0; i < first.size(); ++i) {
        double x, y;
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        const std::int32_t found = index.nearestPoint(x, y);
        if (found < 0) continue;
        const double dx = second.xy[2 * found] - x, dy = second.xy[2 * found + 1] - y;
        if (dx * dx + dy * dy <= radius * radius) near.push_back({dx * dx + dy * dy, i, found});
    }
    std::sort(near.begin(), near.end(), [](const Near& p, const Near& q) {
        return p.d2 < q.d2 || (p.d2 == q.d2 && p.i < q.i);
    });
    std::vector<int> match(first.size(), -1);
    std::vector<char> taken(second.size(), 0);
    for (const Near& n : near)
        if (!taken[n.a]) {
            taken[n.a] = 1;
            match[n.i] = n.a;
        }
    return match;
}

// The rounds of the matcher over the candidates, from the pairs a
// similarity explains.
SparseMatching matchFromBasis(const PointSet& first, const PointSet& second, const std::vector<int>& basis,
                              Method method, const PipelineParameters& p) {
    const int n1 = first.size();
    const int k = std::min(kNeighbourTable, n1 - 1);
    const std::vector<std::int32_t> near = nearestNeighbours(first, k, p.interrupt);
    const double scale = matchedTriangleScale(first, second, near, k, basis, p.interrupt);
    const std::vector<Triangle> triangles = informativeTriangles(first, near, k, p.interrupt);
    std::vector<int> from = basis;
    SparseMatching out;
    for (int round = 0; round < kRounds; ++round) {
        out = SparseMatching();  // the last round's candidates and entries, released before the next's
        out = matchCandidates(first, second, near, k, triangles, from, scale, method, p);
        from = out.match;
    }
    return out;
}

}  // namespace

int explainedPairs(const PointSet& first, const PointSet& second, const std::vector<int>& match) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (int i = 0; i < static_cast<int>(match.size()); ++i)
        if (match[i] >= 0) pairs.emplace_back(i, match[i]);
    if (pairs.size() < 2) return 0;
    const Similarity t = fitSimilarityTrimmed(first, second, pairs);
    const double radius = 0.5 * meanSpacing(second);
    int explained = 0;
    for (const auto& [i, a] : pairs) explained += squaredResidual(t, first, i, second, a) <= radius * radius;
    return explained;
}

SparseMatching matchByVerifiedSimilarity(const PointSet& first, const PointSet& second, const Affinities& affinities,
                                         Method method, const PipelineParameters& p) {
    const int n1 = first.size();
    SparseMatching out;
    const std::size_t count = static_cast<std::size_t>(affinities.count());
    if (n1 < 3 || count == 0) return out;
    const double radius = 0.5 * meanSpacing(second);
    const PointIndex index(second);
    const std::int32_t* idx = affinities.indices.data();
    int best = 0;
    Similarity chosen;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs(3), found;
    graphmatch::InterruptPoll poll(p.interrupt);
    // Set-2 points already explained in the current count: those marked
    // with the count's number. A similarity that shrinks set 1 onto one
    // point explains it once.
    std::vector<std::uint32_t> usedIn(second.size(), 0);
    std::uint32_t counting = 0;
    // The set-2 point that t takes set-1 point i within the radius of, not
    // yet explained in this count; -1 for none.
    const auto hit = [&](const Similarity& t, int i) -> std::int32_t {
        double x, y;
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        const std::int32_t a = index.nearestPoint(x, y);
        poll.add(kPollUnitsPerQuery);
        if (a < 0 || usedIn[a] == counting) return -1;
        const double dx = second.xy[2 * a] - x, dy = second.xy[2 * a + 1] - y;
        if (!(dx * dx + dy * dy <= radius * radius)) return -1;
        usedIn[a] = counting;
        return a;
    };
    // The points t explains; the count gives up once it cannot exceed `beat`.
    const auto explained = [&](const Similarity& t, int beat) {
        ++counting;
        int hits = 0;
        for (int i = 0; i < n1 && hits + (n1 - i) > beat; ++i) hits += hit(t, i) >= 0;
        return hits;
    };
    // A triangle's similarity carries its corners' noise out to the far
    // points of set 1, which it then misses: it is verified from the
    // triangle outwards, set 1's points nearest its centre first, and
    // refitted to the pairs it explains each time they have doubled; the
    // last fit is counted on all of set 1.
    std::vector<std::pair<double, std::int32_t>> outwards(n1);
    for (std::size_t e = 0; e < count; ++e) {
        poll.add(kPollUnitsPerQuery * static_cast<std::size_t>(n1));
        for (int c = 0; c < 3; ++c) {
            const std::int32_t k = idx[e + c * count];
            pairs[c] = {k % n1, k / n1};
        }
        Similarity t = fitSimilarity(first, second, pairs);
        double cx = 0.0, cy = 0.0;
        for (const auto& pair : pairs) cx += first.xy[2 * pair.first], cy += first.xy[2 * pair.first + 1];
        cx /= 3.0, cy /= 3.0;
        for (int i = 0; i < n1; ++i)
            outwards[i] = {std::hypot(first.xy[2 * i] - cx, first.xy[2 * i + 1] - cy), i};
        std::sort(outwards.begin(), outwards.end());
        found.clear();
        ++counting;
        std::size_t refit = 6;
        int tried = 0;
        for (const auto& [distance, i] : outwards) {
            if (static_cast<int>(found.size()) + (n1 - tried) <= best) break;
            ++tried;
            const std::int32_t a = hit(t, i);
            if (a < 0) continue;
            found.emplace_back(i, a);
            if (found.size() >= refit) {
                t = fitSimilarityTrimmed(first, second, found);
                refit *= 2;
            }
        }
        if (static_cast<int>(found.size()) <= best) continue;
        const int hits = explained(t, best);
        if (hits > best) {
            best = hits;
            chosen = t;
        }
    }
    // Where no triangle of the affinities explains all of set 1, a
    // similarity found from codes of near neighbours (hypotheses.h) may.
    if (best < n1) {
        const SimilaritySearch search = searchSimilarity(first, second, p.interrupt);
        if (!search.seed.empty()) {
            const int hits = explained(search.similarity, best);
            if (hits > best) {
                best = hits;
                chosen = search.similarity;
            }
        }
    }
    if (best < std::max(4, (n1 + 1) / 2)) return out;
    return matchFromBasis(first, second, pairsWithin(first, second, index, chosen, radius), method, p);
}

SparseMatching matchFromSimilarity(const PointSet& first, const PointSet& second, const Similarity& similarity,
                                   Method method, const PipelineParameters& p) {
    const PointIndex index(second);
    return matchFromBasis(first, second, pairsWithin(first, second, index, similarity, 0.5 * meanSpacing(second)),
                          method, p);
}


SparseMatching matchLargeSets(const PointSet& first, const PointSet& second, Method method,
                              const PipelineParameters& p, std::mt19937_64& random, const SmallMatcher& small) {
    const int k = kNeighbourTable;
    p.progress("seed", 0.0);
    const std::vector<std::int32_t> near = nearestNeighbours(first, k, p.interrupt);
    std::vector<int> grown = seedMatching(first, second, method, p, random, kSeedPoints, small);
    p.progress("seed", 1.0);
    p.progress("growth", 0.0);
    double scale = matchedTriangleScale(first, second, near, k, grown, p.interrupt);
    growMatching(first, second, near, k, scale, grown, p.interrupt);
    p.progress("growth", 0.5);
    bool found = grownMatchingChance(first, second, grown) < kNoMatchChance, fromHypothesis = false;
    // The centres of two sets that overlap in part, or that hold many points
    // without a partner, are different places of the scene: a seed there
    // grows over few of set 1's points. A similarity found anywhere seeds a
    // second growth, kept when it matches more points.
    if (!found || matchedCount(grown) < kGrownShare * first.size()) {
        const SimilaritySearch search = searchSimilarity(first, second, p.interrupt);
        if (!search.seed.empty()) {
            // Its pairs over all of set 1, not a growth from its seed: where
            // most points have no partner, a growth accepts chance pairs
            // among them and follows those.
            const PointIndex index(second);
            std::vector<int> other = pairsWithin(first, second, index, search.similarity, 0.5 * meanSpacing(second));
            const double otherScale = matchedTriangleScale(first, second, near, k, other, p.interrupt);
            if ((!found || matchedCount(other) > kClearlyMore * matchedCount(grown)) &&
                grownMatchingChance(first, second, other) < kNoMatchChance) {
                grown = std::move(other);
                scale = otherScale;
                found = true;
                fromHypothesis = true;
            }
        }
    }
    p.progress("growth", 1.0);
    // A grown matching whose similarity places set 1 no better than chance
    // found nothing: the sets are left unmatched at once, rather than after
    // the matcher has worked through chance entries.
    if (!found) {
        SparseMatching none;
        none.candidates = CandidateSet::fromPairs(first.size(), second.size(), {});
        none.match.assign(first.size(), -1);
        none.confidence.assign(first.size(), 0.0);
        return none;
    }

    // Two rounds: the candidates proposed from the grown matching, then from
    // the first round's matching, which the matcher has set right where the
    // growth went astray.
    const std::vector<Triangle> triangles = informativeTriangles(first, near, k, p.interrupt);
    SparseMatching out;
    std::vector<int> basis = std::move(grown);
    for (int round = 0; round < kRounds; ++round) {
        out = SparseMatching();  // the last round's candidates and entries, released before the next's
        out = matchCandidates(first, second, near, k, triangles, basis, scale, method, p, p.progress,
                              static_cast<double>(round) / kRounds, static_cast<double>(round + 1) / kRounds);
        basis = out.match;
    }
    out.fromHypothesis = fromHypothesis;
    return out;
}

}  // namespace matching
