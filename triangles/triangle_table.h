// The enumeration of all ordered triples through a table of edge unit
// vectors, with its two instruction paths exposed for the tests.
#pragma once

#include <cstddef>

namespace graphmatch {

// True when this CPU can run the AVX2 path (cpuRunsAvx2Kernels of
// cpu_features.h, which the core itself calls), for the tests.
bool cpuHasAvx2ForTriangles();

// out2 (3 x n^3): the descriptor of every ordered triple (j, k, l) of the n
// points, in column (j*n + k)*n + l; avx2 selects the AVX2 instructions (only
// on a CPU that has them), otherwise the portable path. Same bits either way.
void describeAllTriples(const double* points, std::size_t n, double* out2, bool avx2);

}  // namespace graphmatch
