#include "pipeline/match_point_sets.h"

#include <random>

namespace matching {

MatchReport reportOnProblem(const PointSet& first, const PointSet& second, const DescribedProblem& problem,
                            const PointSetMatch& found, Method method, const PipelineParameters& parameters,
                            FrontEnd frontEnd) {
    // The mirrored orientation is matched within the report's stage, its own
    // stages untold.
    PipelineParameters untold = parameters;
    untold.progress = {};
    return reportOn(first, second, found, parameters, frontEnd,
                    [&] { return matchMirrored(first, second, problem, method, untold); });
}

MatchedPointSets matchPointSets(const PointSet& first, const PointSet& second, const MatchRequest& request) {
    std::mt19937_64 random(request.seed);
    const DescribedProblem problem = describeProblem(first, second, request.parameters, random);
    const PointSetMatch found = matchProblem(problem, request.method, request.parameters);
    MatchedPointSets out;
    request.parameters.progress("report", 0.0);
    out.report = reportOnProblem(first, second, problem, found, request.method, request.parameters, request.frontEnd);
    out.matching = found.matching;
    for (std::size_t i = 0; i < out.matching.match.size(); ++i)
        if (out.matching.match[i] >= 0 && out.matching.confidence[i] < request.minConfidence)
            out.matching.match[i] = -1;
    // The pairs as the caller gets them, the weak ones left out; a matching
    // pairs each point once, so the rest of each set is unmatched.
    for (const int a : out.matching.match) out.report.matched += a >= 0;
    out.report.unmatched[0] = first.size() - out.report.matched;
    out.report.unmatched[1] = second.size() - out.report.matched;
    request.parameters.progress("report", 1.0);
    return out;
}

}  // namespace matching
