// The power iteration on a chosen instruction path, for the tests: the
// portable path, or AVX2 (only on a CPU that has it). Same bits either way.
#pragma once

#include <cstdint>

#include "interrupt.h"
#include "power_iteration.h"

namespace graphmatch {

// True when this CPU can run the AVX2 path (cpuRunsAvx2Kernels of
// cpu_features.h, which the core itself calls), for the tests.
bool powerCpuHasAvx2();

void runPowerIterationOnPath(const double* X, std::int32_t M, std::int32_t N,
                             const std::int32_t* idx1, const double* val1, std::int32_t count1,
                             const std::int32_t* idx2, const double* val2, std::int32_t count2,
                             const std::int32_t* idx3, const double* val3, std::int32_t count3,
                             std::int32_t weighted, std::int32_t mode, double* Xout, double* score, bool avx2,
                             const InterruptHook& interrupt = InterruptHook{}, const PowerStop* stop = nullptr);

}  // namespace graphmatch
