#include "fuzzed_call.h"

#include "large_shapes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace fuzzing {
namespace {

constexpr int kSmallBound = 12;
constexpr double kFuzzedIterationLimit = 100.0;
// In the large-shape mode one iteration passes over up to millions of
// elements: a few keep the call within tens of milliseconds.
constexpr double kLargeIterationLimit = 3.0;
// Bits 1 to 3 of the flags byte, all set: the large-shape mode.
constexpr std::uint8_t kLargeShapeFlags = 0x0E;

int countFrom(std::uint8_t code, int documented) {
    return code < 200 ? documented : (code - 200) % (documented + 3);
}

const std::size_t kHugeSizes[] = {2147483647u, 2147483648u, 4294967299u, 3000000000u,
                                  std::size_t{1} << 40};

bool isHuge(std::uint8_t code) { return code >= 240; }
std::size_t smallSize(std::uint8_t code) { return code % (kSmallBound + 1); }
std::size_t hugeSize(std::uint8_t code) { return kHugeSizes[(code - 240) % 5]; }

embedded::ArrayPtr decodeInput(ByteReader& bytes) {
    const int kind = bytes.next() % 9;
    const std::uint8_t rowCode = bytes.next();
    const std::uint8_t colCode = bytes.next();
    std::size_t rows = smallSize(rowCode), cols = smallSize(colCode);
    // A huge size only beside an empty dimension: such an array holds no
    // elements, so it needs no storage and is as real as zeros(0, 2^32 + 3).
    if (isHuge(rowCode) && cols == 0) rows = hugeSize(rowCode);
    if (isHuge(colCode) && rows == 0) cols = hugeSize(colCode);
    if (rows > static_cast<std::size_t>(kSmallBound) || cols > static_cast<std::size_t>(kSmallBound)) {
        const mxClassID classes[] = {mxDOUBLE_CLASS, mxINT32_CLASS, mxSINGLE_CLASS, mxUINT32_CLASS,
                                     mxLOGICAL_CLASS, mxCHAR_CLASS, mxDOUBLE_CLASS, mxDOUBLE_CLASS,
                                     mxINT32_CLASS};
        return embedded::makeUnbacked(classes[kind], rows, cols);
    }
    const int r = static_cast<int>(rows), c = static_cast<int>(cols);
    const std::size_t count = rows * cols;
    switch (kind) {
    case 0:
    case 7: {
        embedded::ArrayPtr array = embedded::makeZeros(mxDOUBLE_CLASS, r, c, kind == 7 ? mxCOMPLEX : mxREAL);
        double* values = mxGetPr(array.get());
        for (std::size_t k = 0; k < count; ++k) values[k] = doubleFromCode(bytes.next());
        if (kind == 7)
            for (std::size_t k = 0; k < count; ++k) mxGetPi(array.get())[k] = 1.0;
        return array;
    }
    case 1:
    case 8: {
        embedded::ArrayPtr array = embedded::makeZeros(mxINT32_CLASS, r, c, kind == 8 ? mxCOMPLEX : mxREAL);
        auto* values = static_cast<std::int32_t*>(mxGetData(array.get()));
        for (std::size_t k = 0; k < count; ++k) values[k] = int32FromCode(bytes.next());
        return array;
    }
    case 2: return embedded::makeZeros(mxSINGLE_CLASS, r, c);
    case 3: return embedded::makeZeros(mxUINT32_CLASS, r, c);
    case 4: return embedded::makeZeros(mxLOGICAL_CLASS, r, c);
    case 5: {
        // A one-row text is a word the functions that take names know (or
        // nearly), so that a fuzzed call reaches their options.
        if (r != 1) return embedded::makeZeros(mxCHAR_CLASS, r, c);
        const char* words[] = {"Method", "walk", "power", "Seed", "MinConfidence", "AllowMirror", "Refine",
                               "Neighbours", "TrianglesPerPoint", "Scale", "Iterations", "Alpha", "Mode",
                               "Weighted", "PowerStart", "METHOD", "alpha", "Speed", ""};
        return embedded::makeText(words[bytes.next() % (sizeof words / sizeof words[0])]);
    }
    default: return embedded::makeSparse(r, c, 1);
    }
}

std::string shape(const mxArray* array) {
    std::ostringstream out;
    out << mxGetM(array) << " x " << mxGetN(array);
    return out.str();
}

// The documented shape of each output of a successful call, from the inputs.
std::vector<std::pair<std::size_t, std::size_t>> expectedShapes(const std::string& function,
                                                                const DecodedCall& call) {
    const auto rows = [&](int k) { return mxGetM(call.inputs[k].get()); };
    const auto cols = [&](int k) { return mxGetN(call.inputs[k].get()); };
    if (function == "dravel") return {{rows(0), cols(0)}};
    if (function == "sunmere") return {{rows(0), cols(0)}, {1, 1}};
    if (function == "tolbin") return {{1, 1}};
    if (function == "match_points") {
        // The match and the confidence columns, as many as were asked for
        // (MATLAB gives one slot for none); the info struct is checked apart.
        const std::size_t columns = call.nlhs < 2 ? 1 : 2;
        return std::vector<std::pair<std::size_t, std::size_t>>(columns, {rows(0), 1});
    }
    const std::size_t points = cols(1);
    return {{3, cols(2)}, {3, points * points * points}};
}

}  // namespace

int documentedInputs(const std::string& function) {
    if (function == "dravel") return 9;
    if (function == "sunmere") return 10;
    if (function == "tolbin") return 3;
    if (function == "match_points") return 2;  // and name-value pairs
    return 4;
}

int documentedOutputs(const std::string& function) {
    if (function == "match_points") return 3;
    return function == "sunmere" || function == "ostrane" ? 2 : 1;
}

double doubleFromCode(std::uint8_t code) {
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {0.0,   -0.0,    1.0,     -1.0,          0.5,           2.0,
                               2.9,   -0.5,    std::nan(""), inf,      -inf,          1e300,
                               -1e300, 1e-300, 5e-324,  1e154,         1e-200,        std::numeric_limits<double>::max(),
                               2147483647.0, 2147483648.0, -2147483649.0, 3e9, 100.0, 0.2};
    constexpr std::uint8_t kSpecials = sizeof specials / sizeof specials[0];
    if (code < kSpecials) return specials[code];
    return (code - kSpecials) / 16.0;  // 0 to 14.4375 in sixteenths
}

std::int32_t int32FromCode(std::uint8_t code) {
    const std::int32_t specials[] = {-1,   std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max(), 1 << 30, -(1 << 30),
                                     1290, 1291, 100, 65536, -7};
    constexpr std::uint8_t kSpecials = sizeof specials / sizeof specials[0];
    if (code >= 256 - kSpecials) return specials[code - (256 - kSpecials)];
    return code % 24;  // mostly indices that name an element of a small array
}

DecodedCall decodeCall(const std::string& function, const std::uint8_t* data, std::size_t size, Shapes shapes) {
    ByteReader bytes(data, size);
    DecodedCall call;
    const int nrhs = countFrom(bytes.next(), documentedInputs(function));
    call.nlhs = countFrom(bytes.next(), documentedOutputs(function));
    const std::uint8_t flags = bytes.next();
    call.mode = flags & 1 ? embedded::RaiseMode::LongJump : embedded::RaiseMode::Throw;
    const bool large = shapes == Shapes::AsFlagsSay ? (flags & kLargeShapeFlags) == kLargeShapeFlags
                                                    : shapes == Shapes::LargeOnly;
    if (large)
        decodeLargeInputs(function, nrhs, bytes, call);
    else
        for (int k = 0; k < nrhs; ++k) call.inputs.push_back(decodeInput(bytes));
    // dravel's run time grows with its iteration limit: on a problem that
    // neither settles nor repeats exactly, every iteration asked for runs (for
    // Inf, 2^31 - 1 of them, hours). Above kFuzzedIterationLimit the limit is
    // lowered to it, so that a hang the fuzzer reports is one that no limit
    // would end. Huge limits are covered by the tests of the random walk.
    if (function == "dravel" && call.inputs.size() > 7) {
        const mxArray* limit = call.inputs[7].get();
        if (mxIsDouble(limit) && !mxIsSparse(limit) && mxGetM(limit) == 1 && mxGetN(limit) == 1 &&
            mxGetPr(limit)[0] > (large ? kLargeIterationLimit : kFuzzedIterationLimit))
            mxGetPr(limit)[0] = large ? kLargeIterationLimit : kFuzzedIterationLimit;
    }
    return call;
}

std::string judgeCall(const std::string& function, const embedded::MexModule& module,
                      const DecodedCall& call) {
    std::vector<const mxArray*> inputs;
    std::vector<std::vector<unsigned char>> before;
    for (const auto& input : call.inputs) {
        inputs.push_back(input.get());
        before.push_back(embedded::bytesOf(input.get()));
    }
    const embedded::CallResult result = module.call(call.nlhs, inputs, call.mode);
    for (std::size_t k = 0; k < inputs.size(); ++k)
        if (embedded::bytesOf(inputs[k]) != before[k]) return "input " + std::to_string(k + 1) + " changed";

    if (result.failed) {
        const std::string& text = result.error;
        if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1)
            return "error text is not one line ending in one newline: \"" + text + "\"";
        if (result.arraysCreated != 0) return "a rejected call created " + std::to_string(result.arraysCreated) + " arrays";
        return "";
    }
    // tolbin gives its one output whatever was asked; match_points up to three.
    const bool anyOutputs = function == "tolbin" || (function == "match_points" && call.nlhs <= 3);
    if (call.nlhs != documentedOutputs(function) && !anyOutputs)
        return "accepted " + std::to_string(call.nlhs) + " outputs";
    if (function == "match_points" && call.nlhs == 3) {
        const mxArray* info = result.outputs.size() > 2 ? result.outputs[2].get() : nullptr;
        if (!info || !mxIsStruct(info) || !mxGetField(info, 0, "score")) return "output 3 is not the info struct";
    }
    const auto shapes = expectedShapes(function, call);
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        const mxArray* output = k < result.outputs.size() ? result.outputs[k].get() : nullptr;
        if (!output) return "output " + std::to_string(k + 1) + " missing";
        if (!mxIsDouble(output) || mxIsComplex(output) || mxIsSparse(output))
            return "output " + std::to_string(k + 1) + " is not a real double matrix";
        if (mxGetM(output) != shapes[k].first || mxGetN(output) != shapes[k].second)
            return "output " + std::to_string(k + 1) + " is " + shape(output);
    }
    return "";
}

}  // namespace fuzzing
