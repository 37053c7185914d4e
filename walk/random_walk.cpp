#include "random_walk.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr double kInflationFactor = 30.0;


// The entries of a third-order list: entry e names a[e], b[e], c[e].
struct Triples {
    const std::int32_t* a;
    const std::int32_t* b;
    const std::int32_t* c;
    std::size_t count;
};

double sumOfSquaredDifferences(const double* p, const double* q, std::size_t count) {
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double d = p[k] - q[k];
        sum += d * d;
    }
    return sum;
}

// Row-then-column balancing of Z (M x N), repeated until a pass changes Z
// by no more than the inner tolerance (a NaN change also ends it).
//
// A pass divides every row by its sum, then every column by its sum, and
// measures the change as the sum, in index order, of the squared
// differences to Z as the pass found it. The pass reads one buffer and writes
// the other, so the old values are at hand without a copy; the buffers then
// swap roles. Each row sum runs over j in increasing order; the M row sums
// are independent, so they are accumulated side by side, column after
// column, which keeps each one's order of addition. Divisions are in loops
// of their own so that they can run several at a time.
void balance(double* Z, double* spare, double* rowSums, std::size_t M, std::size_t N) {
    double* current = Z;
    double* next = spare;
    double change = 1.0 + kInnerTolerance;
    while (change > kInnerTolerance) {
        for (std::size_t i = 0; i < M; ++i) rowSums[i] = 0.0;
        for (std::size_t j = 0; j < N; ++j) {
            const double* column = current + j * M;
            for (std::size_t i = 0; i < M; ++i) rowSums[i] += column[i];
        }
        change = 0.0;
        for (std::size_t j = 0; j < N; ++j) {
            const double* before = current + j * M;
            double* after = next + j * M;
            for (std::size_t i = 0; i < M; ++i) after[i] = before[i] / rowSums[i];
            double s = 0.0;
            for (std::size_t i = 0; i < M; ++i) s += after[i];
            for (std::size_t i = 0; i < M; ++i) after[i] = after[i] / s;
            for (std::size_t i = 0; i < M; ++i) {
                const double d = after[i] - before[i];
                change += d * d;
            }
        }
        std::swap(current, next);
    }
    if (current != Z) std::copy(current, current + M * N, Z);
}

// W = the walk from x: each entry passes weight to each of its candidates in
// proportion to the product of the other two, scaled by its affinity.
void walkStep(const Triples& t, const double* w, const double* x, double* W, std::size_t K) {
    for (std::size_t k = 0; k < K; ++k) W[k] = 0.0;
    for (std::size_t e = 0; e < t.count; ++e) {
        const std::int32_t a = t.a[e], b = t.b[e], c = t.c[e];
        W[a] += x[b] * x[c] * w[e];
        W[b] += x[a] * x[c] * w[e];
        W[c] += x[a] * x[b] * w[e];
    }
}

}  // namespace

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
                     std::int32_t maxIter, double alpha, double* out) {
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
    std::vector<double> rowSums(rows);
    std::vector<double> w(count);

    // Candidate degrees, and the affinities divided by the largest of them.
    for (std::size_t e = 0; e < count; ++e) {
        W[triples.a[e]] += values3[e];
        W[triples.b[e]] += values3[e];
        W[triples.c[e]] += values3[e];
    }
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
        walkStep(triples, w.data(), x.data(), W.data(), size);
        normalizeSum(W.data(), K);
        inflateExp(W.data(), Z.data(), K, kInflationFactor);
        balance(Z.data(), P.data(), rowSums.data(), rows, cols);
        normalizeSum(Z.data(), K);
        for (std::size_t k = 0; k < size; ++k) out[k] = (1.0 - alpha) * Z[k] + alpha * W[k];
        normalizeSum(out, K);
        change = sumOfSquaredDifferences(out, x.data(), size);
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
