// Random-walk matching over a third-order affinity list: a walk along the
// hyperedges, mixed with a jump distribution obtained by exponential
// inflation and row-then-column balancing, until the iterate settles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interrupt.h"

namespace graphmatch {

// The balancing and the outer iteration stop once a change is at or below
// 0.1 to the 12th and to the 6th power. Those are these doubles, 3 and 2 units
// in the last place above the nearest doubles to 1e-12 and 1e-6 (a C++17
// literal cannot call std::pow, and writing the decimal literal would give the
// other doubles).
constexpr double kInnerTolerance = 0x1.19799812dea14p-40;  // std::pow(0.1, 12)
constexpr double kOuterTolerance = 0x1.0c6f7a0b5ed8fp-20;  // std::pow(0.1, 6)

// s = sum of values[0 .. count-1] in index order, then values[k] /= s.
// No guard against s = 0. Does nothing for count <= 0.
void normalizeSum(double* values, std::int32_t count);

// Sum of (p[k] - q[k])^2 over k = 0 .. count-1, in index order from 0: the
// change of an iterate.
double sumOfSquaredDifferences(const double* p, const double* q, std::size_t count);

// The first strictly greatest of values[0 .. count-1]; count >= 1.
double maxValue(const double* values, std::int32_t count);

// dst[k] = exp((factor / max src) * src[k]), the quotient formed once.
void inflateExp(const double* src, double* dst, std::int32_t count, double factor);

// X is M x N column-major and is never written; out (M*N doubles, zero on
// entry) receives the last iterate and stays zero when maxIter <= 0. The
// first- and second-order lists are accepted and not read. Every index of the
// third-order list must lie in 0 .. M*N-1, and M*N must fit an int32.
// `interrupt` is polled every kInterruptPollWork units of work (entries of the
// list walked, elements of the iterate touched); when it asks to stop, the
// call throws Interrupted with out partly written.
void randomWalkMatch(const double* X, std::int32_t M, std::int32_t N,
                     const std::int32_t* indices1, const double* values1, std::int32_t count1,
                     const std::int32_t* indices2, const double* values2, std::int32_t count2,
                     const std::int32_t* indices3, const double* values3, std::int32_t count3,
                     std::int32_t maxIter, double alpha, double* out,
                     const InterruptHook& interrupt = InterruptHook{});

}  // namespace graphmatch
