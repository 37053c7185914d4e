// MATLAB entry point of tolbin:
//   score = tolbin(indices, values, assignment)
#include <cstdint>

#include "index_check.h"
#include "input_limits.h"
#include "messages.h"
#include "mex_api.h"
#include "third_order_score.h"

using graphmatch::checkedThirdOrderScore;

namespace {

// Everything the score reads must exist: int32 indices with three columns,
// `count` affinities, a double assignment, and no sparse storage. That every
// index names an element of the assignment is checked as the score is summed.
void checkScoreInputs(const mxArray* prhs[], std::size_t count) {
    if (!mexapi::isInt32(prhs[0])) messages::raise("argument number 1 should be integer.");
    if (mexapi::colsOf(prhs[0]) < 3) messages::raise("argument number 1 should have at least 3 columns.");
    if (!mexapi::isDouble(prhs[1])) messages::raise("argument number 2 should be double.");
    if (mexapi::elementsOf(prhs[1]) < count)
        messages::raise("argument number 2 should have at least ", static_cast<std::int32_t>(count),
                        " elements.");
    if (!mexapi::isDouble(prhs[2])) messages::raise("argument number 3 should be double.");
    checkNotSparse(prhs, {0, 1, 2});
    checkNotComplex(prhs, {0, 1, 2});
    checkElementLimit(prhs, 2);
}

}  // namespace

void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs < 3) messages::raise("3 input arguments required.");

    const std::size_t rows = mexapi::rowsOf(prhs[0]);
    if (rows > 0) {
        if (rows > 2147483647u) messages::raise("argument number 1 should have at most 2147483647 rows.");
        checkScoreInputs(prhs, rows);
    }
    const auto count = static_cast<std::int32_t>(rows);

    // An empty list scores 0.0 without reading any input. Otherwise the score
    // is summed with every index checked on the way, in one pass over the
    // indices; a call with an index out of range is scanned again for the
    // message, before any output exists.
    double score = 0.0;
    if (count > 0) {
        const std::int32_t* indices = mexapi::int32DataOf(prhs[0]);
        const auto elements = static_cast<std::int32_t>(mexapi::elementsOf(prhs[2]));
        if (!checkedThirdOrderScore(indices, mexapi::dataOf(prhs[1]), count, mexapi::dataOf(prhs[2]), elements,
                                    &score))
            checkIndexRange(0, indices, 3 * rows, elements);
    }
    // The slot exists even when no output was asked for; MATLAB shows it as ans.
    plhs[0] = mexapi::createScalar(score);
}
