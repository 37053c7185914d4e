// A plain transcription as an Octave MEX file, so that the benchmark times
// it against the real MEX file in one Octave run: compiled once per function
// with LITERAL_FUNCTION set to 1 (dravel), 2 (sunmere), 3 (tolbin) or 4
// (ostrane). Same call as the real function; the arguments are trusted (the
// benchmark passes valid ones), the outputs created as the real files do.
#include <cstdint>

#include "literal_cores.h"
#include "mex.h"

namespace {

const std::int32_t* int32s(const mxArray* a) { return static_cast<const std::int32_t*>(mxGetData(a)); }
std::int32_t count(const mxArray* a) { return static_cast<std::int32_t>(mxGetM(a)); }
std::int32_t asInt(const mxArray* a) { return static_cast<std::int32_t>(*mxGetPr(a)); }

}  // namespace

void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[]) {
#if LITERAL_FUNCTION == 1
    const auto M = static_cast<std::int32_t>(mxGetM(prhs[0])), N = static_cast<std::int32_t>(mxGetN(prhs[0]));
    plhs[0] = mxCreateDoubleMatrix(M, N, mxREAL);
    literalRandomWalkMatch(mxGetPr(prhs[0]), M, N, int32s(prhs[5]), mxGetPr(prhs[6]), count(prhs[5]), asInt(prhs[7]),
                           *mxGetPr(prhs[8]), mxGetPr(plhs[0]));
#elif LITERAL_FUNCTION == 2
    const auto M = static_cast<std::int32_t>(mxGetM(prhs[0])), N = static_cast<std::int32_t>(mxGetN(prhs[0]));
    plhs[0] = mxCreateDoubleMatrix(M, N, mxREAL);
    plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
    literalPowerIteration(mxGetPr(prhs[0]), M, N, int32s(prhs[1]), mxGetPr(prhs[2]), count(prhs[1]), int32s(prhs[3]),
                          mxGetPr(prhs[4]), count(prhs[3]), int32s(prhs[5]), mxGetPr(prhs[6]), count(prhs[5]),
                          asInt(prhs[8]), asInt(prhs[9]), mxGetPr(plhs[0]), mxGetPr(plhs[1]));
#elif LITERAL_FUNCTION == 3
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    literalThirdOrderScore(int32s(prhs[0]), mxGetPr(prhs[1]), count(prhs[0]), mxGetPr(prhs[2]), mxGetPr(plhs[0]));
#elif LITERAL_FUNCTION == 4
    const auto n2 = static_cast<std::int32_t>(mxGetN(prhs[1])), nT = static_cast<std::int32_t>(mxGetN(prhs[2]));
    plhs[0] = mxCreateDoubleMatrix(3, nT, mxREAL);
    plhs[1] = mxCreateDoubleMatrix(3, static_cast<std::size_t>(n2) * n2 * n2, mxREAL);
    literalDescribeTriples(mxGetPr(prhs[0]), mxGetPr(prhs[1]), n2, int32s(prhs[2]), nT, mxGetPr(plhs[0]),
                           mxGetPr(plhs[1]));
#else
#error "LITERAL_FUNCTION must be 1, 2, 3 or 4"
#endif
}
