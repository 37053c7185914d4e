// Reading point sets from CSV files and writing matchings as CSV.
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

}  // namespace matching
