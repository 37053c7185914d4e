// The whole job of a front end on two point sets, in one call: the program,
// the MEX file and Python go through it, so that one seed gives one matching
// and one report in each.
#pragma once

#include <cstdint>

#include "base/options.h"
#include "base/parameters.h"
#include "base/point_set.h"
#include "pipeline/match_report.h"
#include "point_set_matching.h"

namespace matching {

// What a front end asks: the matcher, the pipeline's settings, the seed of
// the triangles' random stream, the confidence below which a match is left
// out (0: none is), the front end, in whose words the report names
// options, and the caller's ids of the points.
struct MatchRequest {
    Method method = Method::RandomWalk;
    PipelineParameters parameters;
    std::uint64_t seed = 1;
    double minConfidence = 0.0;
    FrontEnd frontEnd = FrontEnd::Program;
    // The points' ids, by which the report names points (none: empty).
    PointIds ids;
};

struct MatchedPointSets {
    // Per set-1 point its set-2 partner (-1 where none, or where the
    // confidence is below the request's minimum) and the confidence.
    Matching matching;
    MatchReport report;
};

// Two sets that pointSetProblem and pointSetsProblem accept: described,
// matched, reported, and the weak matches left out.
MatchedPointSets matchPointSets(const PointSet& first, const PointSet& second, const MatchRequest& request);

// The report on a matching that matchProblem found on `problem`, with the
// mirrored orientation matched from the same problem when the report asks
// for it.
MatchReport reportOnProblem(const PointSet& first, const PointSet& second, const DescribedProblem& problem,
                            const PointSetMatch& found, Method method, const PipelineParameters& parameters,
                            FrontEnd frontEnd = FrontEnd::Program, const PointIds& ids = {});

}  // namespace matching
