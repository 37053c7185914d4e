// A sparse set of candidate correspondences between the n1 points of set 1
// and the n2 points of set 2, for problems where all n1 * n2 pairs are too
// many to hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "affinities/affinities.h"

namespace matching {

// Candidate k pairs point row[k] of set 1 with point column[k] of set 2.
// Candidates are stored sorted by (column, row), each pair once: the order of
// the dense candidate numbers i + a * n1, so that with every pair present
// candidate k is dense candidate k. Third-order affinities over a candidate
// set are an Affinities whose indices are candidate numbers 0 .. count() - 1.
struct CandidateSet {
    int n1 = 0, n2 = 0;
    std::vector<std::int32_t> row, column;
    // The candidates of row i are byRow[rowStart[i] .. rowStart[i + 1] - 1],
    // columns increasing.
    std::vector<std::int32_t> rowStart, byRow;
    // The candidates of column a are columnStart[a] .. columnStart[a + 1] - 1,
    // rows increasing.
    std::vector<std::int32_t> columnStart;

    // Every pair.
    static CandidateSet full(int n1, int n2);
    // The listed (row, column) pairs, sorted, each kept once. Throws
    // std::invalid_argument for a pair outside the sets or more candidates
    // than an int32 numbers.
    static CandidateSet fromPairs(int n1, int n2, std::vector<std::pair<std::int32_t, std::int32_t>> rowColumnPairs);

    // The number of candidate (i, a), or -1 when it is not in the set.
    std::int32_t find(int i, int a) const;
    std::size_t count() const { return row.size(); }
};

// Throws std::invalid_argument, naming `caller`, unless the affinities hold
// three indices per value and every index names a candidate.
void checkAffinities(const CandidateSet& candidates, const Affinities& affinities, const char* caller);

}  // namespace matching
