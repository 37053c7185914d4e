// The optimal one-to-one matching over a sparse candidate set.
#pragma once

#include <vector>

#include "candidates.h"

namespace matching {

// The matching (each row at most one column, each column at most one row,
// over the candidates) of largest total gain; an unmatched row counts 0.
// gain holds one value per candidate, each finite and >= 0. Returns each
// row's column, or -1; a candidate of gain 0 is never used. Throws
// std::invalid_argument for a gain of the wrong size, negative or not finite.
std::vector<int> sparseMaximumGainAssignment(const CandidateSet& candidates, const std::vector<double>& gain);

}  // namespace matching
