// Reading point sets from delimited text files and writing matchings as CSV.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/point_set.h"

namespace matching {

struct Matching;

// A problem with an input file: the message names the file and, for a bad
// row, its line number.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The highest column number a file's options may name.
constexpr int kMostColumns = 1000000;

// The columns that hold x and y, numbered from 1.
struct PointColumns {
    int x = 1, y = 2;
};

// How readPoints reads a file.
struct PointFileOptions {
    PointFileOptions() = default;
    // Chosen columns alone, as most callers give them.
    PointFileOptions(std::optional<PointColumns> chosen) : columns(chosen) {}

    // Unset: every line holds exactly the two numbers x and y. Set: every
    // line holds as many columns as the first data line, at least up to
    // the larger of the two, and only these two need to be numbers.
    std::optional<PointColumns> columns;
    // Set: the column, numbered from 1, whose text is each point's id, read
    // as it stands (unquoted, blanks around it cut). Ids name points: none
    // is empty and no two are the same. Without `columns`, every line then
    // holds exactly three columns, x and y the two besides the id, in their
    // order ("id,x,y": 1).
    std::optional<int> ids;
    // The front end in whose words a message names these options
    // ("--columns X,Y", "columns=(X, Y)", "'Columns', [X Y]").
    FrontEnd frontEnd = FrontEnd::Program;
};

// What is wrong with the columns asked for, in the options' front end's
// words, or "": columns numbered from 1 to kMostColumns, x and y two of
// them and the ids a third; without chosen columns the ids are one of a
// file's three.
std::string pointFileOptionsProblem(const PointFileOptions& options);

// The points of a file and, when ids were asked for, the id of each.
struct PointsWithIds {
    PointSet points;
    std::vector<std::string> ids;
};

// One point per line; a line ends at "\n", "\r\n" or a lone "\r". The separator is ',', ';', a tab or blanks (one or
// more spaces and tabs, as Octave's `save -ascii` writes), taken from the
// first data line and then required on every line; blanks around fields are
// allowed. Fields may be quoted as spreadsheets do ("1.5", "a ""b"""), and a
// quoted number is a number. Numbers are decimal: no hexadecimal, no comma
// as decimal separator, nothing but the number in the field. Blank lines and
// lines starting with '#' are skipped, as is a UTF-8 byte-order mark; the
// first line may be a header of as many columns as the data, none of the
// x and y columns a number, such as "x,y", "x1;y1" or "id,x,y". `name` is
// used in messages, which quote at most a short, escaped excerpt of a bad
// line. Refused as soon as read, as no text file of points holds them: a
// line of more than 64 MiB (64 bytes for each of a million columns) and a
// NUL byte (a binary file, UTF-16 text). Throws std::invalid_argument for
// options that pointFileOptionsProblem refuses or a column number below 1.
PointSet readPoints(std::istream& in, const std::string& name, const PointFileOptions& options = {});
PointsWithIds readPointsWithIds(std::istream& in, const std::string& name, const PointFileOptions& options);
// The file at `path`, or standard input for "-"; errors give the reason.
PointSet readPointsFile(const std::string& path, const PointFileOptions& options = {});
PointsWithIds readPointsFileWithIds(const std::string& path, const PointFileOptions& options);

// "point1,point2,confidence": one line for each matched point of set 1,
// points numbered from 1 in the order of their files.
void writeMatches(std::ostream& out, const Matching& matching);
// "id1,id2,confidence": the same lines with each point's id for its number,
// quoted as a spreadsheet quotes a field where the id holds a separator, a
// quote, a blank at either end or a '#' first, so that readPoints reads the
// ids back as they were.
void writeMatches(std::ostream& out, const Matching& matching, const std::vector<std::string>& firstIds,
                  const std::vector<std::string>& secondIds);

}  // namespace matching
