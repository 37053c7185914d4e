#include "matchers/sparse_matchers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "balancing.h"
#include "matchers/power_settled.h"
#include "power_iteration.h"
#include "random_walk.h"

using namespace graphmatch;  // the cores

namespace matching {
namespace {

constexpr double kInflationFactor = 30.0;
constexpr int kPowerIterations = 100;
constexpr int kPowerSweeps = 10;

// An entry of the walk: its three candidates and its affinity over the
// largest candidate degree.
struct WalkEntry {
    std::int32_t a, b, c;
    double w;
};

// Row-then-column balancing over the candidates, as dravel's over the dense
// matrix: a row's sum over its candidates by increasing column (candidate
// order visits them so), a column's over its contiguous candidates by
// increasing row. A pass reads one buffer and writes the other; its change,
// summed in eight interleaved partial sums, decides through changeExceeds,
// which agrees with the sum in candidate order. rowSums holds 2 n1 doubles.
// Returns the number of passes.
long long balance(const CandidateSet& s, double* Z, double* spare, double* rowSums, double tolerance,
                  long long maxPasses, graphmatch::InterruptPoll& poll) {
    const std::size_t K = s.count();
    const std::int32_t* row = s.row.data();
    double* current = Z;
    double* next = spare;
    double* sums = rowSums;
    double* nextSums = rowSums + s.n1;
    std::fill(sums, sums + s.n1, 0.0);
    for (std::size_t k = 0; k < K; ++k) sums[row[k]] += current[k];
    long long passes = 0;
    bool again = true;
    while (again) {
        ++passes;
        poll.add(4 * K);
        double lanes[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        std::fill(nextSums, nextSums + s.n1, 0.0);
        for (int a = 0; a < s.n2; ++a) {
            const std::size_t lo = static_cast<std::size_t>(s.columnStart[a]);
            const std::size_t hi = static_cast<std::size_t>(s.columnStart[a + 1]);
            double sum = 0.0;
            for (std::size_t k = lo; k < hi; ++k) {
                const double q = current[k] / sums[row[k]];
                next[k] = q;
                sum += q;
            }
            for (std::size_t k = lo; k < hi; ++k) {
                const double z = next[k] / sum;
                next[k] = z;
                nextSums[row[k]] += z;
                const double d = z - current[k];
                lanes[k & 7] += d * d;
            }
        }
        const double fast = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
        again = changeExceeds(fast, next, current, K, tolerance) && (maxPasses <= 0 || passes < maxPasses);
        std::swap(current, next);
        std::swap(sums, nextSums);
    }
    if (current != Z) std::copy(current, current + K, Z);
    return passes;
}

// Entries walked between two interrupt polls: tens of millions of them take
// most of a second.
constexpr std::size_t kEntriesPerPoll = std::size_t{1} << 16;

// An entry of the power iteration: the row-major positions of its candidates
// (p, q, r as the list names them) and its value.
struct PowerEntry {
    std::int32_t p, q, r;
    double v;
};

// The contributions of every entry at the iterate x, added to `start`, into y
// (in list order, sides p, q, r; every term reads x as it entered the
// round). xy interleaves the iterate and the accumulator, so that a term's
// read and update touch one cache line.
template <bool weigh>
void accumulate(const std::vector<PowerEntry>& entries, double start, const double* x, double* y, double* xy,
                std::size_t L, graphmatch::InterruptPoll& poll) {
    for (std::size_t k = 0; k < L; ++k) {
        xy[2 * k] = x[k];
        xy[2 * k + 1] = start;
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k % kEntriesPerPoll == 0) poll.add(4 * kEntriesPerPoll);
        const PowerEntry& e = entries[k];
        const std::size_t p = static_cast<std::size_t>(e.p), q = static_cast<std::size_t>(e.q),
                          r = static_cast<std::size_t>(e.r);
        const double v = e.v;
        const double xp = xy[2 * p], xq = xy[2 * q], xr = xy[2 * r];
        const double w = weigh ? xq * xp * xr : 1.0;
        xy[2 * p + 1] = xq * xr * v * w + xy[2 * p + 1];
        xy[2 * q + 1] = xp * xr * v * w + xy[2 * q + 1];
        xy[2 * r + 1] = xq * xp * v * w + xy[2 * r + 1];
    }
    for (std::size_t k = 0; k < L; ++k) y[k] = xy[2 * k + 1];
}

// Row i's L2 norm from src into x (positions lo .. hi - 1); a row whose norm
// is not positive keeps its iterate.
inline void normaliseRow(const double* src, double* x, std::size_t lo, std::size_t hi) {
    double sum = 0.0;
    for (std::size_t p = lo; p < hi; ++p) sum += src[p] * src[p];
    const double norm = std::sqrt(sum);
    if (!(norm > 0.0)) return;
    for (std::size_t p = lo; p < hi; ++p) x[p] = src[p] / norm;
}

// The ten sweeps, in the iterate's row-major layout. A row's values are final
// for a pass once the row has been through it, so each row goes through the
// column division of one sweep, its own normalisation and into the column
// sums of the next before the following row: the same operations on the
// same operands as pass after pass, every column sum adding its rows in
// increasing order. norms holds 2 n2 doubles.
void rowColumnSweeps(const CandidateSet& s, const std::int32_t* columnOf, const double* y, double* x, double* norms) {
    const std::size_t n2 = static_cast<std::size_t>(s.n2);
    double* current = norms;
    double* next = norms + n2;
    std::fill(current, current + n2, 0.0);
    for (int i = 0; i < s.n1; ++i) {
        const std::size_t lo = static_cast<std::size_t>(s.rowStart[i]), hi = static_cast<std::size_t>(s.rowStart[i + 1]);
        normaliseRow(y, x, lo, hi);
        for (std::size_t p = lo; p < hi; ++p) current[columnOf[p]] += x[p] * x[p];
    }
    for (std::size_t a = 0; a < n2; ++a) current[a] = std::sqrt(current[a]);
    for (int sweep = 1; sweep < kPowerSweeps; ++sweep) {
        std::fill(next, next + n2, 0.0);
        for (int i = 0; i < s.n1; ++i) {
            const std::size_t lo = static_cast<std::size_t>(s.rowStart[i]), hi = static_cast<std::size_t>(s.rowStart[i + 1]);
            for (std::size_t p = lo; p < hi; ++p) {
                const double norm = current[columnOf[p]];
                if (norm > 0.0) x[p] = x[p] / norm;
            }
            normaliseRow(x, x, lo, hi);
            for (std::size_t p = lo; p < hi; ++p) next[columnOf[p]] += x[p] * x[p];
        }
        for (std::size_t a = 0; a < n2; ++a) next[a] = std::sqrt(next[a]);
        std::swap(current, next);
    }
    const std::size_t L = s.count();
    for (std::size_t p = 0; p < L; ++p) {
        const double norm = current[columnOf[p]];
        if (norm > 0.0) x[p] = x[p] / norm;
    }
}

// Z[k] = exp((factor / m) * W[k]), m the largest W of k's row (the quotient
// formed once per row); a row whose values are all zero gets exp(0) = 1.
void inflateRows(const CandidateSet& s, const double* W, double* Z, double factor) {
    for (int i = 0; i < s.n1; ++i) {
        double m = 0.0;
        for (std::int32_t r = s.rowStart[i]; r < s.rowStart[i + 1]; ++r) m = std::max(m, W[s.byRow[r]]);
        const double f = m > 0.0 ? factor / m : 0.0;
        for (std::int32_t r = s.rowStart[i]; r < s.rowStart[i + 1]; ++r) {
            const std::int32_t k = s.byRow[r];
            Z[k] = std::exp(f * W[k]);
        }
    }
}

}  // namespace

std::vector<double> sparseRandomWalk(const CandidateSet& candidates, const Affinities& affinities, int maxIter,
                                     double alpha, double balanceTolerance, SparseWalkCounts* counts,
                                     long long maxPasses, bool inflateByRow,
                                     const graphmatch::InterruptHook& interrupt, int plateau) {
    checkAffinities(candidates, affinities, "sparseRandomWalk");
    if (counts) *counts = SparseWalkCounts{};
    const std::size_t size = candidates.count();
    std::vector<double> out(size, 0.0);
    if (size == 0) return out;
    const auto K = static_cast<std::int32_t>(size);
    const std::size_t count = affinities.values.size();
    const std::int32_t* idx = affinities.indices.data();

    std::vector<double> x(size, 1.0 / static_cast<double>(size));
    std::vector<double> saved(size);  // an earlier iterate, for detecting a cycle
    std::vector<double> W(size, 0.0);
    std::vector<double> Z(size);
    std::vector<double> P(size);
    std::vector<double> rowSums(2 * static_cast<std::size_t>(candidates.n1));
    std::vector<WalkEntry> entries;  // filled below, between polls
    entries.reserve(count);

    // Candidate degrees, and the affinities divided by the largest of them.
    graphmatch::InterruptPoll poll(interrupt);
    for (std::size_t e = 0; e < count; ++e) {
        if (e % kEntriesPerPoll == 0) poll.add(4 * kEntriesPerPoll);
        const double v = affinities.values[e];
        W[idx[e]] += v;
        W[idx[e + count]] += v;
        W[idx[e + 2 * count]] += v;
    }
    const double maxDegree = maxValue(W.data(), K);
    for (std::size_t e = 0; e < count; ++e) {
        if (e % kEntriesPerPoll == 0) poll.add(4 * kEntriesPerPoll);
        entries.push_back({idx[e], idx[e + count], idx[e + 2 * count], affinities.values[e] / maxDegree});
    }

    normalizeSum(x.data(), K);
    if (maxIter <= 0) return out;

    // Cycles of the iterate end the run early on the iterate that the limit
    // would reach, as in randomWalkMatch (Brent's method).
    std::copy(x.begin(), x.end(), saved.begin());
    std::int64_t savedAt = 0, span = 1;
    std::int32_t limit = maxIter;
    bool cycleFound = false;

    double change = 1.0 + kInnerTolerance;
    std::int32_t t = 0;
    long long passes = 0;
    std::vector<double> changes(static_cast<std::size_t>(std::max(plateau, 0)));  // the last `plateau` changes
    while (change > kOuterTolerance) {
        ++t;
        poll.check();  // at least once an iteration
        std::fill(W.begin(), W.end(), 0.0);
        for (std::size_t k = 0; k < count; ++k) {
            if (k % kEntriesPerPoll == 0) poll.add(4 * kEntriesPerPoll);
            const WalkEntry& e = entries[k];
            W[e.a] += x[e.b] * x[e.c] * e.w;
            W[e.b] += x[e.a] * x[e.c] * e.w;
            W[e.c] += x[e.a] * x[e.b] * e.w;
        }
        normalizeSum(W.data(), K);
        if (inflateByRow)
            inflateRows(candidates, W.data(), Z.data(), kInflationFactor);
        else
            inflateExp(W.data(), Z.data(), K, kInflationFactor);
        passes += balance(candidates, Z.data(), P.data(), rowSums.data(), balanceTolerance, maxPasses, poll);
        normalizeSum(Z.data(), K);
        for (std::size_t k = 0; k < size; ++k) out[k] = (1.0 - alpha) * Z[k] + alpha * W[k];
        normalizeSum(out.data(), K);
        change = sumOfSquaredDifferences(out.data(), x.data(), size);
        if (t >= limit) break;
        // A plateau: the change has not halved in `plateau` iterations.
        if (plateau > 0) {
            if (t > plateau && change > 0.5 * changes[static_cast<std::size_t>(t % plateau)]) break;
            changes[static_cast<std::size_t>(t % plateau)] = change;
        }
        if (!cycleFound && change > kOuterTolerance) {
            if (std::memcmp(out.data(), saved.data(), size * sizeof(double)) == 0) {
                cycleFound = true;
                const std::int64_t period = t - savedAt;
                limit = static_cast<std::int32_t>(t + (static_cast<std::int64_t>(maxIter) - t) % period);
                if (t >= limit) break;
            } else if (t - savedAt == span) {
                std::copy(out.begin(), out.end(), saved.begin());
                savedAt = t;
                span *= 2;
            }
        }
        std::copy(out.begin(), out.end(), x.begin());
    }
    if (counts) {
        counts->iterations = t;
        counts->balancingPasses = passes;
    }
    return out;
}

std::vector<double> sparsePowerIteration(const CandidateSet& candidates, const Affinities& affinities, double start,
                                         int weighted, int mode, double* score,
                                         const graphmatch::InterruptHook& interrupt, bool untilSettled) {
    checkAffinities(candidates, affinities, "sparsePowerIteration");
    const std::size_t L = candidates.count();
    if (L == 0) {
        if (score) *score = 0.0;
        return {};
    }
    // The iterate is held row after row, each row by increasing column (the
    // order of byRow): with every pair present, position i * n2 + a.
    std::vector<std::int32_t> position(L), columnOf(L);
    for (std::size_t p = 0; p < L; ++p) {
        position[static_cast<std::size_t>(candidates.byRow[p])] = static_cast<std::int32_t>(p);
        columnOf[p] = candidates.column[static_cast<std::size_t>(candidates.byRow[p])];
    }
    const std::size_t count = affinities.values.size();
    const std::int32_t* idx = affinities.indices.data();
    std::vector<PowerEntry> entries;  // filled below, between polls
    entries.reserve(count);
    graphmatch::InterruptPoll poll(interrupt);
    for (std::size_t e = 0; e < count; ++e) {
        if (e % kEntriesPerPoll == 0) poll.add(4 * kEntriesPerPoll);
        entries.push_back(
            {position[idx[e]], position[idx[e + count]], position[idx[e + 2 * count]], affinities.values[e]});
    }

    std::vector<double> x(L, start), y(L), xy(2 * L);
    std::vector<double> norms(2 * static_cast<std::size_t>(candidates.n2));
    const bool weigh = weighted == 1;
    double last = 0.0;
    RowLeaders leaders(untilSettled ? std::vector<std::size_t>(candidates.rowStart.begin(), candidates.rowStart.end())
                                    : std::vector<std::size_t>());
    for (int t = 0; t < kPowerIterations; ++t) {
        poll.check();  // at least once an iteration
        if (t == kPowerIterations - 1 && !untilSettled) {
            // The score of the iterate entering the last round.
            double s = 0.0;
            for (std::size_t k = 0; k < count; ++k) {
                if (k % kEntriesPerPoll == 0) poll.add(4 * kEntriesPerPoll);
                const PowerEntry& e = entries[k];
                const double P = x[e.q] * x[e.p] * x[e.r];
                s = P * P * 3.0 + s;
            }
            last = s;
        }
        if (weigh)
            accumulate<true>(entries, start, x.data(), y.data(), xy.data(), L, poll);
        else
            accumulate<false>(entries, start, x.data(), y.data(), xy.data(), L, poll);
        poll.add(L);
        if (mode == kGlobalNormalisation) {
            double sum = 0.0;
            for (std::size_t p = 0; p < L; ++p) sum += y[p] * y[p];
            const double norm = std::sqrt(sum);
            for (std::size_t p = 0; p < L; ++p) x[p] = y[p] / norm;
        } else if (mode == kBlockStripeSweeps) {
            rowColumnSweeps(candidates, columnOf.data(), y.data(), x.data(), norms.data());
        } else {
            for (int i = 0; i < candidates.n1; ++i)
                normaliseRow(y.data(), x.data(), static_cast<std::size_t>(candidates.rowStart[i]),
                             static_cast<std::size_t>(candidates.rowStart[i + 1]));
        }
        if (untilSettled && leaders.settled(x.data())) break;
    }
    if (score) *score = last;
    std::vector<double> result(L);
    for (std::size_t k = 0; k < L; ++k) result[k] = x[static_cast<std::size_t>(position[k])];
    return result;
}

}  // namespace matching
