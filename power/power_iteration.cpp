#include "power_iteration.h"

#include "power_paths.h"

#include "cpu_features.h"

#include <cmath>
#include <cstddef>
#include <vector>

#if defined(__GNUC__)
#define GM_RESTRICT __restrict__
#define GM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define GM_RESTRICT
#define GM_ALWAYS_INLINE inline
#endif

namespace graphmatch {

namespace {

constexpr int kIterations = 100;
constexpr int kSweeps = 10;

// The passes write the iterate into x, M*N contiguous doubles, and read their
// source: the accumulator or x itself.
//
// Block pass: each block's sum of squares in increasing index, a chain per
// block; eight blocks run side by side. A block with a norm that is not
// positive (zero or NaN) keeps its iterate.
constexpr std::size_t kBlocks = 8;

// The block pass over blocks g0 .. g0 + count - 1 (count <= kBlocks).
GM_ALWAYS_INLINE void blockGroup(const double* src, double* x, std::size_t g0, std::size_t count, std::size_t N) {
    double sums[kBlocks] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const double* first = src + g0 * N;
    if (count == kBlocks) {
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t b = 0; b < kBlocks; ++b) {
                const double v = first[b * N + i];
                sums[b] += v * v;
            }
    } else {
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t b = 0; b < count; ++b) {
                const double v = first[b * N + i];
                sums[b] += v * v;
            }
    }
    for (std::size_t b = 0; b < count; ++b) {
        const double norm = std::sqrt(sums[b]);
        if (!(norm > 0.0)) continue;
        double* out = x + (g0 + b) * N;
        if (src == x) {
            for (std::size_t i = 0; i < N; ++i) out[i] = out[i] / norm;
        } else {
            const double* GM_RESTRICT in = first + b * N;
            double* GM_RESTRICT to = out;
            for (std::size_t i = 0; i < N; ++i) to[i] = in[i] / norm;
        }
    }
}

GM_ALWAYS_INLINE void blockPass(const double* src, double* x, std::size_t M, std::size_t N) {
    for (std::size_t g0 = 0; g0 < M; g0 += kBlocks) blockGroup(src, x, g0, M - g0 < kBlocks ? M - g0 : kBlocks, N);
}

// Adds the squares of blocks g0 .. g0 + count - 1 of x to the stripe sums.
GM_ALWAYS_INLINE void addStripeSquares(const double* x, std::size_t g0, std::size_t count, std::size_t N,
                                       double* sums) {
    for (std::size_t g = g0; g < g0 + count; ++g) {
        const double* block = x + g * N;
        double* GM_RESTRICT into = sums;
        for (std::size_t j = 0; j < N; ++j) into[j] += block[j] * block[j];
    }
}

// Divides blocks g0 .. g0 + count - 1 of x by the stripe norms, where
// positive. The quotients go through `quotients` (N doubles): a division that
// stood in the false arm of a select would not be vectorised.
GM_ALWAYS_INLINE void divideByStripes(double* x, std::size_t g0, std::size_t count, std::size_t N,
                                      const double* norms, double* quotients) {
    for (std::size_t g = g0; g < g0 + count; ++g) {
        double* GM_RESTRICT block = x + g * N;
        double* GM_RESTRICT q = quotients;
        for (std::size_t j = 0; j < N; ++j) q[j] = block[j] / norms[j];
        for (std::size_t j = 0; j < N; ++j) block[j] = norms[j] > 0.0 ? q[j] : block[j];
    }
}

// The ten sweeps of mode 2 in eleven walks over x instead of forty. A block's
// values are final for a pass once its group has been through it, so a group
// of blocks goes through the division of one stripe pass, the next block
// pass, and into the sums of the next stripe pass before the following group
// is touched: every element sees the same operations on the same operands as
// in pass-by-pass order, and every sum adds the same terms in the same order
// (a block's in increasing index, a stripe's block after block). norms holds
// 3 N doubles: the stripe norms in use, the sums of the next pass, and room
// for one block's quotients.
GM_ALWAYS_INLINE void blockStripeSweeps(const double* y, double* x, std::size_t M, std::size_t N, double* norms) {
    double* current = norms;
    double* next = norms + N;
    double* quotients = norms + 2 * N;
    for (std::size_t j = 0; j < N; ++j) current[j] = 0.0;
    for (std::size_t g0 = 0; g0 < M; g0 += kBlocks) {
        const std::size_t count = M - g0 < kBlocks ? M - g0 : kBlocks;
        blockGroup(y, x, g0, count, N);
        addStripeSquares(x, g0, count, N, current);
    }
    for (std::size_t j = 0; j < N; ++j) current[j] = std::sqrt(current[j]);
    for (int sweep = 1; sweep < kSweeps; ++sweep) {
        for (std::size_t j = 0; j < N; ++j) next[j] = 0.0;
        for (std::size_t g0 = 0; g0 < M; g0 += kBlocks) {
            const std::size_t count = M - g0 < kBlocks ? M - g0 : kBlocks;
            divideByStripes(x, g0, count, N, current, quotients);
            blockGroup(x, x, g0, count, N);
            addStripeSquares(x, g0, count, N, next);
        }
        for (std::size_t j = 0; j < N; ++j) next[j] = std::sqrt(next[j]);
        double* used = current;
        current = next;
        next = used;
    }
    divideByStripes(x, 0, M, N, current, quotients);
}

GM_ALWAYS_INLINE void globalPass(const double* y, double* x, std::size_t L) {
    double sum = 0.0;
    for (std::size_t k = 0; k < L; ++k) sum += y[k] * y[k];
    const double norm = std::sqrt(sum);
    for (std::size_t k = 0; k < L; ++k) x[k] = y[k] / norm;
}

// y: the accumulator; x: the iterate.
GM_ALWAYS_INLINE void normaliseWith(const double* y, double* x, std::size_t M, std::size_t N, std::int32_t mode,
                                    double* norms) {
    if (mode == kGlobalNormalisation) {
        globalPass(y, x, M * N);
    } else if (mode == kBlockStripeSweeps) {
        // The first pass reads the accumulator; every later one rescales x in place.
        blockStripeSweeps(y, x, M, N, norms);
    } else {
        blockPass(y, x, M, N);
    }
}

void normalisePortable(const double* y, double* x, std::size_t M, std::size_t N, std::int32_t mode, double* norms) {
    normaliseWith(y, x, M, N, mode, norms);
}

#if GRAPHMATCH_AVX2_KERNELS
// The same source with AVX2 instructions (no FMA): the same IEEE operations
// on the same operands, so the same bits.
__attribute__((target("avx2"))) void normaliseAvx2(const double* y, double* x, std::size_t M, std::size_t N,
                                                   std::int32_t mode, double* norms) {
    normaliseWith(y, x, M, N, mode, norms);
}
#endif

void normalise(const double* y, double* x, std::size_t M, std::size_t N, std::int32_t mode, double* norms,
               bool avx2) {
#if GRAPHMATCH_AVX2_KERNELS
    if (avx2) {
        normaliseAvx2(y, x, M, N, mode, norms);
        return;
    }
#else
    (void)avx2;
#endif
    normalisePortable(y, x, M, N, mode, norms);
}

// The end of the stretch of entries from e0 between two polls.
inline std::size_t stretchEnd(std::size_t e0, std::size_t n) {
    return n - e0 < kInterruptPollWork ? n : e0 + kInterruptPollWork;
}

// y = X plus the terms of every entry at the iterate x, in list order: order
// 1, then 2, then 3, and within an entry the sides p, q, r. Every term reads
// x as it entered this round; only y changes here. Each list goes in
// stretches between polls.
template <bool weigh>
void accumulate(double* xy, const double* X, const double* x, double* y, std::size_t L,
                const std::int32_t* idx1, const double* val1, std::size_t n1,
                const std::int32_t* idx2, const double* val2, std::size_t n2,
                const std::int32_t* idx3, const double* val3, std::size_t n3, InterruptPoll& poll) {
    for (std::size_t k = 0; k < L; ++k) {
        xy[2 * k] = x[k];
        xy[2 * k + 1] = X[k];
    }
    for (std::size_t e0 = 0; e0 < n1; e0 += kInterruptPollWork) {
        for (std::size_t e = e0, end = stretchEnd(e0, n1); e < end; ++e) {
            const std::size_t p = static_cast<std::size_t>(idx1[e]);
            const double w = weigh ? xy[2 * p] : 1.0;
            xy[2 * p + 1] = w * val1[e] + xy[2 * p + 1];
        }
        poll.add(stretchEnd(e0, n1) - e0);
    }
    for (std::size_t e0 = 0; e0 < n2; e0 += kInterruptPollWork) {
        for (std::size_t e = e0, end = stretchEnd(e0, n2); e < end; ++e) {
            const std::size_t p = static_cast<std::size_t>(idx2[e]), q = static_cast<std::size_t>(idx2[e + n2]);
            const double v = val2[e];
            const double xp = xy[2 * p], xq = xy[2 * q];
            const double w = weigh ? xq * xp : 1.0;
            xy[2 * p + 1] = xq * v * w + xy[2 * p + 1];
            xy[2 * q + 1] = xp * v * w + xy[2 * q + 1];
        }
        poll.add(stretchEnd(e0, n2) - e0);
    }
    for (std::size_t e0 = 0; e0 < n3; e0 += kInterruptPollWork) {
        for (std::size_t e = e0, end = stretchEnd(e0, n3); e < end; ++e) {
            const std::size_t p = static_cast<std::size_t>(idx3[e]), q = static_cast<std::size_t>(idx3[e + n3]),
                              r = static_cast<std::size_t>(idx3[e + 2 * n3]);
            const double v = val3[e];
            const double xp = xy[2 * p], xq = xy[2 * q], xr = xy[2 * r];
            const double w = weigh ? xq * xp * xr : 1.0;
            xy[2 * p + 1] = xq * xr * v * w + xy[2 * p + 1];
            xy[2 * q + 1] = xp * xr * v * w + xy[2 * q + 1];
            xy[2 * r + 1] = xq * xp * v * w + xy[2 * r + 1];
        }
        poll.add(stretchEnd(e0, n3) - e0);
    }
    for (std::size_t k = 0; k < L; ++k) y[k] = xy[2 * k + 1];
}

// The score of the iterate x: the squared products of every entry, order 1,
// then 2, then 3, each list in list order.
double scoreOf(const double* x, const std::int32_t* idx1, std::size_t n1,
               const std::int32_t* idx2, std::size_t n2, const std::int32_t* idx3, std::size_t n3) {
    double s = 0.0;
    for (std::size_t e = 0; e < n1; ++e) {
        const double xp = x[idx1[e]];
        s = xp * xp + s;
    }
    for (std::size_t e = 0; e < n2; ++e) {
        const double P = x[idx2[e + n2]] * x[idx2[e]];
        s = (P * P + P * P) + s;
    }
    for (std::size_t e = 0; e < n3; ++e) {
        const double P = x[idx3[e + n3]] * x[idx3[e]] * x[idx3[e + 2 * n3]];
        s = P * P * 3.0 + s;
    }
    return s;
}

}  // namespace

bool powerCpuHasAvx2() { return cpuRunsAvx2Kernels(); }

void runPowerIteration(const double* X, std::int32_t M, std::int32_t N,
                       const std::int32_t* idx1, const double* val1, std::int32_t count1,
                       const std::int32_t* idx2, const double* val2, std::int32_t count2,
                       const std::int32_t* idx3, const double* val3, std::int32_t count3,
                       std::int32_t weighted, std::int32_t mode, double* Xout, double* score,
                       const InterruptHook& interrupt) {
    runPowerIterationOnPath(X, M, N, idx1, val1, count1, idx2, val2, count2, idx3, val3, count3, weighted, mode,
                            Xout, score, cpuRunsAvx2Kernels(), interrupt);
}

void runPowerIterationUntil(const double* X, std::int32_t M, std::int32_t N,
                            const std::int32_t* idx3, const double* val3, std::int32_t count3,
                            std::int32_t weighted, std::int32_t mode, double* Xout, const PowerStop& stop,
                            const InterruptHook& interrupt) {
    double unused = 0.0;
    runPowerIterationOnPath(X, M, N, nullptr, nullptr, 0, nullptr, nullptr, 0, idx3, val3, count3, weighted, mode,
                            Xout, &unused, cpuRunsAvx2Kernels(), interrupt, &stop);
}

void runPowerIterationOnPath(const double* X, std::int32_t M, std::int32_t N,
                             const std::int32_t* idx1, const double* val1, std::int32_t count1,
                             const std::int32_t* idx2, const double* val2, std::int32_t count2,
                             const std::int32_t* idx3, const double* val3, std::int32_t count3,
                             std::int32_t weighted, std::int32_t mode, double* Xout, double* score, bool avx2,
                             const InterruptHook& interrupt, const PowerStop* stop) {
    const std::size_t rows = M > 0 ? static_cast<std::size_t>(M) : 0;
    const std::size_t cols = N > 0 ? static_cast<std::size_t>(N) : 0;
    const std::size_t L = rows * cols;
    const auto n1 = static_cast<std::size_t>(count1 > 0 ? count1 : 0);
    const auto n2 = static_cast<std::size_t>(count2 > 0 ? count2 : 0);
    const auto n3 = static_cast<std::size_t>(count3 > 0 ? count3 : 0);
    const bool weigh = weighted == 1;
    // No candidates: the iterate is empty and no entry can name a candidate,
    // so every iteration would do nothing; the score of no terms is 0.
    if (L == 0) {
        *score = 0.0;
        return;
    }

    // The working arrays: the accumulator; three rows for the stripe norms;
    // and, while the terms are added, the iterate and the accumulator
    // interleaved (xy[2k] = x[k], xy[2k + 1] = y[k]), so that a term's read
    // of x[p] and its update of y[p] touch one cache line instead of two.
    // The iterate lives in Xout.
    std::vector<double> work(3 * L + 3 * cols);
    double* y = work.data();
    double* norms = y + L;
    double* xy = norms + 3 * cols;
    double* x = Xout;
    for (std::size_t k = 0; k < L; ++k) x[k] = X[k];

    // The passes over the iterate in a round besides the entries: copies in
    // and out of xy, and the normalisation's walks (eleven for mode 2).
    const std::size_t passes = 3 + (mode == kBlockStripeSweeps ? 11 : 2);
    InterruptPoll poll(interrupt);
    for (int t = 0; t < kIterations; ++t) {
        if (t == kIterations - 1 && !stop) {
            *score = scoreOf(x, idx1, n1, idx2, n2, idx3, n3);
            poll.add(n1 + n2 + n3);
        }
        if (weigh)
            accumulate<true>(xy, X, x, y, L, idx1, val1, n1, idx2, val2, n2, idx3, val3, n3, poll);
        else
            accumulate<false>(xy, X, x, y, L, idx1, val1, n1, idx2, val2, n2, idx3, val3, n3, poll);
        normalise(y, x, rows, cols, mode, norms, avx2);
        poll.add(passes * L);
        if (stop && stop->settled(x, stop->context)) return;
    }
}

}  // namespace graphmatch
