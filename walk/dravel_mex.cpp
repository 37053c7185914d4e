// MATLAB entry point of dravel:
//   out = dravel(X, idx1, val1, idx2, val2, idx3, val3, maxIter, alpha)
#include "argument_checks.h"
#include "input_limits.h"
#include "mex_api.h"
#include "random_walk.h"

using graphmatch::randomWalkMatch;
using mexapi::asInt32;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    checkArgCounts(nrhs, 9, nlhs, 1);

    std::int32_t M = 0, N = 0, count1 = 0, count2 = 0, count3 = 0;
    const double* X = getArraySize(prhs, 0, &M, &N, kClassDouble);
    const double* idx1 = getArrayRows(prhs, 1, &count1, 1, kClassInt32);
    const double* val1 = checkArray(prhs, 2, count1, 1, kClassDouble);
    const double* idx2 = getArrayRows(prhs, 3, &count2, 2, kClassInt32);
    const double* val2 = checkArray(prhs, 4, count2, 1, kClassDouble);
    const double* idx3 = getArrayRows(prhs, 5, &count3, 3, kClassInt32);
    const double* val3 = checkArray(prhs, 6, count3, 1, kClassDouble);
    const double* maxIter = checkArray(prhs, 7, 1, 1, kClassDouble);
    const double* alpha = checkArray(prhs, 8, 1, 1, kClassDouble);

    // What the core needs beyond the checks above: dense storage, counts that
    // fit 32 bits, and third-order indices that name candidates of X.
    checkNotSparse(prhs, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    checkNotComplex(prhs, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    for (std::int32_t index = 0; index < 7; ++index) checkElementLimit(prhs, index);
    checkIndexRange(5, asInt32(idx3), mexapi::elementsOf(prhs[5]), M * N);

    plhs[0] = mexapi::createMatrix(M, N);
    if (M == 0 || N == 0) return;  // no candidates: the empty result is complete
    double* out = mexapi::dataOf(plhs[0]);

    randomWalkMatch(X, M, N, asInt32(idx1), val1, count1, asInt32(idx2), val2, count2,
                    asInt32(idx3), val3, count3, truncateToInt32(*maxIter), *alpha, out);
}
