#include "third_order_score.h"

#include "index_check.h"

#include <cstddef>

namespace graphmatch {

namespace {

// The terms of every entry added one after another, from 0.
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

}  // namespace graphmatch
