// MATLAB entry point of ostrane:
//   [F1, F2] = ostrane(P1, P2, T, fourth)
#include "argument_checks.h"
#include "input_limits.h"
#include "messages.h"
#include "mex_api.h"
#include "triangle_descriptors.h"

using graphmatch::describeTriples;
using graphmatch::kMaxDescribedPoints;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    checkArgCounts(nrhs, 4, nlhs, 2);

    std::int32_t nPoints1 = 0, nPoints2 = 0, nT = 0;
    const double* P1 = getArrayCols(prhs, 0, 2, &nPoints1, kClassDouble);
    const double* P2 = getArrayCols(prhs, 1, 2, &nPoints2, kClassDouble);
    const auto* T = mexapi::asInt32(getArrayCols(prhs, 2, 3, &nT, kClassInt32));
    // The fourth input is only counted.

    checkNotSparse(prhs, {0, 1, 2});
    checkNotComplex(prhs, {0, 1, 2});
    for (std::int32_t index = 0; index < 3; ++index) checkElementLimit(prhs, index);
    checkIndexRange(2, T, mexapi::elementsOf(prhs[2]), nPoints1);
    if (nPoints2 > kMaxDescribedPoints)
        messages::raise("argument number 2 should have at most ", kMaxDescribedPoints, " columns.");

    plhs[0] = mexapi::createMatrix(3, nT);
    double* F1 = mexapi::dataOf(plhs[0]);
    plhs[1] = mexapi::createMatrix(3, nPoints2 * nPoints2 * nPoints2);
    double* F2 = mexapi::dataOf(plhs[1]);

    describeTriples(P1, nPoints1, P2, nPoints2, T, nT, F1, F2);
}
