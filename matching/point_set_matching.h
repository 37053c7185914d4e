// The whole pipeline on two point sets: normalised coordinates, the
// triangles and search settings chosen for their sizes, third-order
// affinities in one or both orientations of set 2, a matcher and the
// discrete matching.
#pragma once

#include <random>

#include "pipeline.h"
#include "sampling.h"

namespace matching {

// The affinities of a problem: for set 2 as given and, with allowMirror,
// for set 2 mirrored.
struct ProblemAffinities {
    int n1 = 0, n2 = 0;
    Settings settings;
    Affinities orientation[2];
    int orientations = 1;
};

ProblemAffinities describeProblem(const PointSet& first, const PointSet& second, const PipelineParameters& parameters,
                                  std::mt19937_64& random);

struct PointSetMatch {
    Matching matching;
    double score = 0.0;             // tolbin score of the matching on the affinities it came from
    bool mirrored = false;          // set 2 was matched as its mirror image
    const Affinities* affinities = nullptr;
};

// The matcher on each orientation; the one whose matching scores higher is kept.
PointSetMatch matchProblem(const ProblemAffinities& problem, Method method, const PipelineParameters& parameters);

}  // namespace matching
