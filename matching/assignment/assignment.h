// Optimal one-to-one assignment (the linear assignment problem), solved by
// shortest augmenting paths with dual potentials (Hungarian / Jonker-Volgenant).
#pragma once

#include <vector>

#include "interrupt.h"

namespace matching {

// Maximises the sum of gain[r * cols + c] over a matching that pairs every row
// with a distinct column when rows <= cols (every column with a distinct row
// when rows > cols). Returns, for each row, its column, or -1 when the row is
// left unmatched. Gains must be finite.
std::vector<int> maximumGainAssignment(const std::vector<double>& gain, int rows, int cols,
                                       const graphmatch::InterruptHook& interrupt = {});

}  // namespace matching
