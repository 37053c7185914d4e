// Reading point sets from CSV files and writing matchings as CSV and SVG
// (the picture in matching_svg.cpp).
#pragma once

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dense_matching.h"

namespace matching {

// A problem with an input file: the message names the file and, for a bad
// row, its line number.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One point per line as "x,y" (blanks around the numbers allowed). Blank
// lines and lines starting with '#' are skipped, as is a UTF-8 byte-order
// mark; the first line may be a header of two fields that are not numbers,
// such as "x,y" or "x1,y1". `name` is used in messages, which quote at most
// a short, escaped excerpt of a bad line.
PointSet readPoints(std::istream& in, const std::string& name);
// The file at `path`, or standard input for "-"; errors give the reason.
PointSet readPointsFile(const std::string& path);

// "point1,point2,confidence": one line for each matched point of set 1,
// points numbered from 1 in the order of their files.
void writeMatches(std::ostream& out, const Matching& matching);

// What the picture says beyond the points: a title, the files' names, the
// method, each match's confidence (empty: none), and point numbers.
struct MatchingPicture {
    std::string title, firstName, secondName, method;
    std::vector<double> confidence;  // per point of set 1, 0 .. 1
    bool numbers = false;            // label each point with its number, from 1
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
