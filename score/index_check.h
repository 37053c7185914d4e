// The third-order score with the check that every candidate index names an
// element of the assignment folded into the same pass.
#pragma once

#include <cstdint>

namespace graphmatch {

// thirdOrderScore with the check folded in: false, with *score untouched,
// when an index of the first three columns lies outside 0 .. elements-1;
// otherwise the score, to the bit, and true. Every index is tested before it
// is used; the list is read from memory once (the sum finds each index in
// the cache, where its test left it).
bool checkedThirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                            const double* assignment, std::int32_t elements, double* score);

// The same on a chosen instruction path, for the tests: the portable one, or
// AVX2 (only on a CPU that has it, cpuRunsAvx2Kernels of cpu_features.h).
// Same result either way.
bool checkedThirdOrderScoreOnPath(const std::int32_t* indices, const double* values, std::int32_t count,
                                  const double* assignment, std::int32_t elements, double* score, bool avx2);

}  // namespace graphmatch
