/*
 * Builds the numbered list of allowed point pairs, looks pairs up in it and checks affinity lists
 * against it. Both builders validate their input, fill row and column in (column, row) order, and
 * only then call index, which derives the row and column offsets from that order. find relies on
 * those lists, so changing row or column afterwards without rebuilding them makes its answers
 * wrong.
 */
#include "affinities/candidates.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace matching {
namespace {

void checkSizes(int n1, int n2) {
    if (n1 < 0 || n2 < 0) throw std::invalid_argument("CandidateSet: set sizes must not be negative");
}

// The row lists and column offsets of a set whose row and column are filled
// in storage order. Placing the candidates row by row in storage order lists
// each row's candidates by increasing column.
void index(CandidateSet& s) {
    const std::size_t count = s.row.size();
    // Counts go one slot late, so that the running sums below turn them into start offsets, with
    // the total in the last slot. For the full 2 x 2 set, rows 0, 1, 0, 1 count as 0, 2, 2 and sum
    // to 0, 2, 4; byRow becomes 0, 2, 1, 3.
    s.rowStart.assign(static_cast<std::size_t>(s.n1) + 1, 0);
    s.columnStart.assign(static_cast<std::size_t>(s.n2) + 1, 0);
    for (std::size_t k = 0; k < count; ++k) {
        ++s.rowStart[static_cast<std::size_t>(s.row[k]) + 1];
        ++s.columnStart[static_cast<std::size_t>(s.column[k]) + 1];
    }
    for (int i = 0; i < s.n1; ++i) s.rowStart[i + 1] += s.rowStart[i];
    for (int a = 0; a < s.n2; ++a) s.columnStart[a + 1] += s.columnStart[a];
    s.byRow.resize(count);
    // A copy of the starts serves as write cursors, because rowStart itself must stay unchanged
    // for find.
    std::vector<std::int32_t> next(s.rowStart.begin(), s.rowStart.end() - 1);
    for (std::size_t k = 0; k < count; ++k) s.byRow[next[s.row[k]]++] = static_cast<std::int32_t>(k);
}

}  // namespace

CandidateSet CandidateSet::full(int n1, int n2) {
    checkSizes(n1, n2);
    // The sizes are widened before multiplying, since the product of two ints can overflow int;
    // checkSizes has already ruled out negatives, which would convert to huge values.
    const std::size_t count = static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2);
    if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("CandidateSet: more candidates than an int32 numbers");
    CandidateSet s;
    s.n1 = n1;
    s.n2 = n2;
    s.row.resize(count);
    s.column.resize(count);
    std::size_t k = 0;
    for (int a = 0; a < n2; ++a)
        for (int i = 0; i < n1; ++i, ++k) {
            s.row[k] = i;
            s.column[k] = a;
        }
    index(s);
    return s;
}

CandidateSet CandidateSet::fromPairs(int n1, int n2, std::vector<std::pair<std::int32_t, std::int32_t>> pairs) {
    checkSizes(n1, n2);
    // The range check must precede the counting passes, which use both members as array indices.
    for (const auto& p : pairs)
        if (p.first < 0 || p.first >= n1 || p.second < 0 || p.second >= n2)
            throw std::invalid_argument("CandidateSet: a pair names a point outside the sets");
    // Ordered by (column, row) in two stable counting passes, by row and then
    // by column: linear in the pairs, where a comparison sort of millions of
    // them would hold up an interrupt for a large part of a second.
    std::vector<std::pair<std::int32_t, std::int32_t>> byRow(pairs.size());
    {
        std::vector<std::size_t> at(static_cast<std::size_t>(n1) + 1, 0);
        for (const auto& p : pairs) ++at[static_cast<std::size_t>(p.first) + 1];
        for (int i = 0; i < n1; ++i) at[i + 1] += at[i];
        for (const auto& p : pairs) byRow[at[p.first]++] = p;
    }
    {
        // Stability keeps the row order of the first pass within each column: (1,1), (0,1), (2,0)
        // becomes (0,1), (1,1), (2,0), then (2,0), (0,1), (1,1).
        std::vector<std::size_t> at(static_cast<std::size_t>(n2) + 1, 0);
        for (const auto& p : byRow) ++at[static_cast<std::size_t>(p.second) + 1];
        for (int a = 0; a < n2; ++a) at[a + 1] += at[a];
        for (const auto& p : byRow) pairs[at[p.second]++] = p;
    }
    // unique drops only adjacent repeats, which the sort guarantees; the limit below therefore
    // counts distinct pairs.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    if (pairs.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("CandidateSet: more candidates than an int32 numbers");
    CandidateSet s;
    s.n1 = n1;
    s.n2 = n2;
    s.row.reserve(pairs.size());
    s.column.reserve(pairs.size());
    for (const auto& p : pairs) {
        s.row.push_back(p.first);
        s.column.push_back(p.second);
    }
    index(s);
    return s;
}

std::int32_t CandidateSet::find(int i, int a) const {
    // This also covers a default-constructed set, whose rowStart is empty. A column outside the
    // set needs no check, as the search simply misses it.
    if (i < 0 || i >= n1) return -1;
    const std::int32_t* first = byRow.data() + rowStart[i];
    const std::int32_t* last = byRow.data() + rowStart[i + 1];
    // The search compares the columns of the candidates listed, not their numbers, and returns the
    // candidate number rather than its position in byRow.
    const std::int32_t* at = std::lower_bound(first, last, a, [&](std::int32_t k, int c) { return column[k] < c; });
    return at != last && column[*at] == a ? *at : -1;
}

void checkAffinities(const CandidateSet& candidates, const Affinities& affinities, const char* caller) {
    if (affinities.indices.size() != 3 * affinities.values.size())
        throw std::invalid_argument(std::string(caller) + ": affinities need three indices per value");
    const auto count = static_cast<std::int64_t>(candidates.count());
    for (std::int32_t k : affinities.indices)
        if (k < 0 || k >= count) throw std::invalid_argument(std::string(caller) + ": an entry names no candidate");
}

}  // namespace matching
