// The parts of the random walk whose fast paths are tested on their own:
// the balancing passes (a portable path and, where the CPU has them, AVX2
// instructions, both giving the same bits) and the decision whether a change
// measure exceeds a tolerance.
#pragma once

#include <cstddef>

#include "interrupt.h"

namespace graphmatch {

enum class VectorPath {
    Portable,  // SSE2 on x86-64: runs everywhere
    Avx2,      // chosen at run time when the CPU has AVX2
    Best,      // the widest that this CPU runs
};

// True when this CPU can run the AVX2 path (cpuRunsAvx2Kernels of
// cpu_features.h, which the core itself calls), for the tests.
bool cpuHasAvx2();

// Row-then-column balancing of Z (M x N, column-major), repeated until a pass
// changes Z by no more than `tolerance` (a NaN change also ends it). spare and
// rowSums are working arrays of M*N and 2*M doubles. Each pass adds M*N
// units of work to `poll`, when given, which may throw Interrupted.
void balanceRowsThenColumns(double* Z, double* spare, double* rowSums, std::size_t M, std::size_t N,
                            double tolerance, VectorPath path, InterruptPoll* poll = nullptr);

// Whether sum over k of (after[k] - before[k])^2, summed in index order from
// 0, exceeds `tolerance` (0 or a positive normal double); `fastSum` is the
// same terms summed in any order.
bool changeExceeds(double fastSum, const double* after, const double* before, std::size_t count,
                   double tolerance);

}  // namespace graphmatch
