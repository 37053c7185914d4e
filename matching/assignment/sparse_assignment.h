// The optimal one-to-one matching over a sparse candidate set.
#pragma once

#include <cstddef>
#include <vector>

#include "affinities/candidates.h"
#include "interrupt.h"

namespace matching {

// The matching (each row at most one column, each column at most one row,
// over the candidates) of largest total gain; an unmatched row counts 0.
// gain holds one value per candidate, each finite and >= 0. Returns each
// row's column, or -1; a candidate of gain 0 is never used. Throws
// std::invalid_argument for a gain of the wrong size, negative or not finite.
// With mostSettled > 0, a row whose search for an augmenting path settles
// more columns than that is left unmatched instead, so that rows competing
// for a few columns in long chains cost at most that much each: the result
// is then optimal only where no search was cut.
std::vector<int> sparseMaximumGainAssignment(const CandidateSet& candidates, const std::vector<double>& gain,
                                             std::size_t mostSettled = 0,
                                             const graphmatch::InterruptHook& interrupt = {});

// The cut the pipeline's assignments use.
constexpr std::size_t kMostSettledColumns = 1024;

}  // namespace matching
