// MATLAB entry point of read_points:
//   P = read_points(path, Name, Value, ...)
//   [P, ids] = read_points(path, 'Columns', [X Y], 'Ids', COLUMN)
// The points of a text file as `graphmatch match` reads them, by the
// program's own reader; the options are its --columns and --ids.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "argument_checks.h"
#include "io/point_files.h"
#include "mex_api.h"
#include "read_points_arguments.h"

namespace {

// The message identifiers of read_points' errors, one for each kind of
// failure (listed in its help text).
constexpr char kBadCall[] = "graphmatch:read_points:badCall";      // numbers of inputs and outputs, the path
constexpr char kBadOption[] = "graphmatch:read_points:badOption";  // a name-value pair
constexpr char kBadFile[] = "graphmatch:read_points:badFile";      // a file that cannot be read, or malformed
constexpr char kOutOfMemory[] = "graphmatch:read_points:outOfMemory";
constexpr char kFailed[] = "graphmatch:read_points:failed";  // anything else

// The longest path taken, in characters.
constexpr std::size_t kLongestPath = 4096;

struct Refused {
    const char* identifier;
    std::string message;
};

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A column number as the reader takes it: one beyond an int's range is
// kept out of range, so that the reader's check names it.
int columnOf(double value) { return static_cast<int>(std::clamp(value, -1.0, 2147483647.0)); }

bool wholeNumbers(const mxArray* value, std::size_t count) {
    if (!mexapi::isDouble(value) || mexapi::isSparse(value) || mexapi::isComplex(value) ||
        mexapi::rowsOf(value) != 1 || mexapi::colsOf(value) != count)
        return false;
    const double* data = mexapi::dataOf(value);
    return std::all_of(data, data + count, [](double v) { return std::isfinite(v) && v == std::floor(v); });
}

void readOption(matching::PointFileOptions& options, const std::string& name, const mxArray* value) {
    const std::string key = lowered(name);
    if (key == "columns") {
        if (!wholeNumbers(value, 2))
            throw Refused{kBadOption, "option 'Columns' should be two whole numbers [X Y], the columns of x and y."};
        options.columns = matching::PointColumns{columnOf(mexapi::dataOf(value)[0]), columnOf(mexapi::dataOf(value)[1])};
        return;
    }
    if (key == "ids") {
        if (!wholeNumbers(value, 1)) throw Refused{kBadOption, "option 'Ids' should be a whole number, a column."};
        options.ids = columnOf(*mexapi::dataOf(value));
        return;
    }
    throw Refused{kBadOption, "unknown option '" + name + "'; the options are Columns and Ids."};
}

matching::PointFileOptions readOptions(int nrhs, const mxArray* prhs[]) {
    matching::PointFileOptions options;
    options.frontEnd = matching::FrontEnd::Matlab;
    if ((nrhs - 1) % 2 != 0) throw Refused{kBadOption, "options come in name-value pairs."};
    for (int k = 1; k < nrhs; k += 2) {
        char name[64];
        if (!mexapi::isChar(prhs[k]) || !mexapi::textOf(prhs[k], name, sizeof name))
            throw Refused{kBadOption, "argument number " + std::to_string(k + 1) + " should be an option name."};
        readOption(options, name, prhs[k + 1]);
    }
    if (const std::string problem = matching::pointFileOptionsProblem(options); !problem.empty())
        throw Refused{kBadOption, problem + "."};
    return options;
}

// The points as an n x 2 matrix, one point per row.
mxArray* pointMatrix(const matching::PointSet& points) {
    const int n = points.size();
    mxArray* matrix = mexapi::createMatrix(n, 2);
    double* data = mexapi::dataOf(matrix);
    for (int i = 0; i < n; ++i) {
        data[i] = points.xy[2 * i];
        data[n + i] = points.xy[2 * i + 1];
    }
    return matrix;
}

mxArray* idCells(const std::vector<std::string>& ids) {
    mxArray* cells = mexapi::createCells(static_cast<std::int32_t>(ids.size()));
    for (std::size_t k = 0; k < ids.size(); ++k) mexapi::setCell(cells, k, mexapi::createText(ids[k].c_str()));
    return cells;
}

// Everything between the argument checks and the outputs; on a refusal or a
// failure it fills `error` and `identifier` and returns false, with every
// C++ object it made already gone, so that the caller may raise.
bool readPoints(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], ErrorText& error,
                const char*& identifier) {
    try {
        char path[kLongestPath + 1];
        if (!mexapi::isChar(prhs[0]) || !mexapi::textOf(prhs[0], path, sizeof path))
            throw Refused{kBadCall, "argument number 1 should be the file's name, one row of text of at most " +
                                        std::to_string(kLongestPath) + " characters."};
        const matching::PointFileOptions options = readOptions(nrhs, prhs);
        if (nlhs > 1 && !options.ids)
            throw Refused{kBadCall, "the second output holds the ids: name their column with 'Ids', COLUMN."};
        // "-" is a file here, not standard input as on the program's command line.
        const std::string file = std::string(path) == "-" ? "./-" : path;
        matching::PointsWithIds read;
        try {
            read = matching::readPointsFileWithIds(file, options);
        } catch (const matching::InputError& bad) {
            throw Refused{kBadFile, std::string(bad.what()) + "."};
        }
        if (read.points.xy.size() / 2 > static_cast<std::size_t>(arguments::kMaxCount))
            throw Refused{kBadFile, file + ": more points than a matrix of 32-bit dimensions holds."};
        plhs[0] = pointMatrix(read.points);
        if (nlhs > 1) plhs[1] = idCells(read.ids);
        return true;
    } catch (const Refused& refused) {
        identifier = refused.identifier;
        error.set(refused.message);
    } catch (const std::bad_alloc&) {
        identifier = kOutOfMemory;
        error.set("out of memory: the file holds more points than this machine's memory.");
    } catch (const std::exception& failure) {
        identifier = kFailed;
        error.set(failure.what());
    }
    return false;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    checkCall(read_points_arguments::kSignature, nlhs, nrhs, prhs, ErrorIdentifiers{kBadCall, kBadCall});
    ErrorText error;
    if (nlhs > 2) {
        error.set("at most 2 output arguments.");
        mexapi::raiseError(kBadCall, error.chars);
    }
    const char* identifier = kFailed;
    if (!readPoints(nlhs, plhs, nrhs, prhs, error, identifier)) mexapi::raiseError(identifier, error.chars);
}
