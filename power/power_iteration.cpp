#include "power_iteration.h"

#include "power_paths.h"

#include <cmath>
#include <cstddef>
#include <vector>

// The AVX2 paths: GCC or clang on x86, not on Windows, where GCC does not
// align the stack for spilled 32-byte registers (GCC bug 54412).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(_WIN32)
#define GM_X86 1
#else
#define GM_X86 0
#endif
#if defined(__GNUC__)
#define GM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define GM_ALWAYS_INLINE inline
#endif

namespace {

constexpr int kIterations = 100;
constexpr int kSweeps = 10;

// The passes write the iterate into x, M*N contiguous doubles (the output
// array), and read their source at src[stride * k]: the accumulator or x
// itself.
//
// Block pass: each block's sum of squares in increasing index, a chain per
// block; eight blocks run side by side. A block with a norm that is not
// positive (zero or NaN) keeps its iterate.
template <std::size_t stride>
GM_ALWAYS_INLINE void blockPass(const double* src, double* x, std::size_t M, std::size_t N) {
    constexpr std::size_t kBlocks = 8;
    for (std::size_t g0 = 0; g0 < M; g0 += kBlocks) {
        const std::size_t count = M - g0 < kBlocks ? M - g0 : kBlocks;
        double sums[kBlocks] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const double* first = src + stride * g0 * N;
        if (count == kBlocks) {
            for (std::size_t i = 0; i < N; ++i)
                for (std::size_t b = 0; b < kBlocks; ++b) {
                    const double v = first[stride * (b * N + i)];
                    sums[b] += v * v;
                }
        } else {
            for (std::size_t i = 0; i < N; ++i)
                for (std::size_t b = 0; b < count; ++b) {
                    const double v = first[stride * (b * N + i)];
                    sums[b] += v * v;
                }
        }
        for (std::size_t b = 0; b < count; ++b) {
            const double norm = std::sqrt(sums[b]);
            if (!(norm > 0.0)) continue;
            const double* in = first + stride * b * N;
            double* out = x + (g0 + b) * N;
            for (std::size_t i = 0; i < N; ++i) out[i] = in[stride * i] / norm;
        }
    }
}

// Stripe pass, in place on x: every stripe's sum runs over the blocks in
// increasing order, so all N sums are accumulated together, block after
// block, contiguously; then each element is divided by its stripe's norm
// where that is positive. norms holds N doubles.
GM_ALWAYS_INLINE void stripePass(double* x, std::size_t M, std::size_t N, double* norms) {
    for (std::size_t j = 0; j < N; ++j) norms[j] = 0.0;
    for (std::size_t g = 0; g < M; ++g) {
        const double* block = x + g * N;
        for (std::size_t j = 0; j < N; ++j) norms[j] += block[j] * block[j];
    }
    for (std::size_t j = 0; j < N; ++j) norms[j] = std::sqrt(norms[j]);
    for (std::size_t g = 0; g < M; ++g) {
        double* block = x + g * N;
        for (std::size_t j = 0; j < N; ++j) {
            const double quotient = block[j] / norms[j];
            block[j] = norms[j] > 0.0 ? quotient : block[j];
        }
    }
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
        for (int sweep = 0; sweep < kSweeps; ++sweep) {
            if (sweep == 0)
                blockPass<1>(y, x, M, N);
            else
                blockPass<1>(x, x, M, N);
            stripePass(x, M, N, norms);
        }
    } else {
        blockPass<1>(y, x, M, N);
    }
}

void normalisePortable(const double* y, double* x, std::size_t M, std::size_t N, std::int32_t mode, double* norms) {
    normaliseWith(y, x, M, N, mode, norms);
}

#if GM_X86
// The same source with AVX2 instructions (no FMA): the same IEEE operations
// on the same operands, so the same bits.
__attribute__((target("avx2"))) void normaliseAvx2(const double* y, double* x, std::size_t M, std::size_t N,
                                                   std::int32_t mode, double* norms) {
    normaliseWith(y, x, M, N, mode, norms);
}
#endif

void normalise(const double* y, double* x, std::size_t M, std::size_t N, std::int32_t mode, double* norms,
               bool avx2) {
#if GM_X86
    if (avx2) {
        normaliseAvx2(y, x, M, N, mode, norms);
        return;
    }
#else
    (void)avx2;
#endif
    normalisePortable(y, x, M, N, mode, norms);
}

}  // namespace

bool powerCpuHasAvx2() {
#if GM_X86
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

void runPowerIteration(const double* X, std::int32_t M, std::int32_t N,
                       const std::int32_t* idx1, const double* val1, std::int32_t count1,
                       const std::int32_t* idx2, const double* val2, std::int32_t count2,
                       const std::int32_t* idx3, const double* val3, std::int32_t count3,
                       std::int32_t weighted, std::int32_t mode, double* Xout, double* score) {
    runPowerIterationOnPath(X, M, N, idx1, val1, count1, idx2, val2, count2, idx3, val3, count3, weighted, mode,
                            Xout, score, powerCpuHasAvx2());
}

void runPowerIterationOnPath(const double* X, std::int32_t M, std::int32_t N,
                             const std::int32_t* idx1, const double* val1, std::int32_t count1,
                             const std::int32_t* idx2, const double* val2, std::int32_t count2,
                             const std::int32_t* idx3, const double* val3, std::int32_t count3,
                             std::int32_t weighted, std::int32_t mode, double* Xout, double* score, bool avx2) {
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

    // The one working array: the accumulator, and the stripe norms. The
    // iterate lives in Xout.
    std::vector<double> work(L + cols);
    double* y = work.data();
    double* norms = work.data() + L;
    double* x = Xout;
    for (std::size_t k = 0; k < L; ++k) x[k] = X[k];

    for (int t = 0; t < kIterations; ++t) {
        const bool last = t == kIterations - 1;
        double s = 0.0;
        for (std::size_t k = 0; k < L; ++k) y[k] = X[k];

        // Every term reads x as it entered this round; only y changes here.
        for (std::size_t e = 0; e < n1; ++e) {
            const std::size_t q0 = static_cast<std::size_t>(idx1[e]);
            const double v = val1[e];
            const double xp = x[q0];
            const double w = weigh ? xp : 1.0;
            y[q0] = w * v + y[q0];
            if (last) s = xp * xp + s;
        }
        for (std::size_t e = 0; e < n2; ++e) {
            const std::size_t pi = static_cast<std::size_t>(idx2[e]), qi = static_cast<std::size_t>(idx2[e + n2]);
            const double v = val2[e];
            const double xp = x[pi], xq = x[qi];
            const double w = weigh ? xq * xp : 1.0;
            y[pi] = xq * v * w + y[pi];
            y[qi] = xp * v * w + y[qi];
            if (last) {
                const double P = xq * xp;
                s = (P * P + P * P) + s;
            }
        }
        for (std::size_t e = 0; e < n3; ++e) {
            const std::size_t pi = static_cast<std::size_t>(idx3[e]), qi = static_cast<std::size_t>(idx3[e + n3]),
                              ri = static_cast<std::size_t>(idx3[e + 2 * n3]);
            const double v = val3[e];
            const double xp = x[pi], xq = x[qi], xr = x[ri];
            const double w = weigh ? xq * xp * xr : 1.0;
            y[pi] = xq * xr * v * w + y[pi];
            y[qi] = xp * xr * v * w + y[qi];
            y[ri] = xq * xp * v * w + y[ri];
            if (last) {
                const double P = xq * xp * xr;
                s = P * P * 3.0 + s;
            }
        }
        if (last) *score = s;

        normalise(y, x, rows, cols, mode, norms, avx2);
    }
}
