#include "point_set_matching.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "assignment/assignment.h"
#include "assignment/polish.h"
#include "assignment/transform_models.h"
#include "geometry/normalisation.h"
#include "geometry/point_index.h"
#include "matchers/active_score.h"
#include "matchers/refinement.h"
#include "matchers/sparse_refinement.h"
#include "memory/out_of_memory.h"
#include "search/hypotheses.h"

namespace matching {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether the sets are matched the other way round: the larger set second;
// of two equal sizes, the set whose sorted coordinates come first is set 1,
// which is the same choice whichever order they come in.
bool swapSets(const PointSet& first, const PointSet& second) {
    if (first.size() != second.size()) return first.size() > second.size();
    std::vector<double> a = first.xy, b = second.xy;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return b < a;
}

void mirror(PointSet& points) {
    for (int q = 0; q < points.size(); ++q) points.xy[2 * q] = -points.xy[2 * q];  // in the y axis
}

// Whether the similarity search (search/hypotheses.h) finds one that places
// set 1 on set 2 at a chance of at most kSimilarityFirstChance; `found`
// takes it.
bool convincingSimilarity(const PointSet& first, const PointSet& second, const graphmatch::InterruptHook& interrupt,
                          Similarity& found) {
    const SimilaritySearch search = searchSimilarity(first, second, interrupt);
    found = search.similarity;
    return !search.seed.empty() && search.log10Chance <= kSimilarityFirstChance;
}

// The matching in the pipeline's order turned into the caller's.
void toCallersOrder(const DescribedProblem& problem, Matching& m) {
    if (!problem.swapped) return;
    std::vector<int> match(problem.n2, -1);
    std::vector<double> confidence(problem.n2, 0.0);
    for (int i = 0; i < problem.n1; ++i)
        if (m.match[i] >= 0) {
            match[m.match[i]] = i;
            confidence[m.match[i]] = m.confidence[i];
        }
    m.match = std::move(match);
    m.confidence = std::move(confidence);
}

std::vector<int> toPipelineOrder(const DescribedProblem& problem, const std::vector<int>& match) {
    if (!problem.swapped) return match;
    std::vector<int> out(problem.n1, -1);
    for (int i = 0; i < static_cast<int>(match.size()); ++i)
        if (match[i] >= 0 && match[i] < problem.n1) out[match[i]] = i;
    return out;
}

// The score of a matching in the pipeline's order on the affinities that
// `found` was scored on.
double scoreInOrder(const DescribedProblem& problem, const PointSetMatch& found, const std::vector<int>& inOrder) {
    if (found.sparse) return sparseMatchingScore(found.sparse->candidates, found.sparse->affinities, inOrder);
    return matchingScore(*found.affinities, inOrder, problem.n1, problem.n2);
}

// The share done of a stage that runs once per orientation of set 2, with
// `done` of the given orientation's turn done.
double orientationShare(const DescribedProblem& problem, int orientation, double done) {
    return (orientation + done) / problem.orientations;
}

Matching matchSmall(const DescribedProblem& problem, int orientation, const Affinities& a, Method method,
                    const PipelineParameters& p, double& score) {
    p.progress("matcher", orientationShare(problem, orientation, 0.0));
    Matching found = matchAffinities(method, a, problem.n1, problem.n2, p);
    score = matchingScore(a, found.match, problem.n1, problem.n2);
    p.progress("matcher", orientationShare(problem, orientation, 1.0));
    if (!p.refine) return found;
    p.progress("search", orientationShare(problem, orientation, 0.0));
    // The score's tables, built once for the search, the growth and the support.
    const detail::ActiveScore tables(a, static_cast<std::size_t>(problem.n1) * problem.n2, p.interrupt);
    std::vector<int> refined = refineMatching(a, problem.n1, problem.n2, found.match, p.interrupt, &tables);
    double refinedScore = matchingScore(a, refined, problem.n1, problem.n2);
    if (p.seedsPerTriangle > 0) {
        std::vector<int> grown =
            bestGrownMatching(a, problem.n1, problem.n2, p.seedsPerTriangle, p.growthWork, p.interrupt, p.threads,
                              &tables);
        const double grownScore = matchingScore(a, grown, problem.n1, problem.n2);
        if (grownScore > refinedScore) {
            refined = std::move(grown);
            refinedScore = grownScore;
        }
    }
    if (refinedScore > score) {
        // The confidence then comes from each pair's support in the refined
        // matching, which the matcher's values no longer describe.
        found.match = std::move(refined);
        score = refinedScore;
        found.confidence =
            matchConfidence(matchingSupport(a, problem.n1, problem.n2, found.match, p.interrupt, &tables),
                            problem.n1, problem.n2, found.match);
    }
    p.progress("search", orientationShare(problem, orientation, 1.0));
    return found;
}

}  // namespace

std::string pointSetProblem(const PointSet& set) {
    if (set.size() < 3) return "at least 3 points are needed";
    if (set.size() > kMaxPoints) return "at most " + std::to_string(kMaxPoints) + " points are supported in a set";
    for (const double coordinate : set.xy)
        if (!std::isfinite(coordinate)) return "every coordinate must be a finite number";
    return "";
}

namespace {

// pointSetsProblem from how each set is normalised.
std::string scaleProblem(const Normalisation& one, const Normalisation& two) {
    // The scale that takes set 1 to set 2 is about 2^e; a similarity's
    // scale, its inverse and the report's numbers need it well inside the
    // doubles' exponents (-1022 to 1023).
    const double e = (two.exponent - one.exponent) + std::log2(two.spread / one.spread);
    if (std::fabs(e) <= kWidestScaleExponent) return "";
    char text[200];
    std::snprintf(text, sizeof text,
                  "set 2 is about 2^%.0f times the size of set 1, more than the scale of a similarity can hold in a "
                  "double; give both sets in comparable units",
                  e);
    return text;
}

}  // namespace

std::string pointSetsProblem(const PointSet& first, const PointSet& second) {
    Normalisation one, two;
    normalisedPointSet(first, &one);
    normalisedPointSet(second, &two);
    return scaleProblem(one, two);
}

DescribedProblem describeProblem(const PointSet& callersFirst, const PointSet& callersSecond,
                                  const PipelineParameters& p, std::mt19937_64& random) {
    const auto start = std::chrono::steady_clock::now();
    p.progress("describe", 0.0);
    // Polled between the steps that each take a part of a second on the
    // largest sets.
    const graphmatch::InterruptPoll poll(p.interrupt);
    for (const PointSet* set : {&callersFirst, &callersSecond})
        if (const std::string problem = pointSetProblem(*set); !problem.empty())
            throw std::invalid_argument("point set " + std::to_string(set == &callersFirst ? 1 : 2) + ": " + problem);
    DescribedProblem problem;
    problem.start = random;
    problem.swapped = swapSets(callersFirst, callersSecond);
    const PointSet& first = problem.swapped ? callersSecond : callersFirst;
    const PointSet& second = problem.swapped ? callersFirst : callersSecond;
    problem.n1 = first.size();
    problem.n2 = second.size();
    problem.orientations = p.allowMirror ? 2 : 1;
    problem.large = problem.n1 > kSmallFirstSet;

    poll.check();
    Normalisation howFirst, howSecond;
    const PointSet one = normalisedPointSet(first, &howFirst);
    poll.check();
    PointSet two = normalisedPointSet(second, &howSecond);
    poll.check();
    const std::string scale =
        problem.swapped ? scaleProblem(howSecond, howFirst) : scaleProblem(howFirst, howSecond);
    if (!scale.empty()) throw std::invalid_argument(scale);
    problem.first = one;
    problem.second[0] = two;
    if (p.allowMirror) {
        problem.second[1] = two;
        mirror(problem.second[1]);
    }
    if (problem.large) {
        problem.stream = random();
        problem.seconds = secondsSince(start);
        p.progress("describe", 1.0);
        return problem;
    }
    if (p.similarityFirst) {
        // A similarity that places set 1 on set 2 far beyond chance leaves
        // the affinities over every candidate nothing to find.
        for (int o = 0; o < problem.orientations; ++o) {
            poll.check();
            problem.convincing[o] = convincingSimilarity(one, problem.second[o], p.interrupt, problem.similarity[o]);
            problem.fromSimilarity = problem.fromSimilarity || problem.convincing[o];
        }
        if (problem.fromSimilarity) {
            problem.seconds = secondsSince(start);
            p.progress("describe", 1.0);
            return problem;
        }
    }
    problem.settings = chooseSettings(problem.n1, problem.n2, p);
    const Settings& s = problem.settings;
    problem.triangles = firstSetTriangles(one, s, random);
    const std::vector<std::int32_t>& triangles = problem.triangles;
    p.progress("describe", 1.0);
    const MemoryStage stage = s.sampled ? MemoryStage::SampledTriangles : MemoryStage::SecondSetTriangles;
    duringStage(stage, problem.n1, problem.n2, p, [&] {
        for (int o = 0; o < problem.orientations; ++o) {
            p.progress("affinities", orientationShare(problem, o, 0.0));
            if (o == 1) mirror(two);
            if (s.sampled) {
                const auto local = localTriangles(two, s.nearestSecond, s.randomPairsSecond, random, p.interrupt);
                problem.orientation[o] =
                    buildSampledAffinities(one, two, triangles, local, s.neighbours, s.scale, p.interrupt, p.threads);
            } else {
                problem.orientation[o] =
                    buildAffinities(one, two, triangles, s.neighbours, s.scale, p.interrupt, p.threads);
            }
        }
    });
    p.progress("affinities", 1.0);
    problem.seconds = secondsSince(start);
    return problem;
}

namespace {

// Polishes best's matching (polish.h) and replaces it when the polish
// explains it (polishExplains) with a residual of at most `spacings` point
// spacings; whether it did, and in gated whether the polish went to the
// gated assignment at once.
bool polishReplaces(const DescribedProblem& problem, PointSetMatch& best, const PointSet& second, PolishStart how,
                    const PipelineParameters& p, bool& gated, double spacings = kPolishResidual) {
    PolishedMatching polished =
        polishMatching(problem.first, second, best.matching.match, best.matching.confidence, p.interrupt, how);
    gated = polished.gatedAtOnce;
    const double polishedScore = scoreInOrder(problem, best, polished.match);
    // A gated polish rightly leaves out points without a partner that the
    // search's matching pairs: compared with the search's pairs within the
    // gate alone, lone ones left out as the polish leaves out its own.
    double searchScore = best.score;
    if (polished.gatedAtOnce) {
        std::vector<int> explained = best.matching.match;
        for (int i = 0; i < problem.n1; ++i)
            if (explained[i] >= 0 &&
                !(squaredResidual(polished.fit, problem.first, i, second, explained[i]) <= polished.gate2))
                explained[i] = -1;
        leaveOutLonePairs(problem.first, explained, p.interrupt);
        searchScore = scoreInOrder(problem, best, explained);
    }
    // Against the search's whole score, also where the polish leaves
    // points out: a warp shows as far pairs too, and only the score
    // lost tells it from outliers of set 1.
    if (!polishExplains(polished, polishedScore, searchScore) || !(polished.residual <= spacings * polished.spacing))
        return false;
    best.matching.match = std::move(polished.match);
    best.matching.confidence = std::move(polished.confidence);
    best.score = polishedScore;
    best.polished = true;
    return true;
}

}  // namespace

namespace {

// The sizes, order and sets of `problem` with set 2 mirrored, as the one
// orientation of `mirrored`.
void mirroredSets(const DescribedProblem& problem, DescribedProblem& mirrored) {
    mirrored.n1 = problem.n1;
    mirrored.n2 = problem.n2;
    mirrored.swapped = problem.swapped;
    mirrored.first = problem.first;
    mirrored.second[0] = problem.second[0];
    mirror(mirrored.second[0]);
}

}  // namespace

PointSetMatch matchMirrored(const PointSet& first, const PointSet& second, const DescribedProblem& problem,
                            Method method, const PipelineParameters& parameters) {
    DescribedProblem mirrored;
    // As describeProblem with allowMirror: a similarity found first for the
    // mirror image matches it where it is convincing. Where set 2 as given
    // was matched from one, the mirror image has nothing else to be matched
    // by; a mirror image that none places convincingly finds nothing.
    bool convincing = false;
    Similarity similarity;
    if (!problem.large && parameters.similarityFirst) {
        PointSet two = problem.second[0];
        mirror(two);
        convincing = convincingSimilarity(problem.first, two, parameters.interrupt, similarity);
    }
    if (problem.fromSimilarity || convincing) {
        mirroredSets(problem, mirrored);
        mirrored.fromSimilarity = true;
        mirrored.convincing[0] = convincing;
        mirrored.convincing[1] = false;
        mirrored.similarity[0] = similarity;
    } else if (problem.large) {
        mirrored = problem;
        PointSet& two = mirrored.second[0];
        for (int q = 0; q < two.size(); ++q) two.xy[2 * q] = -two.xy[2 * q];
    } else if (!problem.settings.sampled) {
        // Every triangle of set 2 described: the mirrored orientation alone,
        // from set 1's triangles, needs no random stream.
        mirroredSets(problem, mirrored);
        mirrored.settings = problem.settings;
        mirrored.start = problem.start;
        const Settings& s = problem.settings;
        mirrored.orientation[0] = duringStage(MemoryStage::SecondSetTriangles, problem.n1, problem.n2, parameters, [&] {
            return buildAffinities(mirrored.first, mirrored.second[0], problem.triangles, s.neighbours, s.scale,
                                   parameters.interrupt, parameters.threads);
        });
    } else {
        PipelineParameters both = parameters;
        both.allowMirror = true;
        std::mt19937_64 random = problem.start;
        mirrored = describeProblem(first, second, both, random);
        mirrored.orientation[0] = std::move(mirrored.orientation[1]);
        mirrored.second[0] = std::move(mirrored.second[1]);
    }
    mirrored.orientations = 1;
    return matchProblem(mirrored, method, parameters);
}

bool preferredOrientation(const PointSetMatch& a, const PointSetMatch& b) {
    if (a.fromSimilarity != b.fromSimilarity) return a.fromSimilarity;
    return a.score > b.score;
}

SmallMatcher smallPathMatcher() {
    return [](const PointSet& first, const PointSet& second, Method method, const PipelineParameters& parameters,
              std::mt19937_64& random) {
        return matchProblem(describeProblem(first, second, parameters, random), method, parameters).matching;
    };
}

PointSetMatch matchProblem(const DescribedProblem& problem, Method method, const PipelineParameters& p) {
    const auto start = std::chrono::steady_clock::now();
    PointSetMatch best;
    bool any = false;
    for (int o = 0; o < problem.orientations; ++o) {
        PointSetMatch found;
        if (problem.fromSimilarity) {
            if (!problem.convincing[o]) continue;
            p.progress("search", orientationShare(problem, o, 0.0));
            auto sparse = std::make_shared<SparseMatching>(duringStage(
                MemoryStage::LargeSets, problem.n1, problem.n2, p, [&] {
                    return matchFromSimilarity(problem.first, problem.second[o], problem.similarity[o], method, p);
                }));
            sparse->fromHypothesis = true;
            found.fromSimilarity = true;
            found.matching.match = sparse->match;
            found.matching.confidence = sparse->confidence;
            found.score = sparse->score;
            found.sparse = std::move(sparse);
            p.progress("search", orientationShare(problem, o, 1.0));
        } else if (problem.large) {
            std::mt19937_64 random(problem.stream);
            auto sparse = std::make_shared<SparseMatching>(duringStage(
                MemoryStage::LargeSets, problem.n1, problem.n2, p,
                [&] { return matchLargeSets(problem.first, problem.second[o], method, p, random, smallPathMatcher()); }));
            found.matching.match = sparse->match;
            found.matching.confidence = sparse->confidence;
            found.score = sparse->score;
            found.sparse = std::move(sparse);
        } else {
            // A few points in a large set: noise hides their triangles among
            // the sampled ones, and a similarity verified on all of set 1 can
            // still find them. Kept when it explains more pairs than the
            // matcher's; one that explains every point of set 1 leaves the
            // matcher nothing to add, and it is not run.
            std::shared_ptr<SparseMatching> verified;
            int verifiedPairs = -1;
            if (problem.settings.sampled) {
                p.progress("search", orientationShare(problem, o, 0.0));
                verified = std::make_shared<SparseMatching>(matchByVerifiedSimilarity(
                    problem.first, problem.second[o], problem.orientation[o], method, p));
                if (verified->candidates.count() > 0)
                    verifiedPairs = explainedPairs(problem.first, problem.second[o], verified->match);
                p.progress("search", orientationShare(problem, o, 1.0));
            }
            if (verifiedPairs < problem.n1) {
                found.matching = duringStage(MemoryStage::Matcher, problem.n1, problem.n2, p, [&] {
                    return matchSmall(problem, o, problem.orientation[o], method, p, found.score);
                });
                found.affinities = &problem.orientation[o];
            }
            if (verifiedPairs == problem.n1 ||
                (verifiedPairs >= 0 &&
                 verifiedPairs > explainedPairs(problem.first, problem.second[o], found.matching.match))) {
                found.matching.match = verified->match;
                found.matching.confidence = verified->confidence;
                found.score = verified->score;
                found.affinities = nullptr;
                found.sparse = std::move(verified);
            }
        }
        found.mirrored = o == 1;
        if (!any || preferredOrientation(found, best)) best = std::move(found);
        any = true;
    }
    if (!any) {
        // A mirrored orientation that no similarity places convincingly
        // (matchMirrored): nothing found, every pair left to the completion.
        auto none = std::make_shared<SparseMatching>();
        none->candidates = CandidateSet::fromPairs(problem.n1, problem.n2, {});
        best.sparse = std::move(none);
        best.matching.match.assign(problem.n1, -1);
        best.matching.confidence.assign(problem.n1, 0.0);
        best.mirrored = false;
    }
    // Every point of the smaller set gets a partner; those the matcher left
    // out at confidence 0, placed in the orientation that won.
    const PointSet& second = problem.second[best.mirrored ? 1 : 0];
    graphmatch::InterruptPoll(p.interrupt).check();
    p.progress("polish", 0.0);
    completeMatching(problem.first, second, best.matching.match, best.matching.confidence, p.interrupt);
    // The polish runs on the orientation the scores chose, and only replaces
    // its matching where the fit explains the matches; a large path that
    // found no similarity leaves nothing to polish.
    const bool nothingFound = best.sparse && best.sparse->candidates.count() == 0;
    if (p.polish && !nothingFound) {
        const PolishStart how = best.sparse && best.sparse->fromHypothesis ? PolishStart::Partial : PolishStart::Assign;
        // A polish that reassigns every point fails where much of set 1 has
        // no partner (two views that overlap in part, keypoints that one view
        // alone holds): those points take partners and pull the refits. Where
        // the search of the large path left many points to the completion,
        // the gated start is tried, and kept when it also fits closely: a
        // warp's pairs that no one similarity explains fit loosely (see
        // polish.h). On a few points a gated fit explains most of them by
        // chance now and then (a mirror image among them).
        bool gated = false;
        if (!polishReplaces(problem, best, second, how, p, gated) && !gated) {
            const auto completed =
                std::count(best.matching.confidence.begin(), best.matching.confidence.end(), 0.0);
            if ((problem.large || problem.fromSimilarity) && completed >= kCompletedForGated * problem.n1)
                polishReplaces(problem, best, second, PolishStart::Gated, p, gated, kGatedResidual);
        }
        // A richer model than the similarity, where it explains the points
        // better (transform_models.h).
        const ModelMatching richer =
            fitTransformModel(problem.first, second, best.matching.match, best.matching.confidence,
                              static_cast<TransformModel>(p.transformModel), p.interrupt);
        if (!richer.match.empty()) {
            best.matching.match = richer.match;
            best.matching.confidence = richer.confidence;
            best.score = scoreInOrder(problem, best, best.matching.match);
            best.model = richer.model;
        }
    }
    p.progress("polish", 1.0);
    toCallersOrder(problem, best.matching);
    best.matching.seconds = problem.seconds + secondsSince(start);
    return best;
}

double scoreLike(const DescribedProblem& problem, const PointSetMatch& found, const std::vector<int>& match) {
    return scoreInOrder(problem, found, toPipelineOrder(problem, match));
}

void completeMatching(const PointSet& first, const PointSet& second, std::vector<int>& match,
                      std::vector<double>& confidence, const graphmatch::InterruptHook& interrupt) {
    const int n1 = first.size(), n2 = second.size();
    std::vector<char> taken(n2, 0);
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    std::vector<std::int32_t> rows;
    for (int i = 0; i < n1; ++i) {
        if (match[i] >= 0) {
            taken[match[i]] = 1;
            pairs.emplace_back(i, match[i]);
        } else {
            rows.push_back(i);
        }
    }
    if (rows.empty()) return;
    std::vector<std::int32_t> free;
    for (int a = 0; a < n2; ++a)
        if (!taken[a]) free.push_back(a);
    const Similarity t = fitSimilarityTrimmed(first, second, pairs);
    const std::size_t r = rows.size(), f = free.size();
    if (r * f <= kDenseCompletionPairs) {
        std::vector<double> squared(r * f);
        double largest = 0.0;
        for (std::size_t u = 0; u < r; ++u)
            for (std::size_t v = 0; v < f; ++v) {
                const double d2 = squaredResidual(t, first, rows[u], second, free[v]);
                squared[u * f + v] = std::isfinite(d2) ? d2 : 0.0;
                largest = std::max(largest, squared[u * f + v]);
            }
        // Gains largest - d^2 >= 0: an optimal assignment minimises the summed d^2.
        for (double& g : squared) g = largest - g;
        const std::vector<int> chosen =
            maximumGainAssignment(squared, static_cast<int>(r), static_cast<int>(f), interrupt);
        for (std::size_t u = 0; u < r; ++u)
            if (chosen[u] >= 0) {
                match[rows[u]] = free[chosen[u]];
                confidence[rows[u]] = 0.0;
            }
        return;
    }
    // Many points left: each takes the nearest free point to its image, in turn.
    FreePoints available(second);
    for (int a = 0; a < n2; ++a)
        if (taken[a]) available.take(a);
    graphmatch::InterruptPoll poll(interrupt);
    for (std::int32_t i : rows) {
        poll.add(64);
        double x, y;
        t.apply(first.xy[2 * i], first.xy[2 * i + 1], x, y);
        const std::int32_t chosen = available.nearest(x, y);
        if (chosen < 0) break;
        match[i] = chosen;
        available.take(chosen);
        confidence[i] = 0.0;
    }
}

}  // namespace matching
