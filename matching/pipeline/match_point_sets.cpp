#include "pipeline/match_point_sets.h"

#include <random>

namespace matching {

MatchReport reportOnProblem(const PointSet& first, const PointSet& second, const DescribedProblem& problem,
                            const PointSetMatch& found, Method method, const PipelineParameters& parameters,
                            FrontEnd frontEnd, const PointIds& ids) {
    return reportOn(first, second, found, parameters, frontEnd,
                    [&] { return matchMirrored(first, second, problem, method, parameters); }, ids);
}

MatchedPointSets matchPointSets(const PointSet& first, const PointSet& second, const MatchRequest& request) {
    std::mt19937_64 random(request.seed);
    const DescribedProblem problem = describeProblem(first, second, request.parameters, random);
    const PointSetMatch found = matchProblem(problem, request.method, request.parameters);
    MatchedPointSets out;
    out.report = reportOnProblem(first, second, problem, found, request.method, request.parameters, request.frontEnd,
                                 request.ids);
    out.matching = found.matching;
    for (std::size_t i = 0; i < out.matching.match.size(); ++i)
        if (out.matching.match[i] >= 0 && out.matching.confidence[i] < request.minConfidence)
            out.matching.match[i] = -1;
    return out;
}

}  // namespace matching
