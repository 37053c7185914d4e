// MATLAB entry point of sunmere:
//   [Xout, score] = sunmere(X, idx1, val1, idx2, val2, idx3, val3, ignored, weighted, mode)
#include "argument_checks.h"
#include "input_limits.h"
#include "mex_api.h"
#include "power_iteration.h"

using graphmatch::runPowerIteration;
using mexapi::asInt32;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    checkArgCounts(nrhs, 10, nlhs, 2);

    std::int32_t M = 0, N = 0, count1 = 0, count2 = 0, count3 = 0;
    const double* X = getArraySize(prhs, 0, &M, &N, kClassDouble);
    const double* idx1 = getArrayRows(prhs, 1, &count1, 1, kClassInt32);
    const double* val1 = checkArray(prhs, 2, count1, 1, kClassDouble);
    const double* idx2 = getArrayRows(prhs, 3, &count2, 2, kClassInt32);
    const double* val2 = checkArray(prhs, 4, count2, 1, kClassDouble);
    const double* idx3 = getArrayRows(prhs, 5, &count3, 3, kClassInt32);
    const double* val3 = checkArray(prhs, 6, count3, 1, kClassDouble);
    checkArray(prhs, 7, 1, 1, kClassDouble);  // checked, never used
    const double* weighted = checkArray(prhs, 8, 1, 1, kClassDouble);
    const double* mode = checkArray(prhs, 9, 1, 1, kClassDouble);

    // What the core needs beyond the checks above: dense storage, counts that
    // fit 32 bits, and candidate indices that name elements of X.
    checkNotSparse(prhs, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    checkNotComplex(prhs, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (std::int32_t index = 0; index < 7; ++index) checkElementLimit(prhs, index);
    const std::int32_t candidates = M * N;
    checkIndexRange(1, asInt32(idx1), mexapi::elementsOf(prhs[1]), candidates);
    checkIndexRange(3, asInt32(idx2), mexapi::elementsOf(prhs[3]), candidates);
    checkIndexRange(5, asInt32(idx3), mexapi::elementsOf(prhs[5]), candidates);

    plhs[0] = mexapi::createMatrix(M, N);
    double* Xout = mexapi::dataOf(plhs[0]);
    plhs[1] = mexapi::createMatrix(1, 1);
    // No candidates: the index checks above left every list empty, so the
    // empty iterate and the score 0.0 that the outputs start with are final.
    if (candidates == 0) return;
    double* score = mexapi::dataOf(plhs[1]);

    runPowerIteration(X, M, N, asInt32(idx1), val1, count1, asInt32(idx2), val2, count2,
                      asInt32(idx3), val3, count3, truncateToInt32(*weighted),
                      truncateToInt32(*mode), Xout, score);
}
