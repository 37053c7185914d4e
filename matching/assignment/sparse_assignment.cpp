#include "assignment/sparse_assignment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace matching {
namespace {

constexpr std::int32_t kUnassigned = -2;  // a row not yet added
constexpr std::int32_t kAlone = -1;       // a row on its own zero-gain option
// Poll units (interrupt.h) per column settled by a search.
constexpr std::size_t kPollUnitsPerSettled = 64;

}  // namespace

// Minimum cost -gain over an assignment of every row to a distinct column,
// where each row also has a private column of cost 0 (staying unmatched).
// Rows are added one at a time by shortest augmenting paths (Dijkstra on the
// reduced costs cost - u[row] - v[column], which the potentials keep
// non-negative and zero on assigned pairs). A private column can only be
// reached from its own row, which is only reached through the column it
// holds: it is always free when reached, ends the search when it is nearest
// and its potential stays 0, so it needs no heap entry and no storage. The
// start: every row at its best gain (u = -best, v = 0), assigned there when
// that column is still free, so that in the typical problem only the rows
// that collide are searched for.
std::vector<int> sparseMaximumGainAssignment(const CandidateSet& s, const std::vector<double>& gain,
                                             std::size_t mostSettled, const graphmatch::InterruptHook& interrupt) {
    const std::size_t count = s.count();
    if (gain.size() != count)
        throw std::invalid_argument("sparseMaximumGainAssignment: gain must hold one value per candidate");
    for (double g : gain)
        if (!std::isfinite(g) || g < 0.0)
            throw std::invalid_argument("sparseMaximumGainAssignment: gains must be finite and >= 0");
    const int n1 = s.n1, n2 = s.n2;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> u(n1, 0.0), v(n2, 0.0);
    std::vector<std::int32_t> rowCandidate(n1, kUnassigned), columnRow(n2, -1);
    std::vector<int> waiting;

    for (int i = 0; i < n1; ++i) {
        const std::int32_t lo = s.rowStart[i], hi = s.rowStart[i + 1];
        double best = 0.0;
        for (std::int32_t r = lo; r < hi; ++r) best = std::max(best, gain[s.byRow[r]]);
        u[i] = -best;
        if (best == 0.0) {
            rowCandidate[i] = kAlone;
            continue;
        }
        for (std::int32_t r = lo; r < hi && rowCandidate[i] == kUnassigned; ++r) {
            const std::int32_t k = s.byRow[r];
            if (gain[k] == best && columnRow[s.column[k]] < 0) {
                rowCandidate[i] = k;
                columnRow[s.column[k]] = i;
            }
        }
        if (rowCandidate[i] == kUnassigned) waiting.push_back(i);
    }

    // Search state over the real columns, reset after each search.
    std::vector<double> distance(n2, inf);
    std::vector<char> done(n2, 0);
    std::vector<std::int32_t> viaCandidate(n2, -1);  // the candidate that reached the column
    std::vector<int> touched, scanned;
    std::vector<std::pair<double, int>> heap;
    const auto later = std::greater<std::pair<double, int>>();

    // The search state back to its start, for the next source.
    const auto clearSearch = [&] {
        for (int c : touched) {
            distance[c] = inf;
            done[c] = 0;
        }
        touched.clear();
        scanned.clear();
        heap.clear();
    };

    graphmatch::InterruptPoll poll(interrupt);
    for (int source : waiting) {
        double aloneDistance = inf;  // the nearest private column reached, and its row
        int aloneRow = -1;
        bool cut = false;
        // Offers row i's options at distance d (the distance of the row).
        const auto relax = [&](int i, double d) {
            for (std::int32_t r = s.rowStart[i]; r < s.rowStart[i + 1]; ++r) {
                const std::int32_t k = s.byRow[r];
                const int c = s.column[k];
                if (done[c]) continue;
                const double nd = d + std::max(0.0, -gain[k] - u[i] - v[c]);
                if (nd < distance[c]) {
                    if (distance[c] == inf) touched.push_back(c);
                    distance[c] = nd;
                    viaCandidate[c] = k;
                    heap.emplace_back(nd, c);
                    std::push_heap(heap.begin(), heap.end(), later);
                }
            }
            const double nd = d + std::max(0.0, -u[i]);
            if (nd < aloneDistance) {
                aloneDistance = nd;
                aloneRow = i;
            }
        };
        relax(source, 0.0);
        int end = -1;  // the free real column reached, or -1 for a private one
        double D = 0.0;
        for (;;) {
            while (!heap.empty() && (done[heap.front().second] || heap.front().first > distance[heap.front().second])) {
                std::pop_heap(heap.begin(), heap.end(), later);
                heap.pop_back();
            }
            if (heap.empty() || aloneDistance <= heap.front().first) {
                D = aloneDistance;
                break;
            }
            const int c = heap.front().second;
            std::pop_heap(heap.begin(), heap.end(), later);
            heap.pop_back();
            done[c] = 1;
            scanned.push_back(c);
            if (columnRow[c] < 0) {
                end = c;
                D = distance[c];
                break;
            }
            if (mostSettled > 0 && scanned.size() > mostSettled) {
                cut = true;
                break;
            }
            relax(columnRow[c], distance[c]);
        }
        poll.add(kPollUnitsPerSettled * (scanned.size() + 1));
        if (cut) {
            // Left on its own: it holds no column, so no later search reaches
            // it, and the potentials of the others are untouched.
            rowCandidate[source] = kAlone;
            clearSearch();
            continue;
        }
        // Potentials: every column settled nearer than D, and its row, move
        // by the difference, keeping assigned pairs at reduced cost 0.
        for (int c : scanned) {
            const double step = D - distance[c];
            if (step > 0.0) {
                u[columnRow[c]] += step;
                v[c] -= step;
            }
        }
        u[source] += D;
        // Flip the path back to the source.
        int i = end >= 0 ? s.row[viaCandidate[end]] : aloneRow;
        std::int32_t take = end >= 0 ? viaCandidate[end] : kAlone;
        for (;;) {
            const std::int32_t left = rowCandidate[i];
            rowCandidate[i] = take;
            if (take >= 0) columnRow[s.column[take]] = i;
            if (i == source) break;
            const int c = s.column[left];
            take = viaCandidate[c];
            i = s.row[take];
        }
        clearSearch();
    }

    std::vector<int> match(n1, -1);
    for (int i = 0; i < n1; ++i) {
        const std::int32_t k = rowCandidate[i];
        if (k >= 0 && gain[k] > 0.0) match[i] = s.column[k];
    }
    return match;
}

}  // namespace matching
