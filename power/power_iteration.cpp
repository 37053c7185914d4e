#include "power_iteration.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr int kIterations = 100;
constexpr int kSweeps = 10;

// The storage read as an N x M column-major matrix: block g is its column g
// (N consecutive elements), stripe j its row j (every N-th element from j).
struct Groups {
    std::size_t M, N;
};

// Rescales the group of `count` elements starting at `first`, `stride` apart:
// x = src / ||src|| when the norm is positive; otherwise (zero or NaN) x keeps
// its values. src may be x itself.
void normaliseGroup(const double* src, double* x, std::size_t first, std::size_t count,
                    std::size_t stride) {
    double sum = 0.0;
    for (std::size_t i = 0, k = first; i < count; ++i, k += stride) sum += src[k] * src[k];
    const double norm = std::sqrt(sum);
    if (!(norm > 0.0)) return;
    for (std::size_t i = 0, k = first; i < count; ++i, k += stride) x[k] = src[k] / norm;
}

void blockPass(const double* src, double* x, const Groups& g) {
    for (std::size_t b = 0; b < g.M; ++b) normaliseGroup(src, x, b * g.N, g.N, 1);
}

void stripePass(const double* src, double* x, const Groups& g) {
    for (std::size_t j = 0; j < g.N; ++j) normaliseGroup(src, x, j, g.M, g.N);
}

void globalPass(const double* y, double* x, std::size_t L) {
    double sum = 0.0;
    for (std::size_t k = 0; k < L; ++k) sum += y[k] * y[k];
    const double norm = std::sqrt(sum);
    for (std::size_t k = 0; k < L; ++k) x[k] = y[k] / norm;
}

void normalise(const double* y, double* x, const Groups& g, std::int32_t mode) {
    if (mode == kGlobalNormalisation) {
        globalPass(y, x, g.M * g.N);
    } else if (mode == kBlockStripeSweeps) {
        // The first pass reads the accumulator; every later one rescales x in place.
        blockPass(y, x, g);
        stripePass(x, x, g);
        for (int sweep = 1; sweep < kSweeps; ++sweep) {
            blockPass(x, x, g);
            stripePass(x, x, g);
        }
    } else {
        blockPass(y, x, g);
    }
}

}  // namespace

void runPowerIteration(const double* X, std::int32_t M, std::int32_t N,
                       const std::int32_t* idx1, const double* val1, std::int32_t count1,
                       const std::int32_t* idx2, const double* val2, std::int32_t count2,
                       const std::int32_t* idx3, const double* val3, std::int32_t count3,
                       std::int32_t weighted, std::int32_t mode, double* Xout, double* score) {
    const Groups groups{M > 0 ? static_cast<std::size_t>(M) : 0, N > 0 ? static_cast<std::size_t>(N) : 0};
    const std::size_t L = groups.M * groups.N;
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

    std::vector<double> accumulator(L);  // the one allocation; the iterate lives in Xout
    double* y = accumulator.data();
    double* x = Xout;
    for (std::size_t k = 0; k < L; ++k) x[k] = X[k];

    for (int t = 0; t < kIterations; ++t) {
        const bool last = t == kIterations - 1;
        double s = 0.0;
        for (std::size_t k = 0; k < L; ++k) y[k] = X[k];

        // Every term reads x as it entered this round; only y changes here.
        for (std::size_t e = 0; e < n1; ++e) {
            const std::int32_t p = idx1[e];
            const double v = val1[e];
            const double w = weigh ? x[p] : 1.0;
            y[p] = w * v + y[p];
            if (last) s = x[p] * x[p] + s;
        }
        for (std::size_t e = 0; e < n2; ++e) {
            const std::int32_t p = idx2[e], q = idx2[e + n2];
            const double v = val2[e];
            const double w = weigh ? x[q] * x[p] : 1.0;
            y[p] = x[q] * v * w + y[p];
            y[q] = x[p] * v * w + y[q];
            if (last) {
                const double P = x[q] * x[p];
                s = (P * P + P * P) + s;
            }
        }
        for (std::size_t e = 0; e < n3; ++e) {
            const std::int32_t p = idx3[e], q = idx3[e + n3], r = idx3[e + 2 * n3];
            const double v = val3[e];
            const double w = weigh ? x[q] * x[p] * x[r] : 1.0;
            y[p] = x[q] * x[r] * v * w + y[p];
            y[q] = x[p] * x[r] * v * w + y[q];
            y[r] = x[q] * x[p] * v * w + y[r];
            if (last) {
                const double P = x[q] * x[p] * x[r];
                s = P * P * 3.0 + s;
            }
        }
        if (last) *score = s;

        normalise(y, x, groups, mode);
    }
}
