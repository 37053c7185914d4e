#include "matchers/sparse_refinement.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "matchers/active_score.h"

namespace matching {
namespace {

using detail::ActiveScore;
using detail::gains;
using detail::kMaxSwapWork;

// Poll units (interrupt.h) per point a pass of the search visits.
constexpr std::size_t kPollUnitsPerPoint = 64;

// The candidate of each point's pair, -1 where it is unmatched or the pair is
// not a candidate.
std::vector<std::int32_t> candidatesOf(const CandidateSet& s, const std::vector<int>& match, const char* caller) {
    if (match.size() != static_cast<std::size_t>(s.n1))
        throw std::invalid_argument(std::string(caller) + ": the matching needs one entry per set-1 point");
    std::vector<std::int32_t> at(match.size(), -1);
    for (int i = 0; i < s.n1; ++i) {
        if (match[i] < -1 || match[i] >= s.n2)
            throw std::invalid_argument(std::string(caller) + ": a match names no set-2 point");
        if (match[i] >= 0) at[i] = s.find(i, match[i]);
    }
    return at;
}

void activate(ActiveScore& score, const std::vector<std::int32_t>& at, graphmatch::InterruptPoll& poll) {
    for (std::int32_t k : at)
        if (k >= 0) {
            score.set(static_cast<std::size_t>(k), true);
            poll.add(4 * score.entriesOf(static_cast<std::size_t>(k)) + 1);
        }
}

// localSearch of refinement.cpp over the candidates; at[i] is the candidate
// of point i's pair. Moves visit a row's candidates by increasing column, and
// swaps the pairs of points (i, j), j > i, in increasing j, where both new
// pairs are candidates: with every pair a candidate, the same moves and
// swaps in the same order.
void localSearch(ActiveScore& s, const CandidateSet& set, std::vector<int>& match, std::vector<std::int32_t>& at,
                 graphmatch::InterruptPoll& poll) {
    const int n1 = set.n1, n2 = set.n2;
    std::vector<int> holder(n2, -1);
    for (int i = 0; i < n1; ++i)
        if (match[i] >= 0) holder[match[i]] = i;
    // refinement.cpp's cost of a swap pass: n1 (n1 - 1) / 2 pairs of points,
    // each touching four candidates of 3 entries / (n1 n2) each. Over the
    // candidates about that many pairs times the fraction count / (n1 n2) of
    // pairs kept are tried, each touching four candidates of 3 entries /
    // count: the same product, so the same test (and, with every pair a
    // candidate, the same decision).
    const double perCandidate = 3.0 * s.entries() / (static_cast<double>(n1) * n2);
    const bool trySwaps = 0.5 * n1 * (n1 - 1.0) * 4.0 * perCandidate <= kMaxSwapWork;
    std::vector<std::pair<int, std::int32_t>> partners;  // (j, candidate (i, match[j]))
    for (int round = 0; round < 50; ++round) {
        bool moved = false;
        for (int i = 0; i < n1; ++i) {
            poll.add(kPollUnitsPerPoint);
            const int a = match[i];
            const double now = a >= 0 ? s.support(static_cast<std::size_t>(at[i])) : 0.0;
            std::int32_t best = -1;
            double bestValue = now;
            for (std::int32_t r = set.rowStart[i]; r < set.rowStart[i + 1]; ++r) {
                const std::int32_t k = set.byRow[r];
                if (holder[set.column[k]] < 0 && gains(s.support(static_cast<std::size_t>(k)), bestValue)) {
                    best = k;
                    bestValue = s.support(static_cast<std::size_t>(k));
                }
            }
            if (best < 0) continue;
            if (a >= 0) {
                s.set(static_cast<std::size_t>(at[i]), false);
                holder[a] = -1;
            }
            s.set(static_cast<std::size_t>(best), true);
            holder[set.column[best]] = i;
            match[i] = set.column[best];
            at[i] = best;
            moved = true;
        }
        if (moved) continue;
        if (!trySwaps) break;
        for (int i = 0; i < n1; ++i) {
            poll.add(kPollUnitsPerPoint);
            if (match[i] < 0) continue;
            // A swap with j changes only the partners of i and j, so the
            // points after j that hold one of i's columns stay as listed.
            partners.clear();
            for (std::int32_t r = set.rowStart[i]; r < set.rowStart[i + 1]; ++r) {
                const std::int32_t k = set.byRow[r];
                const int j = holder[set.column[k]];
                if (j > i) partners.emplace_back(j, k);
            }
            std::sort(partners.begin(), partners.end());
            for (const auto& [j, ib] : partners) {
                const int a = match[i], b = match[j];
                const std::int32_t ja = set.find(j, a);
                if (ja < 0) continue;
                const auto ia = static_cast<std::size_t>(at[i]), jb = static_cast<std::size_t>(at[j]);
                const double plain = s.support(static_cast<std::size_t>(ib)) + s.support(static_cast<std::size_t>(ja)) -
                                     s.support(ia) - s.support(jb);
                const double bound = plain + std::min(s.support(ia), s.support(jb)) +
                                     std::min(s.mass(static_cast<std::size_t>(ib)), s.mass(static_cast<std::size_t>(ja)));
                if (!gains(bound, 0.0)) continue;
                const double before = s.score();
                s.set(ia, false);
                s.set(jb, false);
                s.set(static_cast<std::size_t>(ib), true);
                s.set(static_cast<std::size_t>(ja), true);
                if (gains(s.score(), before)) {
                    std::swap(match[i], match[j]);
                    at[i] = ib;
                    at[j] = ja;
                    holder[a] = j;
                    holder[b] = i;
                    moved = true;
                } else {
                    s.set(static_cast<std::size_t>(ib), false);
                    s.set(static_cast<std::size_t>(ja), false);
                    s.set(ia, true);
                    s.set(jb, true);
                }
            }
        }
        if (!moved) break;
    }
}

// The score of a matching, the sum in entry order of the entries whose
// three candidates are all in it.
double scoreOf(const CandidateSet& candidates, const Affinities& affinities, const std::vector<int>& match,
               const graphmatch::InterruptHook& interrupt) {
    const std::vector<std::int32_t> at = candidatesOf(candidates, match, "sparseMatchingScore");
    std::vector<char> chosen(candidates.count(), 0);
    for (std::int32_t k : at)
        if (k >= 0) chosen[k] = 1;
    const std::size_t count = affinities.values.size();
    const std::int32_t* idx = affinities.indices.data();
    double score = 0.0;
    graphmatch::InterruptPoll poll(interrupt);
    for (std::size_t e = 0; e < count; ++e) {
        poll.add(2);
        if (chosen[idx[e]] && chosen[idx[e + count]] && chosen[idx[e + 2 * count]]) score += affinities.values[e];
    }
    return score;
}

}  // namespace

SparseScorer::SparseScorer(const CandidateSet& candidates, const Affinities& affinities,
                           const graphmatch::InterruptHook& interrupt)
    : candidates_(candidates), affinities_(affinities), interrupt_(interrupt) {
    checkAffinities(candidates, affinities, "SparseScorer");
    active_ = std::make_unique<ActiveScore>(affinities, candidates.count(), interrupt, false);
}

SparseScorer::~SparseScorer() = default;

std::vector<int> SparseScorer::refine(std::vector<int> match) {
    std::vector<std::int32_t> at = candidatesOf(candidates_, match, "refineSparseMatching");
    std::vector<char> taken(static_cast<std::size_t>(candidates_.n2), 0);
    for (int i = 0; i < candidates_.n1; ++i) {
        if (at[i] < 0) {
            match[i] = -1;
            continue;
        }
        if (taken[match[i]]++) throw std::invalid_argument("refineSparseMatching: the matching is not one-to-one");
    }
    graphmatch::InterruptPoll poll(interrupt_);
    active_->reset();
    activate(*active_, at, poll);
    localSearch(*active_, candidates_, match, at, poll);
    return match;
}

std::vector<double> SparseScorer::support(const std::vector<int>& match) {
    const std::vector<std::int32_t> at = candidatesOf(candidates_, match, "sparseMatchingSupport");
    graphmatch::InterruptPoll poll(interrupt_);
    active_->reset();
    activate(*active_, at, poll);
    std::vector<double> support(candidates_.count());
    for (std::size_t k = 0; k < support.size(); ++k) support[k] = active_->support(k);
    return support;
}

double SparseScorer::score(const std::vector<int>& match) const {
    return scoreOf(candidates_, affinities_, match, interrupt_);
}

std::vector<int> refineSparseMatching(const CandidateSet& candidates, const Affinities& affinities,
                                      std::vector<int> match, const graphmatch::InterruptHook& interrupt) {
    checkAffinities(candidates, affinities, "refineSparseMatching");
    return SparseScorer(candidates, affinities, interrupt).refine(std::move(match));
}

std::vector<double> sparseMatchingSupport(const CandidateSet& candidates, const Affinities& affinities,
                                          const std::vector<int>& match, const graphmatch::InterruptHook& interrupt) {
    checkAffinities(candidates, affinities, "sparseMatchingSupport");
    return SparseScorer(candidates, affinities, interrupt).support(match);
}

std::vector<double> sparseMatchConfidence(const CandidateSet& candidates, const std::vector<double>& value,
                                          const std::vector<int>& match) {
    if (value.size() != candidates.count())
        throw std::invalid_argument("sparseMatchConfidence: value must hold one value per candidate");
    const std::vector<std::int32_t> at = candidatesOf(candidates, match, "sparseMatchConfidence");
    // The best and second-best value of every column (the first best row on
    // a tie), so that the best alternative in a column needs no scan.
    const int n2 = candidates.n2;
    std::vector<double> best(n2, 0.0), second(n2, 0.0);
    std::vector<int> bestRow(n2, -1);
    for (int a = 0; a < n2; ++a)
        for (std::int32_t k = candidates.columnStart[a]; k < candidates.columnStart[a + 1]; ++k) {
            const double g = value[k];
            if (g > best[a]) {
                second[a] = best[a];
                best[a] = g;
                bestRow[a] = candidates.row[k];
            } else if (g > second[a]) {
                second[a] = g;
            }
        }
    std::vector<double> confidence(static_cast<std::size_t>(candidates.n1), 0.0);
    for (int i = 0; i < candidates.n1; ++i) {
        const std::int32_t k = at[i];
        if (k < 0) continue;
        const double v = value[k];
        if (!(v > 0.0)) continue;
        const int a = candidates.column[k];
        double alternative = bestRow[a] == i ? second[a] : best[a];
        for (std::int32_t r = candidates.rowStart[i]; r < candidates.rowStart[i + 1]; ++r)
            if (candidates.byRow[r] != k) alternative = std::max(alternative, value[candidates.byRow[r]]);
        confidence[i] = alternative >= v ? 0.0 : 1.0 - alternative / v;
    }
    return confidence;
}

double sparseMatchingScore(const CandidateSet& candidates, const Affinities& affinities, const std::vector<int>& match,
                           const graphmatch::InterruptHook& interrupt) {
    checkAffinities(candidates, affinities, "sparseMatchingScore");
    return scoreOf(candidates, affinities, match, interrupt);
}

}  // namespace matching
