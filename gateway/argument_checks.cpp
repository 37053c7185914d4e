#include "argument_checks.h"

#include <cstddef>

#include "messages.h"

namespace {

// Compares in the host's own size type, so that a dimension beyond the
// 32-bit range can never pass for a small requirement.
bool meets(std::size_t dimension, std::int32_t requirement) {
    return requirement >= 0 && dimension == static_cast<std::size_t>(requirement);
}

constexpr std::size_t kMaxCount = 2147483647;

// The dimension as a 32-bit count; one beyond the range is stored as its top
// and rejected by rejectBeyondCount before any later check can read it.
std::int32_t asCount(std::size_t dimension) {
    return static_cast<std::int32_t>(dimension < kMaxCount ? dimension : kMaxCount);
}

// A reported dimension that no 32-bit count can hold ends the call, after the
// argument's own checks, whatever its other dimension: an empty array may
// claim any size, and a narrowed one would pass for a small count.
void rejectBeyondCount(std::int32_t index, std::size_t dimension, const char* what) {
    if (dimension > kMaxCount)
        messages::raise("argument number ", index + 1, " should have at most ",
                        static_cast<std::int32_t>(kMaxCount), " ", what, ".");
}

}  // namespace

void checkArgCounts(std::int32_t nrhs, std::int32_t expectedInputs, std::int32_t nlhs,
                    std::int32_t expectedOutputs) {
    if (expectedInputs != kAnySize && nrhs != expectedInputs)
        messages::raise(expectedInputs, " input arguments required.");
    if (expectedOutputs != kAnySize && nlhs != expectedOutputs)
        messages::raise(expectedOutputs, " output arguments required.");
}

namespace {

void checkShapeAndClass(const mxArray* array, std::int32_t index, std::int32_t rows, std::int32_t cols,
                        std::int32_t classCode) {
    const std::int32_t number = index + 1;
    if (rows != kAnySize && !meets(mexapi::rowsOf(array), rows))
        messages::raise("argument number ", number, " should have ", rows, " rows.");
    if (cols != kAnySize && !meets(mexapi::colsOf(array), cols))
        messages::raise("argument number ", number, " should have ", cols, " columns.");
    if (classCode == kClassDouble && !mexapi::isDouble(array))
        messages::raise("argument number ", number, " should be double.");
    if (classCode == kClassInt32 && !mexapi::isInt32(array))
        messages::raise("argument number ", number, " should be integer.");
}

// The data, asked for only once the checks that need none have passed:
// Octave answers it for a complex array with a fresh copy of the real part
// (which a call rejected later would leak) and for a range by making the
// whole array. A complex argument gets no pointer: every entry point rejects
// it before reading any data.
double* dataOnceChecked(const mxArray* array) {
    return mexapi::isComplex(array) ? nullptr : mexapi::dataOf(array);
}

}  // namespace

double* checkArray(const mxArray* prhs[], std::int32_t index, std::int32_t rows,
                   std::int32_t cols, std::int32_t classCode) {
    checkShapeAndClass(prhs[index], index, rows, cols, classCode);
    return dataOnceChecked(prhs[index]);
}

double* getArrayRows(const mxArray* prhs[], std::int32_t index, std::int32_t* rowsOut,
                     std::int32_t cols, std::int32_t classCode) {
    const std::size_t rows = mexapi::rowsOf(prhs[index]);
    *rowsOut = asCount(rows);
    checkShapeAndClass(prhs[index], index, kAnySize, cols, classCode);
    rejectBeyondCount(index, rows, "rows");
    return dataOnceChecked(prhs[index]);
}

double* getArrayCols(const mxArray* prhs[], std::int32_t index, std::int32_t rows,
                     std::int32_t* colsOut, std::int32_t classCode) {
    const std::size_t cols = mexapi::colsOf(prhs[index]);
    *colsOut = asCount(cols);
    checkShapeAndClass(prhs[index], index, rows, kAnySize, classCode);
    rejectBeyondCount(index, cols, "columns");
    return dataOnceChecked(prhs[index]);
}

double* getArraySize(const mxArray* prhs[], std::int32_t index, std::int32_t* rowsOut,
                     std::int32_t* colsOut, std::int32_t classCode) {
    const std::size_t rows = mexapi::rowsOf(prhs[index]);
    const std::size_t cols = mexapi::colsOf(prhs[index]);
    *rowsOut = asCount(rows);
    *colsOut = asCount(cols);
    checkShapeAndClass(prhs[index], index, kAnySize, kAnySize, classCode);
    rejectBeyondCount(index, rows, "rows");
    rejectBeyondCount(index, cols, "columns");
    return dataOnceChecked(prhs[index]);
}
