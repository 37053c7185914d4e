// MATLAB entry point of ostrane:
//   [F1, F2] = ostrane(P1, P2, T, fourth)
#include "argument_checks.h"
#include "mex_api.h"
#include "ostrane_arguments.h"
#include "triangle_descriptors.h"

using graphmatch::describeTriples;
using mexapi::dataOf;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    checkCall(ostrane_arguments::kSignature, nlhs, nrhs, prhs);

    // Every count fits 32 bits now, every triangle names points of P1, and
    // P2 is small enough for its every triple to be described.
    const auto nPoints1 = static_cast<std::int32_t>(mexapi::colsOf(prhs[0]));
    const auto nPoints2 = static_cast<std::int32_t>(mexapi::colsOf(prhs[1]));
    const auto nT = static_cast<std::int32_t>(mexapi::colsOf(prhs[2]));
    plhs[0] = mexapi::createMatrix(3, nT);
    double* F1 = dataOf(plhs[0]);
    plhs[1] = mexapi::createMatrix(3, nPoints2 * nPoints2 * nPoints2);
    double* F2 = dataOf(plhs[1]);

    describeTriples(dataOf(prhs[0]), nPoints1, dataOf(prhs[1]), nPoints2, mexapi::int32DataOf(prhs[2]), nT,
                    F1, F2);
}
