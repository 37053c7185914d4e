// MATLAB entry point of tolbin:
//   score = tolbin(indices, values, assignment)
#include <cstdint>

#include "argument_checks.h"
#include "index_check.h"
#include "mex_api.h"
#include "third_order_score.h"
#include "tolbin_arguments.h"

using graphmatch::checkedThirdOrderScore;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    // The index rule is left to the score, which checks every index as it
    // sums, in one pass over the indices; a call with an index out of range
    // is checked again for the message, before any output exists.
    checkCall(tolbin_arguments::kSignature, nlhs, nrhs, prhs, true);

    // An empty list scores 0.0 without reading any input.
    double score = 0.0;
    const auto count = static_cast<std::int32_t>(mexapi::rowsOf(prhs[0]));
    if (count > 0) {
        const auto elements = static_cast<std::int32_t>(mexapi::elementsOf(prhs[2]));
        if (!checkedThirdOrderScore(mexapi::int32DataOf(prhs[0]), mexapi::dataOf(prhs[1]), count,
                                    mexapi::dataOf(prhs[2]), elements, &score))
            checkCall(tolbin_arguments::kSignature, nlhs, nrhs, prhs);
    }
    // The slot exists even when no output was asked for; MATLAB shows it as ans.
    plhs[0] = mexapi::createScalar(score);
}
