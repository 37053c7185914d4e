/*
 * Reference versions of four numerical routines: a random-walk matcher with row and column
 * balancing, a power iteration, a third-order score and a description of point triples by signed
 * sines. Each public function is independent and keeps no state between calls; results go to
 * arrays that the caller owns and sizes. Entry lists are stored by column, so entry e of a triple
 * list has its candidates at e, e + count and e + 2 * count, zero-based and used without a range
 * check. Results are compared bit for bit, so the order of additions and multiplications is part
 * of the behaviour.
 */
#include "literal_cores.h"

#include <cmath>
#include <vector>

namespace {

// Scales the values to sum 1, adding strictly from left to right: {1, 3} becomes {0.25, 0.75}. An
// all-zero array turns into NaN, because the sum is not tested.
void literalNormalizeSum(double* values, std::int32_t count) {
    if (count <= 0) return;
    double s = 0.0;
    for (std::int32_t k = 0; k < count; ++k) s = s + values[k];
    for (std::int32_t k = 0; k < count; ++k) values[k] = values[k] / s;
}

// Needs at least one value, since values[0] is read before the loop.
double literalMaxValue(const double* values, std::int32_t count) {
    double m = values[0];
    for (std::int32_t k = 1; k < count; ++k)
        if (values[k] > m) m = values[k];
    return m;
}

struct Unit {
    double x, y;
};

Unit literalUnit(const double* P, std::int32_t from, std::int32_t to) {
    const double dx = P[2 * to] - P[2 * from];
    const double dy = P[2 * to + 1] - P[2 * from + 1];
    const double q = dx * dx + dy * dy;
    // Outside the normal range the sum of squares overflowed or underflowed.
    const double L = q < 0x1p-1022 || q > 0x1.fffffffffffffp1023 ? std::hypot(dx, dy) : std::sqrt(q);
    // Coincident points give a zero vector, which makes the sines built from it zero instead of
    // NaN.
    if (L == 0.0 || std::isnan(L)) return {0.0, 0.0};
    return {dx / L, dy / L};
}

// Writes the sines of the angles at b, c and a, negative for counterclockwise triples. For (0,0),
// (1,0), (0,1) the result is about -0.707, -0.707, -1. Repeated indices give -10, which no sine
// can reach.
void literalTriple(const double* P, std::int32_t a, std::int32_t b, std::int32_t c, double* out) {
    if (a == b || a == c || b == c) {
        out[0] = out[1] = out[2] = -10.0;
        return;
    }
    const Unit u0 = literalUnit(P, a, b), u1 = literalUnit(P, b, c), u2 = literalUnit(P, c, a);
    out[0] = u1.x * u0.y - u1.y * u0.x;
    out[1] = u2.x * u1.y - u2.y * u1.x;
    out[2] = u0.x * u2.y - u0.y * u2.x;
}

// Scales one group to unit length, {3, 4} to {0.6, 0.8}. The sum is finished before the first
// write, so src and x may be the same array. If the length is zero or NaN, x keeps what it held.
void literalGroup(const double* src, double* x, std::int32_t first, std::int32_t count, std::int32_t stride) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < count; ++i) sum = sum + src[first + i * stride] * src[first + i * stride];
    const double s = std::sqrt(sum);
    if (!(s > 0.0)) return;
    for (std::int32_t i = 0; i < count; ++i) x[first + i * stride] = src[first + i * stride] / s;
}

}  // namespace

void literalRandomWalkMatch(const double* X, std::int32_t M, std::int32_t N,
                            const std::int32_t* I, const double* v, std::int32_t count3,
                            std::int32_t maxIter, double alpha, double* out, WalkWork* work) {
    const std::int32_t K = M * N;
    if (K == 0) return;
    const double epsIn = std::pow(0.1, 12), epsOut = std::pow(0.1, 6);
    // W serves first for the per-candidate totals, then for the walk step of each iteration.
    std::vector<double> W(K), Z(K), P(K), x(K), w(count3 > 0 ? count3 : 0);
    for (std::int32_t k = 0; k < K; ++k) W[k] = 0.0;
    for (std::int32_t e = 0; e < count3; ++e) {
        W[I[e]] += v[e];
        W[I[e + count3]] += v[e];
        W[I[e + 2 * count3]] += v[e];
    }
    // The largest total of entry values on one candidate scales all entries: with a total of 8, a
    // value of 2 becomes 0.25.
    const double dMax = literalMaxValue(W.data(), K);
    for (std::int32_t e = 0; e < count3; ++e) w[e] = v[e] / dMax;
    for (std::int32_t k = 0; k < K; ++k) x[k] = X[k];
    literalNormalizeSum(x.data(), K);
    // Returns with out and work untouched.
    if (maxIter <= 0) return;
    double delta = 1.0 + epsIn;
    std::int32_t t = 0;
    while (delta > epsOut) {
        t = t + 1;
        for (std::int32_t k = 0; k < K; ++k) W[k] = 0.0;
        for (std::int32_t e = 0; e < count3; ++e) {
            // Reads come from x and writes go to W, so each entry sees the previous iteration's
            // assignment whatever the entry order.
            const std::int32_t a = I[e], b = I[e + count3], c = I[e + 2 * count3];
            W[a] += x[b] * x[c] * w[e];
            W[b] += x[a] * x[c] * w[e];
            W[c] += x[a] * x[b] * w[e];
        }
        literalNormalizeSum(W.data(), K);
        // Makes the largest exponent about 30: if the maximum of W is 0.5, f is 60 and an entry of
        // 0.25 becomes exp(15).
        const double f = 30.0 / literalMaxValue(W.data(), K);
        for (std::int32_t k = 0; k < K; ++k) Z[k] = std::exp(f * W[k]);
        double d = 1.0 + epsIn;
        // A NaN in d fails this comparison and ends the balancing; the outer loop ends the same
        // way on delta.
        while (d > epsIn) {
            if (work) ++work->balancingPasses;
            // P holds the state after the previous column step, so d compares like with like, and
            // the loop can settle even when M and N differ and rows and columns cannot both sum to
            // 1.
            for (std::int32_t k = 0; k < K; ++k) P[k] = Z[k];
            for (std::int32_t i = 0; i < M; ++i) {
                double s = 0.0;
                for (std::int32_t j = 0; j < N; ++j) s = s + Z[i + j * M];
                for (std::int32_t j = 0; j < N; ++j) Z[i + j * M] = Z[i + j * M] / s;
            }
            for (std::int32_t j = 0; j < N; ++j) {
                double s = 0.0;
                for (std::int32_t i = 0; i < M; ++i) s = s + Z[i + j * M];
                for (std::int32_t i = 0; i < M; ++i) Z[i + j * M] = Z[i + j * M] / s;
            }
            d = 0.0;
            for (std::int32_t k = 0; k < K; ++k) d = d + (Z[k] - P[k]) * (Z[k] - P[k]);
        }
        literalNormalizeSum(Z.data(), K);
        // Blends the balanced matrix with the raw walk step; alpha = 0.2 takes 0.8 of Z and 0.2 of
        // W.
        for (std::int32_t k = 0; k < K; ++k) out[k] = (1.0 - alpha) * Z[k] + alpha * W[k];
        literalNormalizeSum(out, K);
        delta = 0.0;
        for (std::int32_t k = 0; k < K; ++k) delta = delta + (out[k] - x[k]) * (out[k] - x[k]);
        for (std::int32_t k = 0; k < K; ++k) x[k] = out[k];
        if (t >= maxIter) break;
    }
    if (work) work->iterations = t;
}

// Runs exactly 100 iterations without a convergence test. X is read again at the start of each
// one, so x must not share its memory.
void literalPowerIteration(const double* X, std::int32_t M, std::int32_t N,
                           const std::int32_t* idx1, const double* val1, std::int32_t count1,
                           const std::int32_t* idx2, const double* val2, std::int32_t count2,
                           const std::int32_t* idx3, const double* val3, std::int32_t count3,
                           std::int32_t weighted, std::int32_t mode, double* x, double* score) {
    const std::int32_t L = M * N;
    std::vector<double> y(L);
    for (std::int32_t k = 0; k < L; ++k) x[k] = X[k];
    for (std::int32_t t = 0; t < 100; ++t) {
        *score = 0.0;
        for (std::int32_t k = 0; k < L; ++k) y[k] = X[k];
        for (std::int32_t e = 0; e < count1; ++e) {
            const std::int32_t p = idx1[e];
            const double v = val1[e];
            const double w = weighted == 1 ? x[p] : 1.0;
            y[p] = w * v + y[p];
            // The score is gathered in the last iteration only, from x as it stood before the
            // final normalisation, and does not use the entry values. A single adds its square
            // once, a pair twice, a triple three times: x = 0.5 at both ends of a pair adds 0.125.
            if (t == 99) *score = x[p] * x[p] + *score;
        }
        for (std::int32_t e = 0; e < count2; ++e) {
            const std::int32_t p = idx2[e], q = idx2[e + count2];
            const double v = val2[e];
            const double w = weighted == 1 ? x[q] * x[p] : 1.0;
            y[p] = x[q] * v * w + y[p];
            y[q] = x[p] * v * w + y[q];
            if (t == 99) {
                const double P = x[q] * x[p];
                *score = (P * P + P * P) + *score;
            }
        }
        for (std::int32_t e = 0; e < count3; ++e) {
            const std::int32_t p = idx3[e], q = idx3[e + count3], r = idx3[e + 2 * count3];
            const double v = val3[e];
            const double w = weighted == 1 ? x[q] * x[p] * x[r] : 1.0;
            y[p] = x[q] * x[r] * v * w + y[p];
            y[q] = x[p] * x[r] * v * w + y[q];
            y[r] = x[q] * x[p] * v * w + y[r];
            if (t == 99) {
                const double P = x[q] * x[p] * x[r];
                *score = P * P * 3.0 + *score;
            }
        }
        if (mode == 0) {
            double sum = 0.0;
            for (std::int32_t k = 0; k < L; ++k) sum = sum + y[k] * y[k];
            const double s = std::sqrt(sum);
            for (std::int32_t k = 0; k < L; ++k) x[k] = y[k] / s;
        } else if (mode == 2) {
            // The first sweep reads y and writes x; later steps rescale x in place. Blocks of N
            // neighbours come first, then stripes with step N, so the stripes have unit length at
            // the end.
            for (std::int32_t sweep = 0; sweep < 10; ++sweep) {
                for (std::int32_t g = 0; g < M; ++g) literalGroup(sweep == 0 ? y.data() : x, x, g * N, N, 1);
                for (std::int32_t j = 0; j < N; ++j) literalGroup(x, x, j, M, N);
            }
        } else {
            for (std::int32_t g = 0; g < M; ++g) literalGroup(y.data(), x, g * N, N, 1);
        }
    }
}

void literalThirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                            const double* x, double* score) {
    double sum = 0.0;
    if (count < 1) {
        *score = 0.0;
        return;
    }
    for (std::int32_t e = 0; e < count; ++e) {
        const std::int32_t i = indices[e], j = indices[e + count], k = indices[e + 2 * count];
        // The factor order depends on the pointer width. The product is mathematically the same,
        // but its rounding can differ.
        const double term = sizeof(void*) == 8 ? x[i] * values[e] * x[j] * x[k] : x[j] * x[k] * x[i] * values[e];
        sum = sum + term;
    }
    *score = sum;
}

void literalDescribeTriples(const double* points1, const double* points2, std::int32_t nPoints2,
                            const std::int32_t* triangles, std::int32_t nT, double* out1, double* out2) {
    for (std::int32_t t = 0; t < nT; ++t)
        literalTriple(points1, triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2], out1 + 3 * t);
    // l runs fastest: with 3 points, triple (1, 2, 0) is number 15 and starts at out2[45]. The
    // 64-bit cast keeps the offset from overflowing, as 1000 points already need 3000000000
    // doubles.
    for (std::int32_t j = 0; j < nPoints2; ++j)
        for (std::int32_t k = 0; k < nPoints2; ++k)
            for (std::int32_t l = 0; l < nPoints2; ++l)
                literalTriple(points2, j, k, l, out2 + 3 * ((static_cast<std::int64_t>(j) * nPoints2 + k) * nPoints2 + l));
}
