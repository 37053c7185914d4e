#include "third_order_score.h"

#include "index_check.h"

#include "cpu_features.h"

#include <algorithm>
#include <cstddef>

#if defined(__GNUC__)
#define GM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define GM_ALWAYS_INLINE inline
#endif

namespace graphmatch {

namespace {

// sum plus the terms of entries 0 .. count-1 of the three index runs and the
// values, added one after another in entry order.
template <FactorOrder order>
GM_ALWAYS_INLINE double addTerms(double sum, const std::int32_t* first, const std::int32_t* second,
                                 const std::int32_t* third, const double* v, std::size_t count, const double* x) {
    for (std::size_t e = 0; e < count; ++e) {
        const double xi = x[first[e]], xj = x[second[e]], xk = x[third[e]];
        if constexpr (order == FactorOrder::AssignmentFirst)
            sum = sum + xi * v[e] * xj * xk;
        else
            sum = sum + xj * xk * xi * v[e];
    }
    return sum;
}

template <FactorOrder order>
double sumOfTerms(const std::int32_t* indices, const double* v, std::size_t count, const double* x) {
    return addTerms<order>(0.0, indices, indices + count, indices + 2 * count, v, count, x);
}

// How a run of indices is tested against the last element, last < 2^31 - 1,
// in integer operations that the compiler vectorises, each index taken as
// unsigned (a negative one is then above last too).
enum class IndexTest {
    // The top bit of u | (last - u), set exactly when u > last (a large u
    // wraps last - u past 2^31): three operations with SSE2.
    Wrap,
    // The largest index against last: one operation with AVX2 (vpmaxud).
    Largest,
};

// Whether an index of entries 0 .. count-1 of the three runs lies outside
// 0 .. last.
template <IndexTest test>
GM_ALWAYS_INLINE bool anyOutside(const std::int32_t* first, const std::int32_t* second, const std::int32_t* third,
                                 std::size_t count, std::uint32_t last) {
    std::uint32_t folded = 0;
    for (std::size_t e = 0; e < count; ++e) {
        const auto i = static_cast<std::uint32_t>(first[e]), j = static_cast<std::uint32_t>(second[e]),
                   k = static_cast<std::uint32_t>(third[e]);
        if constexpr (test == IndexTest::Largest)
            folded = std::max(folded, std::max(i, std::max(j, k)));
        else
            folded |= i | (last - i) | j | (last - j) | k | (last - k);
    }
    if constexpr (test == IndexTest::Largest)
        return folded > last;
    else
        return (folded >> 31) != 0;
}

// The check runs one chunk of entries ahead of the sum: a chunk's indices are
// tested before any of them is used, and those loads run beside the chain of
// additions rather than before it. A separate pass over a block of indices
// (or one a block ahead) leaves the sum waiting for it: 1.5 to 1.8 times the
// unchecked sum on 10^7 entries, where the sum itself is bound by memory; a
// test and a clamp in every term cost 1.6 to 1.9 times.
constexpr std::size_t kChunk = 32;

template <IndexTest test>
GM_ALWAYS_INLINE bool checkedScoreWith(const std::int32_t* indices, const double* values, std::size_t n,
                                       const double* x, std::uint32_t last, double* score) {
    const std::int32_t* first = indices;
    const std::int32_t* second = indices + n;
    const std::int32_t* third = indices + 2 * n;
    // Entries 0 .. checked-1 are known to be in range.
    std::size_t checked = std::min(kChunk, n);
    if (anyOutside<test>(first, second, third, checked, last)) return false;
    double sum = 0.0;
    std::size_t start = 0;
    for (; checked + kChunk <= n; start += kChunk, checked += kChunk) {
        if (anyOutside<test>(first + checked, second + checked, third + checked, kChunk, last)) return false;
        sum = addTerms<kTargetFactorOrder>(sum, first + start, second + start, third + start, values + start,
                                           kChunk, x);
    }
    if (anyOutside<test>(first + checked, second + checked, third + checked, n - checked, last)) return false;
    sum = addTerms<kTargetFactorOrder>(sum, first + start, second + start, third + start, values + start,
                                       n - start, x);
    *score = sum;
    return true;
}

bool checkedScorePortable(const std::int32_t* indices, const double* values, std::size_t n, const double* x,
                          std::uint32_t last, double* score) {
    return checkedScoreWith<IndexTest::Wrap>(indices, values, n, x, last, score);
}

#if GRAPHMATCH_AVX2_KERNELS
// The same source with AVX2 instructions: the index tests are wider, the
// terms the same scalar IEEE products and sums (no FMA), so the same bits.
__attribute__((target("avx2"))) bool checkedScoreAvx2(const std::int32_t* indices, const double* values,
                                                      std::size_t n, const double* x, std::uint32_t last,
                                                      double* score) {
    return checkedScoreWith<IndexTest::Largest>(indices, values, n, x, last, score);
}
#endif

}  // namespace

void thirdOrderScoreInOrder(const std::int32_t* indices, const double* values, std::int32_t count,
                            const double* assignment, double* score, FactorOrder order) {
    if (count < 1) {
        *score = 0.0;
        return;
    }
    const auto n = static_cast<std::size_t>(count);
    *score = order == FactorOrder::AssignmentFirst
                 ? sumOfTerms<FactorOrder::AssignmentFirst>(indices, values, n, assignment)
                 : sumOfTerms<FactorOrder::PairFirst>(indices, values, n, assignment);
}

void thirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                     const double* assignment, double* score) {
    thirdOrderScoreInOrder(indices, values, count, assignment, score, kTargetFactorOrder);
}

bool checkedThirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                            const double* assignment, std::int32_t elements, double* score) {
    return checkedThirdOrderScoreOnPath(indices, values, count, assignment, elements, score, cpuRunsAvx2Kernels());
}

bool checkedThirdOrderScoreOnPath(const std::int32_t* indices, const double* values, std::int32_t count,
                                  const double* assignment, std::int32_t elements, double* score, bool avx2) {
    if (count < 1) {
        *score = 0.0;
        return true;
    }
    if (elements < 1) return false;
    const auto n = static_cast<std::size_t>(count);
    const auto last = static_cast<std::uint32_t>(elements) - 1;
#if GRAPHMATCH_AVX2_KERNELS
    if (avx2) return checkedScoreAvx2(indices, values, n, assignment, last, score);
#else
    (void)avx2;
#endif
    return checkedScorePortable(indices, values, n, assignment, last, score);
}

}  // namespace graphmatch
