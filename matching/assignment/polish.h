// The geometric polish after the search: the similarity that the matched
// pairs imply, fitted robustly, and the matching reassigned optimally under
// it (squared distances), refitted and reassigned until nothing changes.
// The search's third-order matching tolerates noise by the shapes of whole
// triangles; once it has found the transformation, the nearest partner under
// that transformation is the better guess for each point where the sets
// differ by a similarity and noise. Where they differ by more (a non-rigid
// deformation), the polished matching explains the pairs worse and loses
// score, and the search's matching is kept (polishExplains).
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/point_set.h"
#include "geometry/point_index.h"

namespace matching {

// The similarity taking `from` to `to` over the listed pairs (set-1 point,
// set-2 point), robust to wrong pairs: started from the two of the most
// confident pairs (confidence, one value per pair) whose similarity takes
// most pairs within closeRadius of their partner, then the trimmed fit
// (fitSimilarityTrimmed) over the pairs that start takes that close. A
// least-squares start over all pairs follows a wrong pair far from the
// others (its leverage), and the trimming does not recover from it.
Similarity robustSimilarity(const PointSet& from, const PointSet& to,
                            const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs,
                            const std::vector<double>& confidence, double closeRadius,
                            const graphmatch::InterruptHook& interrupt = {});

// The median distance from a point to its nearest other point; 0 for fewer
// than two points.
double medianSpacing(const PointSet& set, const graphmatch::InterruptHook& interrupt = {});

struct PolishedMatching {
    std::vector<int> match;          // per set-1 point, its set-2 point or -1 (left out by the gate)
    // From the reassignment's margin: tanh((d_next^2 - d^2) / (4 sigma^2))
    // for a point at distance d from its partner and d_next from the nearest
    // other set-2 point, under the fit; the likelihood ratio of the two under
    // Gaussian noise of sigma per coordinate, mapped to 0..1. 0 when another
    // point is nearer (the one-to-one constraint chose) and for points left out.
    std::vector<double> confidence;
    Similarity fit;
    double sigma = 0.0;     // noise per coordinate that the pairs' median distance implies
    double residual = 0.0;  // RMS distance of the pairs within 2.5 times the median distance
    double spacing = 0.0;   // median nearest-neighbour distance of set 2
    int iterations = 0;     // reassignments made
    int leftOut = 0;        // set-1 points the distance gate left unmatched
    // Whether the gated assignment followed the start at once, and the
    // squared distance of its gate.
    bool gatedAtOnce = false;
    double gate2 = 0.0;
};

// The polish of a matching between two sets in the pipeline's order (every
// set-1 point matched, n1 <= n2): fit, reassign, refit, at most
// kPolishIterations times. When the data show outliers in set 1 (at least
// kSetOneOutliers of the pairs, and two, farther than kPolishGate sigma),
// the gated assignment follows: set-1 points with no free partner within
// kPolishGate sigma of their image are left unmatched, sigma measured again
// in the pairs kept after each round. Otherwise every set-1 point keeps a
// partner.
// How the polish starts: reassigning every set-1 point under the robust
// fit (Assign); going to the gated assignment at once when that fit explains
// under kMostlyExplained of the pairs (Partial: a matching found from a
// similarity hypothesis, where the sets may overlap in part); or going there
// at once whatever it explains (Gated: the pairs the fit explains give the
// noise, and a share of set 1 without a partner cannot pull the refits).
enum class PolishStart { Assign, Partial, Gated };

PolishedMatching polishMatching(const PointSet& first, const PointSet& second, const std::vector<int>& match,
                                const std::vector<double>& confidence,
                                const graphmatch::InterruptHook& interrupt = {},
                                PolishStart how = PolishStart::Assign);

// Below this share of the pairs within half a spacing of the robust start,
// the matching is taken as mostly unexplained (see polish.cpp); its gated
// pairs are then kept where at least kPairedNeighbours of the point's
// kLonePairNeighbours nearest are paired too, and the gate is kOverlapGate
// sigma.
constexpr double kMostlyExplained = 0.7;
constexpr int kLonePairNeighbours = 8;
constexpr int kPairedNeighbours = 2;
constexpr double kOverlapGate = 3.5;

// The matching's pairs (set-1 point, its partner) in set 1's order, and the
// confidence of each, for the fits that follow a matching.
void matchedPairs(const std::vector<int>& match, const std::vector<double>& confidence,
                  std::vector<std::pair<std::int32_t, std::int32_t>>& pairs, std::vector<double>& pairConfidence);

// Leaves out the pairs of set-1 points of which fewer than kPairedNeighbours
// of the kLonePairNeighbours nearest are paired: a point outside the part
// that the sets share lands near a set-2 point by chance now and then, and
// alone, where a point inside it has paired neighbours.
void leaveOutLonePairs(const PointSet& first, std::vector<int>& match, const graphmatch::InterruptHook& interrupt = {});

// The polish's assignment step on set 1's images under any map (`images`,
// point i the image of set 1's point i): the optimal one-to-one assignment on
// squared distances, and with a finite gate2 the gated one.
std::vector<int> assignImages(const PointSet& images, const PointSet& second, const PointIndex& index,
                              const graphmatch::InterruptHook& interrupt = {}, double gate2 = HUGE_VAL);

constexpr int kPolishIterations = 10;
constexpr double kPolishGate = 5.0;
constexpr double kSetOneOutliers = 0.05;

// Whether the polished matching replaces the search's: its residual at most
// kPolishResidual spacings and its third-order score at least kPolishScore of
// the search's (doc/accuracy.md, "The polish's thresholds", gives the
// measurements behind both).
constexpr double kPolishResidual = 1.5;
constexpr double kPolishScore = 0.9;
bool polishExplains(const PolishedMatching& polished, double polishedScore, double searchScore);

// The gated polish tried after a failed one on the large path, where at least
// kCompletedForGated of set 1's points were left to the completion (pairs at
// confidence 0), replaces the search's matching only with a residual of at
// most kGatedResidual spacings as well.
constexpr double kCompletedForGated = 0.1;
constexpr double kGatedResidual = 0.5;

}  // namespace matching
