// The pipeline's parameters, and its choice of matcher.
#pragma once

#include <string>

#include "progress.h"
#include "interrupt.h"

namespace matching {

// The largest set 2 whose every triangle buildAffinities describes (its
// memory grows as n^3; memory/out_of_memory.cpp holds the bytes per
// triangle). Above the pipeline's allTriplesMaxPoints (this by default) it
// samples set-2 triangles instead, in a fixed budget of memory.
constexpr int kAllTriplesMaxPoints = 250;

// The map of the plane fitted to the matching after the similarity polish
// (assignment/transform_models.h); Auto keeps a richer one only where it
// explains the points better by more than its extra freedom allows.
enum class TransformModel { Similarity, Affine, Homography, Warp, Auto };

// The models' names, in the enumeration's order, as the front ends take them.
inline constexpr const char* kTransformModelNames[] = {"similarity", "affine", "homography", "warp", "auto", nullptr};

inline const char* transformModelName(TransformModel model) { return kTransformModelNames[static_cast<int>(model)]; }

// 0 for trianglesPerPoint, neighbours or affinityScale lets the pipeline
// choose the value from the problem (see chooseSettings).
struct PipelineParameters {
    int trianglesPerPoint = 0;   // random triangles that contain each point of set 1
    int neighbours = 0;          // nearest set-2 descriptors taken per triangle
    double affinityScale = 0.0;  // exp(-d^2 / scale)
    int walkIterations = 100;
    double walkAlpha = 0.5;
    // sunmere's normalisation: one block pass over the rows (doc/accuracy.md
    // compares it with the stripe sweeps of mode 2).
    int powerMode = 1;
    int powerWeighted = 1;
    // sunmere adds its start to the accumulator in every iteration: a small
    // uniform start keeps that constant prior from outweighing the affinities.
    double powerStart = 0.1;
    bool allowMirror = false;    // also try set 2 mirrored, keep the better score
    // After the matcher, a local search on the third-order score (moves to
    // free points and swaps) from its discretised result, and matchings
    // grown from the first seedsPerTriangle entries of each set-1 triangle
    // in about growthWork operations; the highest score is kept. The matcher
    // alone misses the true matching on many problems where it scores highest
    // (doc/accuracy.md, "The settings the pipeline chooses", gives figures).
    bool refine = true;
    int seedsPerTriangle = 30;
    double growthWork = 2.6e8;
    // After the search, the geometric polish (assignment/polish.h): the matching
    // reassigned under the similarity it implies, kept where that explains
    // the matches.
    bool polish = true;
    // Small problems: where a similarity found first from codes of near
    // neighbours (search/hypotheses.h) is convincing, the candidates it
    // proposes and the matcher over them, as the large path runs them,
    // instead of the affinities over every candidate.
    bool similarityFirst = true;
    // After the polish, the model fitted to the matching (a TransformModel,
    // named by kTransformModelNames): Auto tries each richer one.
    int transformModel = static_cast<int>(TransformModel::Auto);
    // Above this size of set 2 its triangles are sampled, in a budget of
    // this many descriptors (their bytes each, with the lists and the search
    // tree: memory/out_of_memory.cpp).
    int allTriplesMaxPoints = kAllTriplesMaxPoints;
    double sampledDescriptors = 25e6;
    // Threads of one match (0: every processor the process may use); the
    // result is the same whatever their number.
    int threads = 1;
    // Polled by the matchers, the refinement and the growth while they run
    // (every few milliseconds of work, from whichever thread runs them); when
    // it asks to stop, the pipeline throws graphmatch::Interrupted. Never
    // changes a result.
    graphmatch::InterruptHook interrupt;
    // Told each stage as it runs (base/progress.h), on the calling thread
    // only. Never changes a result.
    ProgressHook progress;
    // Whether the front end shows the stages as they run: the program's bar
    // and summary line (on by default there; --quiet clears it), Python's
    // and MATLAB's lines per stage. The pipeline itself reads `progress`.
    bool showProgress = false;
};

enum class Method { RandomWalk, PowerIteration };

// The two matchers, in the order that tables and experiments list them.
constexpr Method kMethods[2] = {Method::RandomWalk, Method::PowerIteration};

// A matcher's name in tables and messages.
inline const char* methodName(Method method) {
    return method == Method::RandomWalk ? "random walk (dravel)" : "power iteration (sunmere)";
}

// Its key, as the front ends' method option takes it: "walk" or "power".
inline const char* methodKey(Method method) { return method == Method::RandomWalk ? "walk" : "power"; }

// The matcher of a key into `method`; false, and `method` unchanged, for
// any other text.
inline bool methodOfKey(const std::string& key, Method& method) {
    for (const Method m : kMethods)
        if (key == methodKey(m)) {
            method = m;
            return true;
        }
    return false;
}

}  // namespace matching
