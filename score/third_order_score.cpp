#include "third_order_score.h"

#include "index_check.h"

#include <cstddef>

namespace {

// Adds the terms of entries begin .. end-1 to sum, one after another.
template <FactorOrder order>
double addTerms(double sum, const std::int32_t* indices, const double* v, std::size_t count, const double* x,
                std::size_t begin, std::size_t end) {
    const std::int32_t* first = indices;
    const std::int32_t* second = indices + count;
    const std::int32_t* third = indices + 2 * count;
    for (std::size_t e = begin; e < end; ++e) {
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
    return addTerms<order>(0.0, indices, v, count, x, 0, count);
}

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

bool allIndicesBelow(const std::int32_t* values, std::size_t count, std::int32_t limit) {
    if (limit <= 0) return count == 0;
    // Seen as unsigned, a negative index is at least 2^31 > limit - 1, so one
    // comparison covers both ends; the flags of a block are OR-ed together and
    // the block's verdict taken once, so the loop has no branch per index.
    const auto bound = static_cast<std::uint32_t>(limit);
    constexpr std::size_t kBlock = 4096;
    for (std::size_t start = 0; start < count; start += kBlock) {
        const std::size_t end = count - start < kBlock ? count : start + kBlock;
        std::uint32_t outside = 0;
        for (std::size_t k = start; k < end; ++k) outside |= static_cast<std::uint32_t>(values[k]) >= bound;
        if (outside) return false;
    }
    return true;
}

bool checkedThirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                            const double* assignment, std::int32_t elements, double* score) {
    if (count < 1) {
        *score = 0.0;
        return true;
    }
    if (elements < 1) return false;
    // One pass: each index is tested (as unsigned, so that a negative one is
    // out of range too) and clamped into range, so that every read is safe,
    // and the term is added as thirdOrderScore adds it. When no index was out
    // of range the clamping changed nothing and the sum is the score; the
    // tests and clamps are independent of the sum's chain of additions and
    // run beside it.
    const auto n = static_cast<std::size_t>(count);
    const auto bound = static_cast<std::uint32_t>(elements);
    const std::uint32_t last = bound - 1;
    const std::int32_t* first = indices;
    const std::int32_t* second = indices + n;
    const std::int32_t* third = indices + 2 * n;
    const double* x = assignment;
    const double* v = values;
    std::uint32_t outside = 0;
    double sum = 0.0;
    for (std::size_t e = 0; e < n; ++e) {
        const auto i = static_cast<std::uint32_t>(first[e]);
        const auto j = static_cast<std::uint32_t>(second[e]);
        const auto k = static_cast<std::uint32_t>(third[e]);
        outside |= (i >= bound) | (j >= bound) | (k >= bound);
        const double xi = x[i < last ? i : last], xj = x[j < last ? j : last], xk = x[k < last ? k : last];
        if constexpr (kTargetFactorOrder == FactorOrder::AssignmentFirst)
            sum = sum + xi * v[e] * xj * xk;
        else
            sum = sum + xj * xk * xi * v[e];
    }
    if (outside) return false;
    *score = sum;
    return true;
}
