// MATLAB entry point of tolbin:
//   score = tolbin(indices, values, assignment)
#include <cstddef>
#include <cstdint>

#include "argument_checks.h"
#include "index_check.h"
#include "lazy_arrays.h"
#include "mex_api.h"
#include "third_order_score.h"
#include "tolbin_arguments.h"

using graphmatch::checkedThirdOrderScore;

namespace {

bool allBelow(const std::int32_t* indices, std::size_t count, std::int32_t limit) {
    for (std::size_t k = 0; k < count; ++k)
        if (indices[k] < 0 || indices[k] >= limit) return false;
    return true;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    // The index rule is left to the score, which checks every index as it
    // sums, in one pass over the indices; a call with an index out of range
    // is checked again for the message, before any output exists.
    checkCall(tolbin_arguments::kSignature, nlhs, nrhs, prhs, true);

    // An empty list scores 0.0 without reading any input.
    double score = 0.0;
    const auto count = static_cast<std::int32_t>(mexapi::rowsOf(prhs[0]));
    if (count > 0) {
        // Only the first count values are read, and of the assignment only
        // the elements the first three columns of indices name: in Octave, a
        // range such as 1:1e12 is asked for those alone, not made whole.
        const std::int32_t* indices = mexapi::int32DataOf(prhs[0]);
        const double* values = mexapi::leadingDoublesOf(prhs[1], static_cast<std::size_t>(count));
        auto elements = static_cast<std::int32_t>(mexapi::elementsOf(prhs[2]));
        const double* assignment = nullptr;
        const std::size_t factors = 3 * static_cast<std::size_t>(count);  // the first three columns
        if (mexapi::readByPositions(prhs[2], factors)) {
            // The positions must name elements before Octave is asked for them.
            if (!allBelow(indices, factors, elements)) checkCall(tolbin_arguments::kSignature, nlhs, nrhs, prhs);
            mexapi::readAtPositions(prhs[2], indices, factors, assignment, indices);
            elements = static_cast<std::int32_t>(factors);  // fewer than the assignment's elements
        } else {
            assignment = mexapi::dataOf(prhs[2]);
        }
        if (!checkedThirdOrderScore(indices, values, count, assignment, elements, &score))
            checkCall(tolbin_arguments::kSignature, nlhs, nrhs, prhs);
    }
    // The slot exists even when no output was asked for; MATLAB shows it as ans.
    plhs[0] = mexapi::createScalar(score);
}
