#include "random_walk.h"

#include "balancing.h"

#include "cpu_features.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

namespace graphmatch {

// Sum of (p[k] - q[k])^2 in index order from 0.
double sumOfSquaredDifferences(const double* p, const double* q, std::size_t count) {
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double d = p[k] - q[k];
        sum += d * d;
    }
    return sum;
}

namespace {

constexpr double kInflationFactor = 30.0;


// The entries of a third-order list: entry e names a[e], b[e], c[e].
struct Triples {
    const std::int32_t* a;
    const std::int32_t* b;
    const std::int32_t* c;
    std::size_t count;
};

#if defined(__GNUC__)
#define GM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define GM_ALWAYS_INLINE inline
#endif

// The change terms of a pass are added into eight interleaved partial sums,
// which run side by side; their only use is the comparison in changeExceeds.
double sumOfLanes(const double* lanes) {
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// One balancing pass from `before` into `after`. rowSums holds the row sums
// of `before` (each over j in increasing order); the pass leaves the row sums
// of `after`, formed the same way, in nextRowSums, and the change terms,
// summed in any order, in lanes. Returns nothing else: the columns are
// divided in place in `after`.
//
// Each column is first divided by the row sums (vectorised across the rows),
// then summed over i in increasing order; the sums of eight columns are
// accumulated together, eight independent chains. Adding each finished column
// into nextRowSums in column order keeps every row sum's order of addition.
GM_ALWAYS_INLINE void balancingPass(const double* before, double* after, const double* rowSums,
                                    double* nextRowSums, std::size_t M, std::size_t N, double* lanes) {
    for (std::size_t i = 0; i < M; ++i) nextRowSums[i] = 0.0;
    constexpr std::size_t kColumns = 8;
    for (std::size_t j0 = 0; j0 < N; j0 += kColumns) {
        const std::size_t width = N - j0 < kColumns ? N - j0 : kColumns;
        const double* in = before + j0 * M;
        double* block = after + j0 * M;
        double sums[kColumns] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        // Four rows at a time: their quotients divide as one vector per
        // column, then join that column's sum one after another.
        std::size_t i = 0;
        for (; i + 4 <= M; i += 4)
            for (std::size_t c = 0; c < width; ++c) {
                double q[4];
                for (std::size_t l = 0; l < 4; ++l) q[l] = in[c * M + i + l] / rowSums[i + l];
                for (std::size_t l = 0; l < 4; ++l) block[c * M + i + l] = q[l];
                sums[c] = (((sums[c] + q[0]) + q[1]) + q[2]) + q[3];
            }
        for (; i < M; ++i)
            for (std::size_t c = 0; c < width; ++c) {
                const double q = in[c * M + i] / rowSums[i];
                block[c * M + i] = q;
                sums[c] += q;
            }
        for (std::size_t c = 0; c < width; ++c) {
            double* column = block + c * M;
            const double* old = in + c * M;
            const double s = sums[c];
            std::size_t k = 0;
            for (; k + 8 <= M; k += 8)
                for (std::size_t l = 0; l < 8; ++l) {
                    const double z = column[k + l] / s;
                    column[k + l] = z;
                    nextRowSums[k + l] += z;
                    const double d = z - old[k + l];
                    lanes[l] += d * d;
                }
            for (; k < M; ++k) {
                const double z = column[k] / s;
                column[k] = z;
                nextRowSums[k] += z;
                const double d = z - old[k];
                lanes[0] += d * d;
            }
        }
    }
}

// The balancing loop over either pass. The pass reads one buffer and writes
// the other, so the values that the change compares with are at hand without
// a copy; the buffers then swap roles.
GM_ALWAYS_INLINE void balanceWith(double* Z, double* spare, double* rowSums, std::size_t M, std::size_t N,
                                  double tolerance, InterruptPoll* poll) {
    double* current = Z;
    double* next = spare;
    double* sums = rowSums;
    double* nextSums = rowSums + M;
    for (std::size_t i = 0; i < M; ++i) sums[i] = 0.0;
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t i = 0; i < M; ++i) sums[i] += current[j * M + i];
    bool again = true;
    while (again) {
        double lanes[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        balancingPass(current, next, sums, nextSums, M, N, lanes);
        again = changeExceeds(sumOfLanes(lanes), next, current, M * N, tolerance);
        std::swap(current, next);
        std::swap(sums, nextSums);
        if (poll) poll->add(M * N);
    }
    if (current != Z) std::copy(current, current + M * N, Z);
}

void balancePortable(double* Z, double* spare, double* rowSums, std::size_t M, std::size_t N, double tolerance,
                     InterruptPoll* poll) {
    balanceWith(Z, spare, rowSums, M, N, tolerance, poll);
}

#if GRAPHMATCH_AVX2_KERNELS
// The same source compiled for AVX2 (wider divisions and sums, no FMA): every
// operation is the same IEEE operation on the same operands, so the bits are
// those of the portable path.
__attribute__((target("avx2"))) void balanceAvx2(double* Z, double* spare, double* rowSums, std::size_t M,
                                                 std::size_t N, double tolerance, InterruptPoll* poll) {
    balanceWith(Z, spare, rowSums, M, N, tolerance, poll);
}
#endif

// W = the walk from x: each entry passes weight to each of its candidates in
// proportion to the product of the other two, scaled by its affinity. The
// entries go in list order, in stretches between polls.
void walkStep(const Triples& t, const double* w, const double* x, double* W, std::size_t K, InterruptPoll& poll) {
    for (std::size_t k = 0; k < K; ++k) W[k] = 0.0;
    for (std::size_t e0 = 0; e0 < t.count; e0 += kInterruptPollWork) {
        const std::size_t end = t.count - e0 < kInterruptPollWork ? t.count : e0 + kInterruptPollWork;
        for (std::size_t e = e0; e < end; ++e) {
            const std::int32_t a = t.a[e], b = t.b[e], c = t.c[e];
            W[a] += x[b] * x[c] * w[e];
            W[b] += x[a] * x[c] * w[e];
            W[c] += x[a] * x[b] * w[e];
        }
        poll.add(end - e0);
    }
}

}  // namespace

bool cpuHasAvx2() { return cpuRunsAvx2Kernels(); }

// The decision uses a bound on summation error: for n non-negative terms t_k,
// any order of summation gives a computed sum S' with |S' - S| <= g * S,
// where S is the exact sum and g = gamma(n-1) = (n-1)u / (1 - (n-1)u), u = 2^-53
// (Higham, Accuracy and Stability of Numerical Algorithms, 2nd ed., 4.2; it
// holds with gradual underflow, where additions are exact). The fast and the
// stated order both satisfy it, so the stated sum lies within a factor
// (1 + g) / (1 - g) < 1 + 2.1g of the fast one, as n < 2^31 makes nu < 2^-22.
// The margin m = 8(n + 2)u covers that factor and the three roundings of
// tolerance * (1 +- m): fast > tolerance * (1 + m) proves the stated sum is
// above the tolerance, fast < tolerance * (1 - m) that it is below. Otherwise
// (near the tolerance, or NaN) the stated sum is formed and compared. A fast
// sum that overflowed to infinity means an exact sum near the largest double,
// far above any tolerance, and decides "above" like every infinite term does.
bool changeExceeds(double fastSum, const double* after, const double* before, std::size_t count,
                   double tolerance) {
    const double margin = static_cast<double>(count + 2) * 0x1p-50;
    if (fastSum > tolerance * (1.0 + margin)) return true;
    if (fastSum < tolerance * (1.0 - margin)) return false;
    return sumOfSquaredDifferences(after, before, count) > tolerance;
}

void balanceRowsThenColumns(double* Z, double* spare, double* rowSums, std::size_t M, std::size_t N,
                            double tolerance, VectorPath path, InterruptPoll* poll) {
#if GRAPHMATCH_AVX2_KERNELS
    if (path == VectorPath::Avx2 || (path == VectorPath::Best && cpuRunsAvx2Kernels())) {
        balanceAvx2(Z, spare, rowSums, M, N, tolerance, poll);
        return;
    }
#else
    (void)path;
#endif
    balancePortable(Z, spare, rowSums, M, N, tolerance, poll);
}

void normalizeSum(double* values, std::int32_t count) {
    if (count <= 0) return;
    double s = 0.0;
    for (std::int32_t k = 0; k < count; ++k) s += values[k];
    for (std::int32_t k = 0; k < count; ++k) values[k] = values[k] / s;
}

double maxValue(const double* values, std::int32_t count) {
    double m = values[0];
    for (std::int32_t k = 1; k < count; ++k)
        if (values[k] > m) m = values[k];
    return m;
}

void inflateExp(const double* src, double* dst, std::int32_t count, double factor) {
    const double f = factor / maxValue(src, count);
    for (std::int32_t k = 0; k < count; ++k) dst[k] = std::exp(f * src[k]);
}

void randomWalkMatch(const double* X, std::int32_t M, std::int32_t N,
                     const std::int32_t* /*indices1*/, const double* /*values1*/,
                     std::int32_t /*count1*/, const std::int32_t* /*indices2*/,
                     const double* /*values2*/, std::int32_t /*count2*/,
                     const std::int32_t* indices3, const double* values3, std::int32_t count3,
                     std::int32_t maxIter, double alpha, double* out, const InterruptHook& interrupt) {
    if (M <= 0 || N <= 0) return;  // no candidates: nothing to compute
    const auto K = static_cast<std::int32_t>(static_cast<std::int64_t>(M) * N);
    const auto rows = static_cast<std::size_t>(M);
    const auto cols = static_cast<std::size_t>(N);
    const auto size = static_cast<std::size_t>(K);
    const std::size_t count = count3 > 0 ? static_cast<std::size_t>(count3) : 0;
    const Triples triples{indices3, indices3 + count, indices3 + 2 * count, count};

    // All working memory, obtained once; vectors release it on every way out.
    std::vector<double> x(X, X + size);
    std::vector<double> saved(size);  // an earlier iterate, for detecting a cycle
    std::vector<double> W(size, 0.0);
    std::vector<double> Z(size);
    std::vector<double> P(size);
    std::vector<double> rowSums(2 * rows);
    std::vector<double> w(count);

    InterruptPoll poll(interrupt);

    // Candidate degrees, and the affinities divided by the largest of them.
    for (std::size_t e = 0; e < count; ++e) {
        W[triples.a[e]] += values3[e];
        W[triples.b[e]] += values3[e];
        W[triples.c[e]] += values3[e];
    }
    poll.add(count);
    const double maxDegree = maxValue(W.data(), K);
    for (std::size_t e = 0; e < count; ++e) w[e] = values3[e] / maxDegree;

    normalizeSum(x.data(), K);
    if (maxIter <= 0) return;

    // An iterate determines the rest of the run. Once iterate t equals
    // iterate t - p bit for bit (p >= 2; p = 1 is a change of 0, which ends
    // the iteration), iterate t + r equals iterate t + (r mod p) for every
    // r >= 0, and each later iteration repeats the change measured by one of
    // the last p, all above the tolerance: only the limit ends the run, on
    // iterate t + ((maxIter - t) mod p). Cycles are found as in Brent's
    // method: `saved` holds iterate savedAt, replaced whenever t - savedAt
    // reaches a power of two, so a cycle of any period is noticed within a
    // few times the length of the run-in plus the period.
    std::copy(x.begin(), x.end(), saved.begin());
    std::int64_t savedAt = 0, span = 1;
    std::int32_t limit = maxIter;
    bool cycleFound = false;

    double change = 1.0 + kInnerTolerance;
    std::int32_t t = 0;
    while (change > kOuterTolerance) {
        ++t;
        walkStep(triples, w.data(), x.data(), W.data(), size, poll);
        normalizeSum(W.data(), K);
        inflateExp(W.data(), Z.data(), K, kInflationFactor);
        balanceRowsThenColumns(Z.data(), P.data(), rowSums.data(), rows, cols, kInnerTolerance, VectorPath::Best,
                               &poll);
        normalizeSum(Z.data(), K);
        for (std::size_t k = 0; k < size; ++k) out[k] = (1.0 - alpha) * Z[k] + alpha * W[k];
        normalizeSum(out, K);
        change = sumOfSquaredDifferences(out, x.data(), size);
        poll.add(8 * size);  // the passes over the iterate since the walk
        if (t >= limit) break;
        if (!cycleFound && change > kOuterTolerance) {
            if (std::memcmp(out, saved.data(), size * sizeof(double)) == 0) {
                cycleFound = true;
                const std::int64_t period = t - savedAt;
                limit = static_cast<std::int32_t>(t + (static_cast<std::int64_t>(maxIter) - t) % period);
                if (t >= limit) break;
            } else if (t - savedAt == span) {
                std::copy(out, out + size, saved.begin());
                savedAt = t;
                span *= 2;
            }
        }
        std::copy(out, out + size, x.begin());
    }
}

}  // namespace graphmatch
