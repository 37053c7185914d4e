// MATLAB entry point of dravel:
//   out = dravel(X, idx1, val1, idx2, val2, idx3, val3, maxIter, alpha)
#include "argument_checks.h"
#include "dravel_arguments.h"
#include "host_interrupt.h"
#include "mex_api.h"
#include "random_walk.h"

using graphmatch::randomWalkMatch;
using mexapi::dataOf;
using mexapi::int32DataOf;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    checkCall(dravel_arguments::kSignature, nlhs, nrhs, prhs);

    // Every count fits 32 bits now, and every index names a candidate.
    const auto M = static_cast<std::int32_t>(mexapi::rowsOf(prhs[0]));
    const auto N = static_cast<std::int32_t>(mexapi::colsOf(prhs[0]));
    plhs[0] = mexapi::createMatrix(M, N);
    if (M == 0 || N == 0) return;  // no candidates: the empty result is complete
    double* out = dataOf(plhs[0]);

    const auto count = [&](int k) { return static_cast<std::int32_t>(mexapi::rowsOf(prhs[k])); };
    // The core's memory is gone once the catch ends; the host frees the output.
    mexapi::HostInterrupt interrupt;
    bool interrupted = false;
    try {
        randomWalkMatch(dataOf(prhs[0]), M, N, int32DataOf(prhs[1]), dataOf(prhs[2]), count(1),
                        int32DataOf(prhs[3]), dataOf(prhs[4]), count(3), int32DataOf(prhs[5]), dataOf(prhs[6]),
                        count(5), arguments::truncateToInt32(*dataOf(prhs[7])), *dataOf(prhs[8]), out,
                        interrupt.hook());
    } catch (const graphmatch::Interrupted&) {
        interrupted = true;
    }
    if (interrupted) mexapi::raiseInterrupted();
}
