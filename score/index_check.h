// The third-order score with the check that every candidate index names an
// element of the assignment folded into the same pass.
#pragma once

#include <cstdint>

namespace graphmatch {

// thirdOrderScore with the check folded in: false, with *score untouched,
// when an index of the first three columns lies outside 0 .. elements-1;
// otherwise the score, to the bit, and true. Reads each index once from
// memory.
bool checkedThirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                            const double* assignment, std::int32_t elements, double* score);

}  // namespace graphmatch
