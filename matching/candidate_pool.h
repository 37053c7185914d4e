// A choice among the search's candidate matchings by how well one similarity
// explains each. The third-order score compares triangles locally: among many
// outliers of set 2, a matching of locally similar but unrelated triangles can
// outscore the true one. Globally the true pairs fit one similarity to within
// the noise, and a wrong matching does not: each candidate is polished
// (polish.h) and the one whose pairs lie closest to their partners relative
// to set 2's local spacing (pairEvidence) wins where it clearly beats the
// search's own (the highest score).
#pragma once

#include <vector>

#include "affinities.h"
#include "point_index.h"
#include "point_set.h"
#include "polish.h"

namespace matching {

// The grown matchings (refinement.h) the search keeps for the pool, besides
// the matcher's refined matching.
constexpr int kPoolGrown = 4;

struct PoolCandidate {
    std::vector<int> match;           // per set-1 point, every point matched (completed)
    std::vector<double> confidence;   // per set-1 point, as robustSimilarity's seeds read it
    double score = 0.0;               // third-order score
};

struct PoolChoice {
    int chosen = 0;                   // index into the pool; 0 is the search's own matching
    PolishedMatching polished;        // the chosen candidate polished
    std::vector<double> evidence;     // per candidate, pairEvidence of its polish
};

// How far a matching's pairs under t are from chance, in nats: the sum over
// matched set-1 points of -log u, u = (d / d_k)^2 with d the distance from the
// point's image to its partner and d_k to its kEvidenceNeighbour-th nearest
// set-2 point (at most 1, each term at most kEvidenceCap). Relative to the
// local spacing of set 2, so that a fit into its dense middle gains nothing
// by the density alone.
constexpr int kEvidenceNeighbour = 2;
constexpr double kEvidenceCap = 10.0;
double pairEvidence(const Similarity& t, const PointSet& first, const PointSet& second, const PointIndex& index,
                    const std::vector<int>& match);

// The pool's best explanation, in the pipeline's order (n1 <= n2). pool[0] is
// the search's matching, the rest highest score first. Another candidate is
// chosen where its polish has kEvidenceMargin more evidence than the
// search's (the first of equals), at least kEvidencePerPoint per set-1 point
// (chance gives about 1: -log u of a uniform u), and a residual
// polishExplains accepts; otherwise chosen is 0 and polished is pool[0]'s
// polish. A margin of 2 let wrong candidates win on 10 inliers among 100
// outliers (82.8% -> 81.0%), 8 does not.
constexpr double kEvidenceMargin = 8.0;
constexpr double kEvidencePerPoint = 1.5;
PoolChoice choosePolishedCandidate(const PointSet& first, const PointSet& second,
                                   const std::vector<PoolCandidate>& pool);

}  // namespace matching
