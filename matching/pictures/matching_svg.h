// The picture of a matching, as SVG, and the similarity that lays set 1 over
// set 2 in it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/point_set.h"
#include "pipeline/match_report.h"

namespace matching {

// At most this many points of each set, and this many match lines, are
// drawn: more make one blot at the picture's size, and a file that renders
// slowly.
constexpr int kMostDrawnPoints = 2000;
constexpr int kMostDrawnLines = 1000;

// What the picture says beyond the points: a title, the files' names, the
// method, each match's confidence (empty: none), point numbers, which way y
// grows, and the report whose similarity and warnings it shows.
struct MatchingPicture {
    std::string title, firstName, secondName, method;
    std::vector<double> confidence;  // per point of set 1, 0 .. 1
    bool numbers = false;            // label each point with its number, from 1
    // With numbers: each point's id for its number, where the caller gave ids.
    std::vector<std::string> firstIds, secondIds;
    // Image coordinates: y grows downward, as pixel rows do. Otherwise y
    // grows upward, as in a plot of the data.
    bool yDown = false;
    // The report on this matching: its similarity lays set 1 over set 2 and
    // is written out, its warnings are written below. Without one the
    // picture fits its own similarity (fitOverlaySimilarity) and has no
    // warnings to show.
    std::optional<MatchReport> report;
};

// The similarity b = scale * R(angle) * a + (dx, dy) that maps set 1 onto
// set 2 with least squares over the pairs (i, match[i]) with use[i], in the
// report's direction; valid when at least two distinct points of set 1 take
// part.
struct OverlaySimilarity {
    bool valid = false;
    int pairs = 0;
    double scale = 1.0, angle = 0.0, dx = 0.0, dy = 0.0;
};
OverlaySimilarity fitOverlaySimilarity(const PointSet& first, const PointSet& second, const std::vector<int>& match,
                                       const std::vector<bool>& use);

// An SVG picture in three panels: set 1 and set 2, each scaled to its panel,
// with a line for each match; and set 1 laid over set 2 by the report's
// similarity (without a report, by the one fitted to the more confident half
// of the matches, all of them without confidence), which shows at a glance
// how well the matching explains the sets. Matched points are filled,
// points without a match hollow. Lines are green when a match agrees with
// `truth`, red when not, grey from outliers of set 1 (which are drawn grey,
// as are set 2's); without truth (empty) they are blue, their opacity
// following the confidence. Past kMostDrawnPoints points of a set, or
// kMostDrawnLines matches, an even selection is drawn: points of set 1
// evenly over its order, their partners and set 2's unmatched points in
// proportion, lines evenly over the drawn matched points of set 1; the
// caption then says how many of how many.
void writeMatchingSvg(std::ostream& out, const PointSet& first, const PointSet& second,
                      const std::vector<int>& match, const std::vector<int>& truth,
                      const MatchingPicture& labels = {});

}  // namespace matching
