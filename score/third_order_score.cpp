#include "third_order_score.h"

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
