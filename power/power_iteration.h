// Power iteration over affinities of order one, two and three: 100 rounds of
// "accumulate the contributions at the current iterate, then rescale to unit
// L2 norm", with a score summed in the last round.
#pragma once

#include <cstdint>

#include "interrupt.h"

namespace graphmatch {

// Normalisation modes; any value other than these two selects one block pass.
constexpr std::int32_t kGlobalNormalisation = 0;
constexpr std::int32_t kBlockStripeSweeps = 2;

// X (M x N, column-major) is read only; Xout receives the final iterate and
// *score the score of the 100th round, taken from the iterate that entered
// it. weighted == 1 weights the contributions by the iterate. Every candidate
// index must lie in 0 .. M*N-1, and M*N must fit an int32. `interrupt` is
// polled every kInterruptPollWork units of work (list entries, elements of
// the iterate); when it asks to stop, the call throws Interrupted with Xout
// partly written and *score unspecified.
void runPowerIteration(const double* X, std::int32_t M, std::int32_t N,
                       const std::int32_t* idx1, const double* val1, std::int32_t count1,
                       const std::int32_t* idx2, const double* val2, std::int32_t count2,
                       const std::int32_t* idx3, const double* val3, std::int32_t count3,
                       std::int32_t weighted, std::int32_t mode, double* Xout, double* score,
                       const InterruptHook& interrupt = InterruptHook{});

// The same rounds for a caller that may end them early: after each round,
// settled(x, context) is asked with the iterate just written (Xout's
// layout), and a true answer ends the rounds there, with Xout holding that
// iterate; at most 100 rounds run. No score is computed.
struct PowerStop {
    bool (*settled)(const double* x, void* context);
    void* context;
};
void runPowerIterationUntil(const double* X, std::int32_t M, std::int32_t N,
                            const std::int32_t* idx3, const double* val3, std::int32_t count3,
                            std::int32_t weighted, std::int32_t mode, double* Xout, const PowerStop& stop,
                            const InterruptHook& interrupt = InterruptHook{});

}  // namespace graphmatch
