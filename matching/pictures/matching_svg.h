// The picture of a matching, as SVG, and the similarity that lays set 2 over
// set 1 in it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/point_set.h"

namespace matching {

// What the picture says beyond the points: a title, the files' names, the
// method, each match's confidence (empty: none), and point numbers.
struct MatchingPicture {
    std::string title, firstName, secondName, method;
    std::vector<double> confidence;  // per point of set 1, 0 .. 1
    bool numbers = false;            // label each point with its number, from 1
    // With numbers: each point's id for its number, where the caller gave ids.
    std::vector<std::string> firstIds, secondIds;
};

// The similarity a = scale * R(angle) * b + (dx, dy) that maps set 2 onto set
// 1 with least squares over the pairs (i, match[i]) with use[i]; valid when
// at least two distinct points of set 2 take part.
struct OverlaySimilarity {
    bool valid = false;
    int pairs = 0;
    double scale = 1.0, angle = 0.0, dx = 0.0, dy = 0.0;
};
OverlaySimilarity fitOverlaySimilarity(const PointSet& first, const PointSet& second, const std::vector<int>& match,
                                       const std::vector<bool>& use);

// An SVG picture in three panels: set 1 and set 2, each scaled to its panel,
// with a line for each match; and set 2 laid over set 1 by the similarity
// fitted to the more confident half of the matches (all of them without
// confidence), which shows at a glance how well the matching explains the
// sets. Lines are green when a match agrees with `truth`, red when not, grey
// for outliers of set 1 (hollow); without truth (empty) they are blue, their
// opacity following the confidence. Set-2 points without a partner (no true
// one, or matched by no point) are drawn hollow grey.
void writeMatchingSvg(std::ostream& out, const PointSet& first, const PointSet& second,
                      const std::vector<int>& match, const std::vector<int>& truth,
                      const MatchingPicture& labels = {});

}  // namespace matching
