// What a caller can act on besides the matching itself: the similarity that
// the matched pairs imply, in the caller's coordinates, how well it fits, and
// warnings about results that should not be trusted, each saying what to do.
// Every front end (the program, Python, MATLAB) shows the same report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/parameters.h"
#include "base/point_set.h"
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
};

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
// and the pipeline's result. The fit leaves out pairs with a far point
// (normalisation.h). The warnings, in this order:
// - "degenerate": a set with fewer than 3 distinct points, with repeated
//   points, or on a line (see kThinSet);
// - "few-points": the smaller set's m points placed among the larger's N
//   where chance placements are expected, N (N - 1) / 16^(m - 2) >= 1 (3
//   among 30, 5 among 100, 10 among 200,000), unless the fit is exact;
// - "far-outliers": a set with far points, which the normalisation left out;
// - "mirrored": with allowMirror off and a weak matching (most confidences
//   below kLowConfidence, or a quarter of its pairs more than half of set
//   2's median spacing from where the fitted similarity takes them), the
//   mirrored orientation is matched as allowMirror would match it, and
//   scores higher with three quarters of its pairs that close (and more
//   than the matching found); the text names the front end's option,
//   `allowMirrorOption`;
// - "low-confidence": most confidences below kLowConfidence and fewer than
//   half of the pairs within one spacing of where the fit takes them; or,
//   without that, "few-points" or "mirrored", a fit that chance explains as
//   well (below);
// - "poor-fit": fewer than half within one spacing, with confident matches;
// - "ambiguous": a second, clearly different similarity explains about as
//   much as the fit (below), as on a grid.
// On a dense set any placement lands most points within a spacing of a
// point, so the fit is judged against chance instead: the smaller set's
// points are trials, each explained when its image lies within radius r of
// a point of the larger set, which a similarity unrelated to the data does
// with probability 1 - exp(-rho pi r^2), rho the larger set's density near
// the image (from its 8 nearest points). The binomial tail of the count
// explained, times the similarities a search can tell apart (one for each
// two pairs of points, n1 (n1 - 1) n2 (n2 - 1), or fewer: two points of the
// smaller set placed among the larger's N at radius r, (N / lambda)^2 with
// lambda = rho pi r^2; times the radii tried), is the number of chance
// similarities expected to explain as many; at 1 or more the fit is chance. r is the one that makes the fit least likely by
// chance, each image's distance to its nearest point in turn: it follows
// the fit's own residual, not the set's spacing. Ambiguous: the fit
// composed with a self-similarity of the larger set (two near-neighbour
// pairs taken one onto the other: a lattice's step, a turn by 90, 60 or 180
// degrees), refitted, explains at radius r at least kAmbiguousShare of what
// the fit explains, and is no chance, and moves the images by half a
// spacing or more.
// Low confidences alone are no warning: the power iteration's values lie
// close together on many sound matchings (sets of 60 points with noise of a
// sixth of their spacing, matched 97% right, with most confidences below
// 0.1). No warning comes on noise-free synthetic problems, nor on noisy ones
// with up to a quarter outliers (python/bench/warning_rates.py).
MatchReport reportOn(const PointSet& first, const PointSet& second, const ProblemAffinities& problem,
                     const PointSetMatch& found, Method method, const PipelineParameters& parameters,
                     const std::string& allowMirrorOption = "--allow-mirror");

}  // namespace matching
