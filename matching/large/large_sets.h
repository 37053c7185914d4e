// Matching large point sets: a bounded subproblem at the centre of both sets
// matched with the full third-order machinery, a matching grown outward from
// it through the neighbourhoods of set 1, and the matcher run over the few
// candidates that the grown matching proposes for each point.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "affinities/affinities.h"
#include "affinities/candidates.h"
#include "base/parameters.h"
#include "base/point_set.h"
#include "geometry/point_index.h"
#include "matchers/dense_matching.h"

namespace matching {

// The small-problem pipeline, as the seed calls it: the matching of two
// sets of a few dozen points under the given settings, its triangles drawn
// from `random`. The pipeline's entry point hands over its own
// (smallPathMatcher in point_set_matching.h), so that this path needs
// nothing above it.
using SmallMatcher =
    std::function<Matching(const PointSet&, const PointSet&, Method, const PipelineParameters&, std::mt19937_64&)>;

// The seed: the `firstPoints` points of set 1 nearest its spatial median
// against correspondingly many of set 2 (more when set 2 is denser), matched
// by `small`. Returns the set-2 partner of each set-1 point, -1 outside the
// seed or where the pair is not explained by the similarity that the seed's
// pairs imply.
std::vector<int> seedMatching(const PointSet& first, const PointSet& second, Method method,
                              const PipelineParameters& parameters, std::mt19937_64& random, int firstPoints,
                              const SmallMatcher& small);

// log10 of the probability that chance placements of set 1 explain it as
// well as the similarity that most pairs of `match` agree with does, against
// set 2's spacing around the partners (log10ChanceOfPlacement on a sample of
// set 1). 0 for fewer than three pairs.
double grownMatchingChance(const PointSet& first, const PointSet& second, const std::vector<int>& match);

// The typical squared descriptor difference of the triangles that a matched
// point makes with pairs of its matched neighbours: the kernel scale of the
// growth. `near` is set 1's neighbour table (n1 x k).
double matchedTriangleScale(const PointSet& first, const PointSet& second, const std::vector<std::int32_t>& near,
                            int k, const std::vector<int>& match, const graphmatch::InterruptHook& interrupt = {});

// Grows `match` outward: an unmatched set-1 point with at least three matched
// neighbours (two where no point has three) is proposed the free set-2 point
// nearest to where the similarity fitted to those neighbours takes it, and
// the pair is accepted when its triangles with the neighbours and their
// partners agree (mean affinity exp(-d^2 / scale) of at least exp(-3), d the
// descriptor difference times the triangle's shortest side). Points are added
// in waves, the best supported first, until none can be.
void growMatching(const PointSet& first, const PointSet& second, const std::vector<std::int32_t>& near, int k,
                  double scale, std::vector<int>& match, const graphmatch::InterruptHook& interrupt = {});

// For each set-1 point: the `count` set-2 points nearest to where the
// similarity fitted to its matched neighbours (trimmed, from at least three;
// else the similarity of the whole matching) takes it, the `count` nearest to
// where the similarity of the whole matching takes it, and its own partner.
CandidateSet proposeCandidates(const PointSet& first, const PointSet& second, const std::vector<std::int32_t>& near,
                               int k, const std::vector<int>& match, int count,
                               const graphmatch::InterruptHook& interrupt = {});

// A triangle of set 1 by its points, in increasing order.
using Triangle = std::array<std::int32_t, 3>;

// Every informative triangle of a point of set 1 with two of its
// kTriangleNeighbours nearest (of the neighbour table `near`, n1 x k): the
// angle at the point between 35 and 145 degrees and no side under half the
// longest; each once, sorted.
std::vector<Triangle> informativeTriangles(const PointSet& first, const std::vector<std::int32_t>& near, int k,
                                           const graphmatch::InterruptHook& interrupt = {});

// The entries the large path keeps per triangle of a list of that many:
// kMostEntriesPerTriangle, or fewer where the triangles are so many that
// their entries would pass kLargeEntryBudget (at least
// kLeastEntriesPerTriangle).
constexpr std::size_t kMostEntriesPerTriangle = 32;
constexpr std::size_t kLeastEntriesPerTriangle = 4;
constexpr std::size_t kLargeEntryBudget = 40000000;
std::size_t entriesPerTriangle(std::size_t triangles);

// Third-order affinities over the candidates: each listed triangle against
// every triple of its points' candidates with distinct set-2 points whose
// scaled descriptor difference d^2 (see growMatching) is at most 4 scale, at
// most entriesPerTriangle of least d^2 per triangle (so that sets where
// every triple looks alike, unrelated sets or candidates from a wrong
// similarity, keep time and memory linear in the points); affinity
// exp(-d^2 / scale). Room for about `expected` entries is reserved first (a
// list growing past tens of millions of entries copies them all at once).
// The triangles are taken in blocks on up to `threads` threads (0: every
// usable processor), with the same entries whatever their number.
Affinities candidateAffinities(const PointSet& first, const PointSet& second, const std::vector<Triangle>& triangles,
                               const CandidateSet& candidates, double scale,
                               const graphmatch::InterruptHook& interrupt = {}, std::size_t expected = 0,
                               int threads = 1);

// About how many entries candidateAffinities makes: the mean over a sample
// of kEstimateTriangles of the triangles, times their number.
double candidateEntriesEstimate(const PointSet& first, const PointSet& second, const std::vector<Triangle>& triangles,
                                const CandidateSet& candidates, double scale);

// The whole path for large sets, both already normalised: seed, growth,
// candidates and their affinities, the matcher over them, an optimal
// assignment and the search on the score. The matching may leave points
// unmatched; the affinities stay with it so that other matchings can be
// scored on them.
struct SparseMatching {
    CandidateSet candidates;
    Affinities affinities;
    std::vector<int> match;
    std::vector<double> confidence;
    double score = 0.0;
    bool fromHypothesis = false;  // grown from a similarity found anywhere, not from the centres
};
SparseMatching matchLargeSets(const PointSet& first, const PointSet& second, Method method,
                              const PipelineParameters& parameters, std::mt19937_64& random,
                              const SmallMatcher& small);

// For a few points sought in a large set, where the sampled triangles of
// set 2 hold few of set 1's own and noise hides them among the nearest
// descriptors: every entry of `affinities` (candidates i + a * n1, as the
// small path builds them) proposes the similarity of its three pairs, and
// the one that takes most points of set 1 to within half of set 2's spacing
// of a set-2 point seeds the large path's candidates and matcher. Each is
// verified from its triangle outwards and refitted on the way; where none
// explains all of set 1, the similarity that codes of near neighbours find
// (hypotheses.h) is counted too. Returns a matching with no candidates when
// no similarity explains at least half of set 1 (and at least four points).
SparseMatching matchByVerifiedSimilarity(const PointSet& first, const PointSet& second, const Affinities& affinities,
                                         Method method, const PipelineParameters& parameters);

// The large path's candidates and matcher from a similarity found first:
// each set-1 point that `similarity` takes to within half of set 2's spacing
// of a set-2 point paired with it (nearest pairs first), the candidates that
// matching proposes, and two rounds of the matcher over them.
SparseMatching matchFromSimilarity(const PointSet& first, const PointSet& second, const Similarity& similarity,
                                   Method method, const PipelineParameters& parameters);

// How many pairs of `match` the similarity fitted to them (trimmed) takes to
// within half of set 2's spacing of their partner.
int explainedPairs(const PointSet& first, const PointSet& second, const std::vector<int>& match);

}  // namespace matching
