// MATLAB entry point of sunmere:
//   [Xout, score] = sunmere(X, idx1, val1, idx2, val2, idx3, val3, ignored, weighted, mode)
#include "argument_checks.h"
#include "host_interrupt.h"
#include "mex_api.h"
#include "power_iteration.h"
#include "sunmere_arguments.h"

using graphmatch::runPowerIteration;
using mexapi::dataOf;
using mexapi::int32DataOf;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    checkCall(sunmere_arguments::kSignature, nlhs, nrhs, prhs);

    // Every count fits 32 bits now, and every index names a candidate.
    const auto M = static_cast<std::int32_t>(mexapi::rowsOf(prhs[0]));
    const auto N = static_cast<std::int32_t>(mexapi::colsOf(prhs[0]));
    plhs[0] = mexapi::createMatrix(M, N);
    double* Xout = dataOf(plhs[0]);
    plhs[1] = mexapi::createMatrix(1, 1);
    // No candidates: the index checks left every list empty, so the empty
    // iterate and the score 0.0 that the outputs start with are final.
    if (M == 0 || N == 0) return;
    double* score = dataOf(plhs[1]);

    const auto count = [&](int k) { return static_cast<std::int32_t>(mexapi::rowsOf(prhs[k])); };
    // The core's memory is gone once the catch ends; the host frees the outputs.
    mexapi::HostInterrupt interrupt;
    bool interrupted = false;
    try {
        runPowerIteration(dataOf(prhs[0]), M, N, int32DataOf(prhs[1]), dataOf(prhs[2]), count(1),
                          int32DataOf(prhs[3]), dataOf(prhs[4]), count(3), int32DataOf(prhs[5]), dataOf(prhs[6]),
                          count(5), arguments::truncateToInt32(*dataOf(prhs[8])),
                          arguments::truncateToInt32(*dataOf(prhs[9])), Xout, score, interrupt.hook());
    } catch (const graphmatch::Interrupted&) {
        interrupted = true;
    }
    if (interrupted) mexapi::raiseInterrupted();
}
