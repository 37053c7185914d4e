// The cores of an earlier source tree, under names of their own so that they
// link beside this tree's: compiled (with that tree's core sources) with
// graphmatch defined as graphmatch_previous, every symbol of the earlier
// cores lands in a namespace of its own, and these wrappers, outside it,
// call them with the arguments core_ratios passes. An earlier interrupt
// hook parameter, where the tree has one, keeps its default.
#include <cstddef>

#include "power_iteration.h"
#include "random_walk.h"
#include "third_order_score.h"
#include "triangle_descriptors.h"

void previousRandomWalkMatch(const double* X, std::int32_t M, std::int32_t N, const std::int32_t* idx1,
                             const double* val1, std::int32_t count1, const std::int32_t* idx2, const double* val2,
                             std::int32_t count2, const std::int32_t* idx3, const double* val3, std::int32_t count3,
                             std::int32_t maxIter, double alpha, double* out) {
    graphmatch::randomWalkMatch(X, M, N, idx1, val1, count1, idx2, val2, count2, idx3, val3, count3, maxIter, alpha,
                                out);
}

void previousRunPowerIteration(const double* X, std::int32_t M, std::int32_t N, const std::int32_t* idx1,
                               const double* val1, std::int32_t count1, const std::int32_t* idx2, const double* val2,
                               std::int32_t count2, const std::int32_t* idx3, const double* val3, std::int32_t count3,
                               std::int32_t weighted, std::int32_t mode, double* Xout, double* score) {
    graphmatch::runPowerIteration(X, M, N, idx1, val1, count1, idx2, val2, count2, idx3, val3, count3, weighted, mode,
                                  Xout, score);
}

#if __has_include("index_check.h")
#include "index_check.h"
#endif

// tolbin's core as its entry point runs it: the indices checked in the
// scoring pass, or in a pass of their own before it in trees older than that.
bool previousCheckedThirdOrderScore(const std::int32_t* indices, const double* values, std::int32_t count,
                                    const double* assignment, std::int32_t elements, double* score) {
#if __has_include("index_check.h")
    return graphmatch::checkedThirdOrderScore(indices, values, count, assignment, elements, score);
#else
    for (std::size_t k = 0; k < 3 * static_cast<std::size_t>(count); ++k)
        if (indices[k] < 0 || indices[k] >= elements) return false;
    graphmatch::thirdOrderScore(indices, values, count, assignment, score);
    return true;
#endif
}

void previousDescribeTriples(const double* points1, std::int32_t nPoints1, const double* points2,
                             std::int32_t nPoints2, const std::int32_t* triangles, std::int32_t nT, double* out1,
                             double* out2) {
    graphmatch::describeTriples(points1, nPoints1, points2, nPoints2, triangles, nT, out1, out2);
}
