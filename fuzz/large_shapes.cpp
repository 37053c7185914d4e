#include "large_shapes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace fuzzing {
namespace {

constexpr std::size_t kMaxCount = 2147483647;  // the functions' 32-bit element limit

// A dimension is an anchor plus a signed offset (-128 .. 127, at least 0):
// each limit of the functions and of 32-bit counts is a few steps away.
// 46341^2 is the first square past the limit, 32768 x 65536 is 2^31.
const std::size_t kAnchors[] = {0,       1024,    1290,       4096,          32768,         46341,
                                65536,   200000,  1000000,    2147483647u,   std::size_t{1} << 32,
                                std::size_t{1} << 40};
constexpr int kAnchorCount = sizeof kAnchors / sizeof kAnchors[0];

// ostrane's second output holds 3 * N2^3 doubles (51 GB at the limit of
// 1290 points): a second point set of more than this many points, and not
// more than the limit, is lowered to it. Sets past the limit are kept.
constexpr std::size_t kLargeDescribedPoints = 48;
// match_points runs the whole pipeline, whose search takes seconds under the
// sanitizers beyond a dozen points: sets of more points than this, up to its
// limit of 200000, are lowered to it. Sets past the limit are kept.
constexpr std::size_t kLargeMatchedPoints = 12;
constexpr std::size_t kMatchedPointsLimit = 200000;

std::size_t largeSize(ByteReader& bytes) {
    const std::size_t anchor = kAnchors[bytes.next() % kAnchorCount];
    const int offset = static_cast<std::int8_t>(bytes.next());
    if (offset < 0) return anchor < static_cast<std::size_t>(-offset) ? 0 : anchor - static_cast<std::size_t>(-offset);
    return anchor + static_cast<std::size_t>(offset);
}

// rows x cols, or the largest size when the product does not fit.
std::size_t elementsOf(std::size_t rows, std::size_t cols) {
    if (cols != 0 && rows > static_cast<std::size_t>(-1) / cols) return static_cast<std::size_t>(-1);
    return rows * cols;
}

struct Planned {
    int kind = 0;
    std::size_t rows = 0, cols = 0;
    bool backed = true;
};

// Most elements a call's inputs hold together, by function: what keeps one
// call within about a hundred milliseconds under the sanitizers (measured on
// the seed corpus). sunmere makes 100 passes over X and every list, dravel
// balances X many times in each of its (lowered) iterations, so X is held to
// fewer elements there.
std::size_t elementBudget(const std::string& function) {
    if (function == "sunmere") return 1u << 14;
    if (function == "dravel") return 1u << 21;
    if (function == "match_points") return 1u << 19;  // sets past the limit are refused once read
    return 1u << 22;  // tolbin and ostrane read each element once
}

std::size_t firstInputBudget(const std::string& function) { return function == "dravel" ? 1u << 14 : 1u << 22; }

// Whether an input with more than 2^31 - 1 elements is refused before any of
// it is read, whatever its class: every input of dravel, sunmere and ostrane
// (the element limit is checked ahead of every read; their scalars must be
// 1 x 1), tolbin's assignment and its ignored inputs, match_points' sets
// with more rows than a 32-bit count.
bool refusedUnread(const std::string& function, int argument, const Planned& shape) {
    if (function == "tolbin") return argument >= 2;
    if (function == "match_points") return argument < 2 && shape.rows > kMaxCount;
    return true;
}

// Whether the function reads nothing of an input, so that it may report any
// size with no storage: inputs beyond tolbin's third and ostrane's fourth,
// and every tolbin input after an index list with no rows.
bool neverRead(const std::string& function, int argument, const std::vector<Planned>& shapes) {
    if (function == "ostrane") return argument == 3;
    if (function != "tolbin") return false;
    return argument >= 3 || (argument >= 1 && shapes.size() >= 3 && shapes[0].rows == 0);
}

// Lowers sizes whose accepted calls would take seconds or gigabytes (see
// the constants above); the sizes the functions refuse are kept.
void lowerCostlySizes(const std::string& function, std::vector<Planned>& shapes) {
    if (function == "ostrane" && shapes.size() > 1 && shapes[1].rows == 2 &&
        shapes[1].cols > kLargeDescribedPoints && shapes[1].cols <= 1290)
        shapes[1].cols = kLargeDescribedPoints;
    if (function == "match_points")
        for (std::size_t k = 0; k < shapes.size() && k < 2; ++k)
            if (shapes[k].cols == 2 && shapes[k].rows > kLargeMatchedPoints && shapes[k].rows <= kMatchedPointsLimit)
                shapes[k].rows = kLargeMatchedPoints;
}

// Cuts a shape down to `room` elements, keeping its rows where they fit.
void cutTo(Planned& shape, std::size_t room) {
    if (shape.rows <= room) {
        shape.cols = std::min(shape.cols, shape.rows == 0 ? shape.cols : room / shape.rows);
    } else {
        shape.rows = room;
        shape.cols = std::min<std::size_t>(shape.cols, 1);
    }
}

// The count that the function's indices must stay below, for the index codes
// that name the values just below and above it.
std::int64_t indexLimit(const std::string& function, const std::vector<Planned>& shapes) {
    const auto elements = [&](std::size_t k) {
        return k < shapes.size() ? static_cast<std::int64_t>(std::min(elementsOf(shapes[k].rows, shapes[k].cols), kMaxCount)) : 0;
    };
    if (function == "dravel" || function == "sunmere") return elements(0);
    if (function == "tolbin") return elements(2);
    if (function == "ostrane") return shapes.empty() ? 0 : static_cast<std::int64_t>(std::min(shapes[0].cols, kMaxCount));
    return 0;
}

// The fills write millions of entries per call: they are the harness's own
// loops, kept out of the sanitizers' and the coverage's instrumentation so
// that the time goes to the call under test.
#if defined(__clang__)
#define FUZZ_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define FUZZ_UNINSTRUMENTED
#endif

FUZZ_UNINSTRUMENTED std::uint64_t mixed(std::uint64_t k) {
    k += 0x9e3779b97f4a7c15u;
    k = (k ^ (k >> 30)) * 0xbf58476d1ce4e5b9u;
    k = (k ^ (k >> 27)) * 0x94d049bb133111ebu;
    return k ^ (k >> 31);
}

std::int32_t saturated(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// An index code: small indices, the 64 values below the limit, the 64 from
// it on, or one of the small mode's codes (negative and extreme values).
std::int32_t largeIndex(std::uint8_t code, std::int64_t limit) {
    if (code < 64) return code;
    if (code < 192) return saturated(limit - 128 + code);
    return int32FromCode(code);
}

// How a pattern of 1 to 8 codes fills an input: repeated; repeated with
// the entry number added (k / length, in sixteenths for doubles); with a
// scattered amount added (for indices within the limit, wrapped into it);
// or only every 64th entry, taking the next code, the others zero. The last
// entry has a code
// of its own. Indices outside the limit are never moved.
struct Fill {
    int how = 0;
    std::vector<std::uint8_t> pattern;
    std::uint8_t last = 0;
};

Fill readFill(ByteReader& bytes) {
    const std::uint8_t head = bytes.next();
    Fill fill;
    fill.how = head & 3;
    fill.pattern.resize(1 + (head >> 2) % 8);
    for (auto& code : fill.pattern) code = bytes.next();
    fill.last = bytes.next();
    return fill;
}

FUZZ_UNINSTRUMENTED void fillDoubles(double* values, std::size_t count, const Fill& fill) {
    const std::size_t length = fill.pattern.size();
    double pattern[8];
    for (std::size_t p = 0; p < length; ++p) pattern[p] = doubleFromCode(fill.pattern[p]);
    if (fill.how == 0)
        for (std::size_t k = 0; k < count; ++k) values[k] = pattern[k % length];
    else if (fill.how == 1)
        for (std::size_t k = 0; k < count; ++k) values[k] = pattern[k % length] + static_cast<double>(k / length) / 16.0;
    else if (fill.how == 2)
        for (std::size_t k = 0; k < count; ++k)
            values[k] = pattern[k % length] + static_cast<double>(mixed(k) % 4096) / 4096.0;
    else
        for (std::size_t k = 0; k < count; ++k) values[k] = k % 64 == 0 ? pattern[(k / 64) % length] : 0.0;
    if (count > 0) values[count - 1] = doubleFromCode(fill.last);
}

// Entry k of a pattern of `length` indices moved up by `step`, wrapped into
// 0 .. wrap - 1; an index outside the limit stays as it is.
FUZZ_UNINSTRUMENTED inline std::int32_t movedIndex(const std::int32_t* pattern, const bool* inside, std::size_t p,
                                                   std::uint64_t step, std::uint64_t wrap) {
    return inside[p] ? static_cast<std::int32_t>((static_cast<std::uint64_t>(pattern[p]) + step % wrap) % wrap)
                     : pattern[p];
}

FUZZ_UNINSTRUMENTED void fillIndices(std::int32_t* values, std::size_t count, const Fill& fill, std::int64_t limit) {
    const std::size_t length = fill.pattern.size();
    std::int32_t pattern[8];
    bool inside[8];
    for (std::size_t p = 0; p < length; ++p) {
        pattern[p] = largeIndex(fill.pattern[p], limit);
        inside[p] = pattern[p] >= 0 && pattern[p] < limit;
    }
    const std::uint64_t wrap = limit > 0 ? static_cast<std::uint64_t>(limit) : 1;
    if (fill.how == 0)
        for (std::size_t k = 0; k < count; ++k) values[k] = pattern[k % length];
    else if (fill.how == 1)
        for (std::size_t k = 0; k < count; ++k) values[k] = movedIndex(pattern, inside, k % length, k / length, wrap);
    else if (fill.how == 2)
        for (std::size_t k = 0; k < count; ++k) values[k] = movedIndex(pattern, inside, k % length, mixed(k), wrap);
    else
        for (std::size_t k = 0; k < count; ++k) values[k] = k % 64 == 0 ? pattern[(k / 64) % length] : 0;
    if (count > 0) values[count - 1] = largeIndex(fill.last, limit);
}

const mxClassID kClasses[] = {mxDOUBLE_CLASS, mxINT32_CLASS,  mxSINGLE_CLASS, mxUINT32_CLASS, mxLOGICAL_CLASS,
                              mxCHAR_CLASS,   mxDOUBLE_CLASS, mxDOUBLE_CLASS, mxINT32_CLASS};

const char* const kWords[] = {"Method", "walk", "power", "Seed", "MinConfidence", "AllowMirror", "Refine",
                              "Neighbours", "TrianglesPerPoint", "Scale", "Iterations", "Alpha", "Mode",
                              "Weighted", "PowerStart", "METHOD", "alpha", "Speed", ""};

embedded::ArrayPtr build(const Planned& shape, ByteReader& bytes, std::int64_t limit) {
    if (!shape.backed) return embedded::makeUnbacked(kClasses[shape.kind], shape.rows, shape.cols);
    const int r = static_cast<int>(shape.rows), c = static_cast<int>(shape.cols);
    const std::size_t count = shape.rows * shape.cols;
    switch (shape.kind) {
        case 0:
        case 7: {
            const Fill fill = readFill(bytes);
            embedded::ArrayPtr array = embedded::makeZeros(mxDOUBLE_CLASS, r, c, shape.kind == 7 ? mxCOMPLEX : mxREAL);
            fillDoubles(mxGetPr(array.get()), count, fill);
            if (shape.kind == 7) std::fill(mxGetPi(array.get()), mxGetPi(array.get()) + count, 1.0);
            return array;
        }
        case 1:
        case 8: {
            const Fill fill = readFill(bytes);
            embedded::ArrayPtr array = embedded::makeZeros(mxINT32_CLASS, r, c, shape.kind == 8 ? mxCOMPLEX : mxREAL);
            fillIndices(static_cast<std::int32_t*>(mxGetData(array.get())), count, fill, limit);
            return array;
        }
        case 5:
            if (r == 1) return embedded::makeText(kWords[bytes.next() % (sizeof kWords / sizeof kWords[0])]);
            return embedded::makeZeros(mxCHAR_CLASS, r, c);
        case 6: return embedded::makeSparse(r, c, 1);
        default: return embedded::makeZeros(kClasses[shape.kind], r, c);
    }
}

}  // namespace

void decodeLargeInputs(const std::string& function, int nrhs, ByteReader& bytes, DecodedCall& call) {
    // First every input's class and size, so that the index codes can name
    // the values around the limit that the call's own sizes set.
    std::vector<Planned> shapes(static_cast<std::size_t>(nrhs));
    for (Planned& shape : shapes) {
        shape.kind = bytes.next() % 9;
        shape.rows = largeSize(bytes);
        shape.cols = largeSize(bytes);
    }
    lowerCostlySizes(function, shapes);
    std::size_t room = elementBudget(function);
    for (int k = 0; k < nrhs; ++k) {
        Planned& shape = shapes[static_cast<std::size_t>(k)];
        const std::size_t total = room;
        if (k == 0) room = std::min(room, firstInputBudget(function));
        // A sparse array stores its column starts and one element.
        const std::size_t stored = shape.kind == 6 ? shape.cols + 1 : elementsOf(shape.rows, shape.cols);
        const std::size_t elements = elementsOf(shape.rows, shape.cols);
        const bool fitsInt = shape.rows <= INT_MAX && shape.cols <= INT_MAX;
        if (fitsInt && stored <= room) {
            // made as it is
        } else if ((elements == 0 && !fitsInt) || (elements > kMaxCount && refusedUnread(function, k, shape)) ||
                   neverRead(function, k, shapes)) {
            // Empty (as real as zeros(0, 2^32 + 3)), or refused or ignored
            // before any of it is read: the size alone, with no storage.
            shape.backed = false;
        } else if (shape.kind == 6) {
            shape.rows = std::min<std::size_t>(shape.rows, INT_MAX);
            shape.cols = std::min(shape.cols, room > 0 ? room - 1 : 0);
        } else {
            cutTo(shape, room);
        }
        if (shape.backed) room = total - std::min(total, shape.kind == 6 ? shape.cols + 1 : shape.rows * shape.cols);
        else room = total;
    }
    // A cut can make a costly accepted size of another (1e5 x 65536 cut to
    // 1e5 x 2 is a set of 1e5 points): lowered again.
    lowerCostlySizes(function, shapes);
    const std::int64_t limit = indexLimit(function, shapes);
    for (const Planned& shape : shapes) call.inputs.push_back(build(shape, bytes, limit));
}

}  // namespace fuzzing
