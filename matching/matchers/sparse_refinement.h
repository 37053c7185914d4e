// The local search on the third-order score, the support of candidates, the
// confidence of matches and the score of a matching, over a sparse candidate
// set: time and memory linear in the candidates and entries. A matching is a
// set-2 index (or -1) per set-1 point; a pair that is not a candidate counts
// as unmatched.
#pragma once

#include <memory>
#include <vector>

#include "affinities/affinities.h"
#include "affinities/candidates.h"
#include "interrupt.h"

namespace matching {

// refineMatching over the candidates: moves of a point to a free set-2 point
// among its row's candidates, and swaps of two points' partners where both
// new pairs are candidates, while the score rises. A starting pair that is
// not a candidate becomes -1. With every pair a candidate, the result of
// refineMatching. Throws std::invalid_argument for a matching of the wrong
// size, out of range or not one-to-one.
std::vector<int> refineSparseMatching(const CandidateSet& candidates, const Affinities& affinities,
                                      std::vector<int> match, const graphmatch::InterruptHook& interrupt = {});

// The support of each candidate given the matching: the summed values of the
// entries holding it whose two other candidates are in the matching. One
// value per candidate.
std::vector<double> sparseMatchingSupport(const CandidateSet& candidates, const Affinities& affinities,
                                          const std::vector<int>& match,
                                          const graphmatch::InterruptHook& interrupt = {});

namespace detail {
class ActiveScore;
}

// The search, the supports and the score over one candidate set and its
// affinities, their entries indexed once for all the calls: the same results
// as the functions above, without rebuilding the index (linear in the
// entries) for each.
class SparseScorer {
public:
    // Throws std::invalid_argument as the functions above do for affinities
    // that do not fit the candidates.
    SparseScorer(const CandidateSet& candidates, const Affinities& affinities,
                 const graphmatch::InterruptHook& interrupt = {});
    ~SparseScorer();
    SparseScorer(const SparseScorer&) = delete;
    SparseScorer& operator=(const SparseScorer&) = delete;

    std::vector<int> refine(std::vector<int> match);
    std::vector<double> support(const std::vector<int>& match);
    double score(const std::vector<int>& match) const;

private:
    const CandidateSet& candidates_;
    const Affinities& affinities_;
    graphmatch::InterruptHook interrupt_;
    std::unique_ptr<detail::ActiveScore> active_;
};

// matchConfidence over the candidates (value: one per candidate): for each
// matched point, 1 - (the best other value in its row and its column) /
// (the value of its pair), 0 for a tie, a value that is not positive or a
// pair that is not a candidate.
std::vector<double> sparseMatchConfidence(const CandidateSet& candidates, const std::vector<double>& value,
                                          const std::vector<int>& match);

// The third-order score of the matching: the sum, in entry order, of the
// values of the entries whose three candidates are all in it.
double sparseMatchingScore(const CandidateSet& candidates, const Affinities& affinities,
                           const std::vector<int>& match, const graphmatch::InterruptHook& interrupt = {});

}  // namespace matching
