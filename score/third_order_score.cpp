#include "third_order_score.h"

#include "index_check.h"

#include <cstddef>

namespace {

template <FactorOrder order>
double sumOfTerms(const std::int32_t* indices, const double* v, std::size_t count, const double* x) {
    const std::int32_t* first = indices;
    const std::int32_t* second = indices + count;
    const std::int32_t* third = indices + 2 * count;
    double sum = 0.0;
    for (std::size_t e = 0; e < count; ++e) {
        const double xi = x[first[e]], xj = x[second[e]], xk = x[third[e]];
        if constexpr (order == FactorOrder::AssignmentFirst)
            sum = sum + xi * v[e] * xj * xk;
        else
            sum = sum + xj * xk * xi * v[e];
    }
    return sum;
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
