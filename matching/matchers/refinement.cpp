#include "matchers/refinement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "base/parallel.h"
#include "matchers/active_score.h"

namespace matching {
namespace {

using detail::ActiveScore;
using detail::gains;
using detail::kMaxSwapWork;

// Seeds per block of the growth, the unit that threads share.
constexpr std::size_t kSeedsPerBlock = 8;

void localSearch(ActiveScore& s, int n1, int n2, std::vector<int>& match, bool swaps, graphmatch::InterruptPoll& poll) {
    const auto cand = [n1](int i, int a) { return static_cast<std::size_t>(i) + static_cast<std::size_t>(a) * n1; };
    std::vector<int> holder(n2, -1);
    for (int i = 0; i < n1; ++i)
        if (match[i] >= 0) holder[match[i]] = i;
    const double perCandidate = 3.0 * s.entries() / (static_cast<double>(n1) * n2);
    const bool trySwaps = swaps && 0.5 * n1 * (n1 - 1.0) * 4.0 * perCandidate <= kMaxSwapWork;
    // Each round offers every point a move; a few dozen rounds are plenty.
    for (int round = 0; round < 50; ++round) {
        bool moved = false;
        for (int i = 0; i < n1; ++i) {
            poll.add(static_cast<std::size_t>(n2));
            const int a = match[i];
            const double now = a >= 0 ? s.support(cand(i, a)) : 0.0;
            int best = -1;
            double bestValue = now;
            for (int b = 0; b < n2; ++b)
                if (holder[b] < 0 && gains(s.support(cand(i, b)), bestValue)) {
                    best = b;
                    bestValue = s.support(cand(i, b));
                }
            if (best < 0) continue;
            if (a >= 0) {
                s.set(cand(i, a), false);
                holder[a] = -1;
            }
            s.set(cand(i, best), true);
            holder[best] = i;
            match[i] = best;
            moved = true;
        }
        if (moved) continue;
        if (!trySwaps) break;
        // Swaps once no single move helps. A swap of i -> a, j -> b changes
        // the score by the four supports plus the entries holding both pairs
        // removed or both pairs added; those are bounded by the smaller
        // support and the smaller total mass, so most swaps are ruled out
        // without a scan.
        for (int i = 0; i < n1; ++i)
            for (int j = i + 1; j < n1; ++j) {
                poll.add(4);
                const int a = match[i], b = match[j];
                if (a < 0 || b < 0) continue;
                const std::size_t ia = cand(i, a), jb = cand(j, b), ib = cand(i, b), ja = cand(j, a);
                const double plain = s.support(ib) + s.support(ja) - s.support(ia) - s.support(jb);
                const double bound = plain + std::min(s.support(ia), s.support(jb)) + std::min(s.mass(ib), s.mass(ja));
                if (!gains(bound, 0.0)) continue;
                const double before = s.score();
                s.set(ia, false);
                s.set(jb, false);
                s.set(ib, true);
                s.set(ja, true);
                if (gains(s.score(), before)) {
                    std::swap(match[i], match[j]);
                    holder[a] = j;
                    holder[b] = i;
                    moved = true;
                } else {
                    s.set(ib, false);
                    s.set(ja, false);
                    s.set(ia, true);
                    s.set(jb, true);
                }
            }
        if (!moved) break;
    }
}

// The shared tables with every candidate off, or tables of its own.
ActiveScore scoreFor(const Affinities& affinities, int n1, int n2, const graphmatch::InterruptHook& interrupt,
                     const ActiveScore* shared) {
    if (!shared) return ActiveScore(affinities, static_cast<std::size_t>(n1) * n2, interrupt);
    ActiveScore s = *shared;
    s.reset();
    return s;
}

void activate(ActiveScore& s, int n1, const std::vector<int>& match, bool on) {
    for (int i = 0; i < static_cast<int>(match.size()); ++i)
        if (match[i] >= 0) s.set(static_cast<std::size_t>(i) + static_cast<std::size_t>(match[i]) * n1, on);
}

}  // namespace

std::vector<int> refineMatching(const Affinities& affinities, int n1, int n2, std::vector<int> match,
                                const graphmatch::InterruptHook& interrupt, const ActiveScore* shared) {
    graphmatch::InterruptPoll poll(interrupt);
    ActiveScore s = scoreFor(affinities, n1, n2, interrupt, shared);
    activate(s, n1, match, true);
    localSearch(s, n1, n2, match, true, poll);
    return match;
}

std::vector<double> matchingSupport(const Affinities& affinities, int n1, int n2, const std::vector<int>& match,
                                    const graphmatch::InterruptHook& interrupt, const ActiveScore* shared) {
    ActiveScore s = scoreFor(affinities, n1, n2, interrupt, shared);
    activate(s, n1, match, true);
    std::vector<double> byRow(static_cast<std::size_t>(n1) * n2);
    for (int i = 0; i < n1; ++i)
        for (int a = 0; a < n2; ++a)
            byRow[static_cast<std::size_t>(i) * n2 + a] = s.support(static_cast<std::size_t>(i) + static_cast<std::size_t>(a) * n1);
    return byRow;
}

std::vector<int> bestGrownMatching(const Affinities& affinities, int n1, int n2, int perTriangle, double work,
                                   const graphmatch::InterruptHook& interrupt, int threads,
                                   const ActiveScore* shared) {
    const std::size_t count = static_cast<std::size_t>(affinities.count());
    std::vector<int> best(n1, -1);
    if (count == 0 || perTriangle < 1) return best;
    const std::int32_t* idx = affinities.indices.data();
    // The first entries of each run of one set-1 triangle: the pipeline
    // lists a triangle's entries together, nearest descriptor first.
    std::vector<std::size_t> seeds;
    std::size_t runStart = 0;
    for (std::size_t e = 0; e < count; ++e) {
        bool same = e > 0;
        for (int c = 0; c < 3 && same; ++c) same = idx[e + c * count] % n1 == idx[runStart + c * count] % n1;
        if (!same) runStart = e;
        if (e - runStart < static_cast<std::size_t>(perTriangle)) seeds.push_back(e);
    }
    std::stable_sort(seeds.begin(), seeds.end(),
                     [&](std::size_t x, std::size_t y) { return affinities.values[x] > affinities.values[y]; });
    // Growing one matching scans every candidate once per added pair, and
    // switches each pair on and off (and moves it) across its entries, the
    // dearer step (scattered updates): it is weighted as 30 scans.
    const double perCandidate = 3.0 * static_cast<double>(count) / (static_cast<double>(n1) * n2);
    const double perSeed = static_cast<double>(n1) * n1 * n2 + 30.0 * n1 * perCandidate + 1.0;
    const auto most = static_cast<std::size_t>(std::max(1.0, work / perSeed));
    if (seeds.size() > most) seeds.resize(most);

    // The seeds in blocks side by side, each grown from every candidate off
    // on a score of its own, so that a seed's matching is the same whatever
    // thread grows it; the best of each block, then of the blocks in their
    // order, the first of equal scores kept, as a run over the seeds in
    // order would keep it.
    const ActiveScore base = scoreFor(affinities, n1, n2, interrupt, shared);
    const std::size_t blocks = (seeds.size() + kSeedsPerBlock - 1) / kSeedsPerBlock;
    std::vector<double> blockScore(blocks, -1.0);
    std::vector<std::vector<int>> blockBest(blocks);
    forEachBlock(blocks, threads, interrupt, [&](std::size_t block, graphmatch::InterruptPoll& poll) {
        ActiveScore s = base;
        std::vector<char> usedRow(n1), usedColumn(n2);
        const std::size_t end = std::min(seeds.size(), (block + 1) * kSeedsPerBlock);
        for (std::size_t at = block * kSeedsPerBlock; at < end; ++at) {
            const std::size_t seed = seeds[at];
            s.reset();
            std::vector<int> match(n1, -1);
            std::fill(usedRow.begin(), usedRow.end(), 0);
            std::fill(usedColumn.begin(), usedColumn.end(), 0);
            for (int c = 0; c < 3; ++c) {
                const std::int32_t k = idx[seed + c * count];
                match[k % n1] = k / n1;
                usedRow[k % n1] = 1;
                usedColumn[k / n1] = 1;
            }
            activate(s, n1, match, true);
            for (;;) {
                poll.add(static_cast<std::size_t>(n1) * n2);
                double top = 0.0;
                int bi = -1, ba = -1;
                for (int a = 0; a < n2; ++a) {
                    if (usedColumn[a]) continue;
                    for (int i = 0; i < n1; ++i) {
                        if (usedRow[i]) continue;
                        const double v = s.support(static_cast<std::size_t>(i) + static_cast<std::size_t>(a) * n1);
                        if (v > top) {
                            top = v;
                            bi = i;
                            ba = a;
                        }
                    }
                }
                if (bi < 0) break;
                match[bi] = ba;
                usedRow[bi] = usedColumn[ba] = 1;
                s.set(static_cast<std::size_t>(bi) + static_cast<std::size_t>(ba) * n1, true);
            }
            localSearch(s, n1, n2, match, false, poll);
            if (s.score() > blockScore[block]) {
                blockScore[block] = s.score();
                blockBest[block] = match;
            }
        }
    });
    double bestScore = -1.0;
    for (std::size_t block = 0; block < blocks; ++block)
        if (blockScore[block] > bestScore) {
            bestScore = blockScore[block];
            best = blockBest[block];
        }
    return best;
}

}  // namespace matching
