// The third-order score of an assignment: the sum over the entries of a
// third-order affinity list of v[e] * x[i] * x[j] * x[k].
#pragma once

#include <cstdint>

namespace graphmatch {

// The order in which the four factors of a term are multiplied. The 64-bit
// build of tolbin uses the first, the 32-bit build the second; they can differ
// in the last bit.
enum class FactorOrder {
    AssignmentFirst,  // ((x[i] * v[e]) * x[j]) * x[k]
    PairFirst,        // ((x[j] * x[k]) * x[i]) * v[e]
};

// The order of this build's target.
constexpr FactorOrder kTargetFactorOrder =
    sizeof(void*) == 8 ? FactorOrder::AssignmentFirst : FactorOrder::PairFirst;

// indices: count x 3 int32, column-major; values: at least count doubles.
// Terms are added one after another in entry order, starting from 0.0; the
// result is written once to *score. Every index must name an element of the
// assignment.
void thirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                     const double* assignment, double* score);

// The same with an explicit factor order.
void thirdOrderScoreInOrder(const std::int32_t* indices, const double* values, std::int32_t count,
                            const double* assignment, double* score, FactorOrder order);

}  // namespace graphmatch
