// Plain transcriptions of the four routines as their descriptions read: row
// loops over strided elements, a copy before every balancing pass, one square
// root and two divisions per edge. They are the baseline that the benchmarks
// compare the cores with, and the tests compare results with, bit for bit.
#pragma once

#include <cstdint>

// How much work a random-walk call did: iterations, and balancing passes
// over all iterations.
struct WalkWork {
    std::int64_t iterations = 0;
    std::int64_t balancingPasses = 0;
};

void literalRandomWalkMatch(const double* X, std::int32_t M, std::int32_t N,
                            const std::int32_t* indices3, const double* values3, std::int32_t count3,
                            std::int32_t maxIter, double alpha, double* out, WalkWork* work = nullptr);

void literalPowerIteration(const double* X, std::int32_t M, std::int32_t N,
                           const std::int32_t* idx1, const double* val1, std::int32_t count1,
                           const std::int32_t* idx2, const double* val2, std::int32_t count2,
                           const std::int32_t* idx3, const double* val3, std::int32_t count3,
                           std::int32_t weighted, std::int32_t mode, double* Xout, double* score);

void literalThirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                            const double* assignment, double* score);

void literalDescribeTriples(const double* points1, const double* points2, std::int32_t nPoints2,
                            const std::int32_t* triangles, std::int32_t nT, double* out1, double* out2);
