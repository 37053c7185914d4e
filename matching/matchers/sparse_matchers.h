// The two matchers over a sparse candidate set: dravel's random walk and
// sunmere's power iteration (as the pipeline runs it) on the kept candidates
// only, in time and memory linear in the candidates and entries. With every
// pair a candidate they give the dense cores' results bit for bit.
#pragma once

#include "interrupt.h"

#include <vector>

#include "affinities/affinities.h"
#include "affinities/candidates.h"

namespace matching {

// Counts of the work a random walk did.
struct SparseWalkCounts {
    int iterations = 0;            // outer iterations
    long long balancingPasses = 0;  // row-then-column passes, over all iterations
};

// The random walk from the uniform distribution over the candidates, with
// the jump distribution balanced over the candidates' rows then columns until
// a pass changes it by at most balanceTolerance (dravel uses kInnerTolerance;
// a looser one saves passes). Every sum runs in candidate order, dravel's
// index order. Returns the last iterate, one value per candidate (zeros when
// maxIter <= 0). Throws std::invalid_argument for an entry that names no
// candidate. counts, when given, receives the work done. maxPasses > 0 ends
// each balancing after that many passes: on a sparse pattern that admits no
// exact balance the passes only creep towards one, for tens of thousands of
// passes, while the assignment of the walk's values stays. inflateByRow
// inflates each row against its own largest walk value instead of the
// largest of all: on a large problem the entries' density varies from place
// to place, and one global maximum would leave most rows' jump values flat.
// plateau > 0 also ends the walk once its change has not halved in that
// many iterations: with many points that have no partner the iterate keeps
// moving between near-equal candidates and never settles to the tolerance.
std::vector<double> sparseRandomWalk(const CandidateSet& candidates, const Affinities& affinities, int maxIter,
                                     double alpha, double balanceTolerance, SparseWalkCounts* counts = nullptr,
                                     long long maxPasses = 0, bool inflateByRow = false,
                                     const graphmatch::InterruptHook& interrupt = {}, int plateau = 0);

// sunmere's 100 iterations from `start` on every candidate. weighted == 1
// weights the contributions by the iterate. Mode 2 (kBlockStripeSweeps):
// ten sweeps of rows then columns, each to unit L2 norm; mode 0: the whole
// iterate to unit norm; any other mode: one pass over the rows. A row's sum
// runs over its candidates by increasing column, a column's by increasing
// row, the whole's row after row: with every pair a candidate, exactly
// runPowerIteration on candidates numbered i * n2 + a, as the pipeline calls
// it. Returns one value per candidate; *score (when given) receives the
// score of the last iteration. With `untilSettled`, the rounds end once the
// matching they lead to has settled (power_settled.h), and no score is
// computed. Throws std::invalid_argument for an entry that names no
// candidate.
std::vector<double> sparsePowerIteration(const CandidateSet& candidates, const Affinities& affinities, double start,
                                         int weighted, int mode, double* score,
                                         const graphmatch::InterruptHook& interrupt = {}, bool untilSettled = false);

}  // namespace matching
