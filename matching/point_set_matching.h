// The whole pipeline on two point sets: the sets put in a fixed order (the
// smaller first), normalised coordinates, and then one of four paths.
// - Small problems whose similarity is found first (similarityFirst): where
//   codes of near neighbours find one that places set 1 on set 2 far beyond
//   chance, the large path's candidates and matcher over the pairs it
//   proposes; the score is then the candidates' (as on the large path).
// - Other small problems (set 1 of at most kSmallFirstSet points, set 2 of
//   at most kAllTriplesMaxPoints): triangles and search settings chosen for the
//   sizes, third-order affinities over every candidate in one or both
//   orientations of set 2, a matcher (the dense cores, as the MEX functions
//   run them) and the discrete matching.
// - A few points in a larger set 2 (chooseSettings' `sampled`): set 2's
//   triangles sampled around each point, and a similarity verified on all
//   of set 1 kept where it explains more than the matcher's matching.
// - Larger sets: a seed matched as a small problem, grown outward (or a
//   similarity found anywhere, where the sets overlap in part), and the
//   matcher over the few candidates per point that the growth proposes.
// Points the matching leaves out are completed at confidence 0, and then the
// geometric polish (assignment/polish.h, parameters.polish) may reassign them
// under the similarity they imply, leaving out set-1 points that have no
// partner near their image where the data show outliers in set 1.
#pragma once

#include <memory>
#include <random>
#include <string>

#include "affinities/sampling.h"
#include "geometry/point_index.h"
#include "large/large_sets.h"
#include "matchers/dense_matching.h"

namespace matching {

// The largest set 1 (the smaller set) matched over every candidate.
constexpr int kSmallFirstSet = 60;

// log10 of the chance at or below which a similarity found first matches a
// small problem (PipelineParameters::similarityFirst).
constexpr double kSimilarityFirstChance = -12.0;

// The widest ratio of the two sets' sizes, as a power of two, that the
// pipeline takes: a scale of 2^1000 and its inverse are ordinary doubles.
constexpr double kWidestScaleExponent = 1000.0;

// The largest set the pipeline takes: beyond the small path, time and
// memory grow about linearly with the sets (a few KB per point) whatever
// the points' layout.
constexpr int kMaxPoints = 200000;

// Why a caller's set cannot be matched, or "" when it can: fewer than 3 or
// more than kMaxPoints points, or a coordinate that is not a finite number.
// Every front end refuses a set with this text after the set's name.
std::string pointSetProblem(const PointSet& set);

// Why two sets that each pass pointSetProblem cannot be matched together, or
// "" when they can: sets whose sizes differ by more than a similarity's
// scale can hold in a double (one at 1e300, the other at 1e-300).
std::string pointSetsProblem(const PointSet& first, const PointSet& second);

// A problem ready for the matchers. n1 <= n2 are the sizes in the pipeline's
// own order: set 1 is the smaller set (on equal sizes the one whose sorted
// coordinates come first), so that the result does not depend on the order
// the sets are given in; `swapped` says that set 1 is the caller's second.
struct DescribedProblem {
    int n1 = 0, n2 = 0;
    bool swapped = false;
    bool large = false;             // the seed-and-grow path
    Settings settings;              // the small path's settings
    Affinities orientation[2];      // small path: set 2 as given and, with allowMirror, mirrored
    int orientations = 1;
    PointSet first, second[2];      // the normalised sets, in this order (second[1] mirrored)
    std::vector<std::int32_t> triangles;  // small path: set 1's triangles, as the affinities list them
    // Small path matched from a similarity found first (similarityFirst):
    // the orientations whose search found a convincing one, and that one.
    // No affinities and no triangles are described then.
    bool fromSimilarity = false;
    bool convincing[2] = {false, false};
    Similarity similarity[2];
    std::uint64_t stream = 0;       // large path: the random stream of its seed
    std::mt19937_64 start;          // the generator as describeProblem got it, to describe the problem again
    double seconds = 0.0;           // time taken to describe the problem
};

DescribedProblem describeProblem(const PointSet& first, const PointSet& second, const PipelineParameters& parameters,
                                  std::mt19937_64& random);

struct PointSetMatch {
    Matching matching;              // in the caller's order: match[i] for the caller's set-1 point i
    double score = 0.0;             // tolbin score of the matching on the affinities it came from
    bool mirrored = false;          // set 2 was matched as its mirror image
    bool polished = false;          // the geometric polish (polish.h) replaced the search's matching
    // Matched from a similarity found first (DescribedProblem::fromSimilarity):
    // its score is on the candidates that similarity proposed.
    bool fromSimilarity = false;
    // The model the final matching was reassigned under (transform_models.h).
    TransformModel model = TransformModel::Similarity;
    // What the score was taken on, so that other matchings can be scored the same way.
    const Affinities* affinities = nullptr;     // small path
    std::shared_ptr<const SparseMatching> sparse;  // large path
};

// The matcher on each orientation; the one whose matching scores higher is
// kept. Its seconds include the description of the problem.
PointSetMatch matchProblem(const DescribedProblem& problem, Method method, const PipelineParameters& parameters);

// The matching of set 2 mirrored alone: the orientation that allowMirror
// adds, matched on the same triangles and random streams, so that its score
// is the one allowMirror would compare.
PointSetMatch matchMirrored(const PointSet& first, const PointSet& second, const DescribedProblem& problem,
                            Method method, const PipelineParameters& parameters);

// Whether `a` is kept over `b` when both orientations of set 2 are matched:
// one matched from a convincing similarity over one that is not (their
// scores are on different affinities), else the higher score.
bool preferredOrientation(const PointSetMatch& a, const PointSetMatch& b);

// describeProblem then matchProblem, the matching alone: what the large
// path's seed runs on the sets' centres.
SmallMatcher smallPathMatcher();

// The score of another matching (in the caller's order, such as the truth)
// on the affinities that `found` was scored on.
double scoreLike(const DescribedProblem& problem, const PointSetMatch& found, const std::vector<int>& match);

// Pairs every unmatched point of the smaller set with a free point of the
// other, nearest under the similarity fitted to the matched pairs, at
// confidence 0: an optimal assignment on squared distances while the points
// left and the free ones make at most kDenseCompletionPairs pairs (its cost
// grows as their cube when distances tie), else each point in turn takes
// the nearest free one. Sets in the pipeline's order (n1 <= n2).
constexpr std::size_t kDenseCompletionPairs = 250000;
void completeMatching(const PointSet& first, const PointSet& second, std::vector<int>& match,
                      std::vector<double>& confidence, const graphmatch::InterruptHook& interrupt = {});

}  // namespace matching
