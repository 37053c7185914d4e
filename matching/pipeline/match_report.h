// What a caller can act on besides the matching itself: the similarity that
// the matched pairs imply, in the caller's coordinates, how well it fits, and
// warnings about results that should not be trusted, each saying what to do.
// Every front end (the program, Python, MATLAB) shows the same report.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/parameters.h"
#include "base/point_set.h"
#include "geometry/plane_map.h"
#include "point_set_matching.h"

namespace matching {

struct MatchWarning {
    // "degenerate", "few-points", "far-outliers", "mirrored", "low-confidence",
    // "poor-fit" or "ambiguous" (see reportOn).
    std::string code;
    // One sentence: what is wrong and what to do about it.
    std::string text;
};

struct MatchReport {
    // The similarity the matched pairs imply, in the caller's coordinates:
    // set-2 point ~ scale * R(rotation) * (set-1 point, y negated first when
    // mirrored) + (tx, ty).
    double scale = 1, rotation = 0, tx = 0, ty = 0;  // rotation in radians, in (-pi, pi]
    bool mirrored = false;
    bool polished = false;   // the geometric polish replaced the search's matching (PointSetMatch::polished)
    double residual = 0;     // RMS distance of the pairs the trimmed fit keeps, in set-2 units
    int pairsFitted = 0;     // pairs the trimmed fit kept
    double score = 0;        // the matching's third-order score (PointSetMatch::score)
    std::optional<double> trueScore;  // when the caller knows the true matching
    std::vector<MatchWarning> warnings;
    // The model the final matching was reassigned under (PointSetMatch::model):
    // "similarity", "affine", "homography" or "warp", refitted to the pairs
    // in the caller's coordinates. modelMatrix: an affine map's or a
    // homography's 3 x 3 matrix, row-major, acting on (x, y, 1) of set 1
    // (y negated first when mirrored), a homography's scaled to a last
    // entry of 1; empty for the others. A warp's size: the largest and the
    // median distance, over the matched points of set 1, between where it
    // and the similarity above take them, in set-2 units. modelResidual: the
    // RMS distance of the pairs its trimmed fit keeps (the similarity's
    // residual for a similarity).
    const char* model = "similarity";
    std::vector<double> modelMatrix;
    double warpLargest = 0, warpMedian = 0;
    double modelResidual = 0;
    // The model's map in the pipeline's coordinates, between the affine maps
    // that take a caller's set-1 point there (mirrored first when the report
    // is) and bring the result back to set 2's coordinates: applyModel
    // takes a caller's set-1 point where the model says it lies in set 2.
    PlaneMap modelMap;
    double modelIn[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, modelOut[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    void applyModel(double x, double y, double& outX, double& outY) const;
    // The pairs the caller gets (matchPointSets: those of at least the
    // minimum confidence), and the points of set 1 and of set 2 left
    // without a partner.
    int matched = 0;
    int unmatched[2] = {0, 0};
};

// The caller's ids of the points of each set (as read from an id column),
// by which a warning names a point beside its coordinates; either may be
// empty, and the points are then named by their coordinates alone.
struct PointIds {
    std::vector<std::string> first, second;
};

// Whether a warning of this code says that the result is probably wrong:
// "low-confidence", "poor-fit" and "mirrored" (the program's --strict exits
// with its own code on them). The others say that it may be: a guess among
// few points, a symmetric copy, points that make poor triangles.
bool saysProbablyWrong(const std::string& code);

// A confidence below this is low.
constexpr double kLowConfidence = 0.1;

// A set at most this thin (RMS spread across its principal axis over the
// spread along it) is on a line when its width is below 3 times the
// residual; below kExactlyFlat, whatever the residual. With exact
// coordinates even a set 1e-12 as wide as long is matched right.
constexpr double kThinSet = 0.1;
constexpr double kExactlyFlat = 1e-13;

// A residual below this many spacings of set 2: coordinates exact to
// rounding, which leave no other placement of a few points.
constexpr double kExactResidual = 1e-6;

// A second similarity that explains at least this share of what the fit
// explains makes the matching ambiguous.
constexpr double kAmbiguousShare = 0.8;

// Fills the report from the caller's two sets (as given to describeProblem)
// and the pipeline's result: the similarity fitted to the pairs, trimmed of
// far points, and the warnings in the order of their codes above
// (doc/program.md says when each comes, and how chance is judged). `matchMirrored`
// matches set 2 mirrored; it runs only when allowMirror is off and the fit
// is weak, for the "mirrored" warning, whose text names the option as
// `frontEnd` writes it. A warning that names a point gives its id from `ids`.
MatchReport reportOn(const PointSet& first, const PointSet& second, const PointSetMatch& found,
                     const PipelineParameters& parameters, FrontEnd frontEnd,
                     const std::function<PointSetMatch()>& matchMirrored, const PointIds& ids = {});

}  // namespace matching
