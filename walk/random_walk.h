// Random-walk matching over a third-order affinity list: a walk along the
// hyperedges, mixed with a jump distribution obtained by exponential
// inflation and row-then-column balancing, until the iterate settles.
#pragma once

#include <cstdint>

// s = sum of values[0 .. count-1] in index order, then values[k] /= s.
// No guard against s = 0. Does nothing for count <= 0.
void normalizeSum(double* values, std::int32_t count);

// The first strictly greatest of values[0 .. count-1]; count >= 1.
double maxValue(const double* values, std::int32_t count);

// dst[k] = exp((factor / max src) * src[k]), the quotient formed once.
void inflateExp(const double* src, double* dst, std::int32_t count, double factor);

// X is M x N column-major and is never written; out (M*N doubles, zero on
// entry) receives the last iterate and stays zero when maxIter <= 0. The
// first- and second-order lists are accepted and not read. Every index of the
// third-order list must lie in 0 .. M*N-1, and M*N must fit an int32.
void randomWalkMatch(const double* X, std::int32_t M, std::int32_t N,
                     const std::int32_t* indices1, const double* values1, std::int32_t count1,
                     const std::int32_t* indices2, const double* values2, std::int32_t count2,
                     const std::int32_t* indices3, const double* values3, std::int32_t count3,
                     std::int32_t maxIter, double alpha, double* out);
