#include "argument_checks.h"

#include <cstddef>

#include "messages.h"

namespace {

// Compares in the host's own size type, so that a dimension beyond the
// 32-bit range can never pass for a small requirement.
bool meets(std::size_t dimension, std::int32_t requirement) {
    return requirement >= 0 && dimension == static_cast<std::size_t>(requirement);
}

std::int32_t asCount(std::size_t dimension) { return static_cast<std::int32_t>(dimension); }

}  // namespace

void checkArgCounts(std::int32_t nrhs, std::int32_t expectedInputs, std::int32_t nlhs,
                    std::int32_t expectedOutputs) {
    if (expectedInputs != kAnySize && nrhs != expectedInputs)
        messages::raise(expectedInputs, " input arguments required.");
    if (expectedOutputs != kAnySize && nlhs != expectedOutputs)
        messages::raise(expectedOutputs, " output arguments required.");
}

double* checkArray(const mxArray* prhs[], std::int32_t index, std::int32_t rows,
                   std::int32_t cols, std::int32_t classCode) {
    const mxArray* array = prhs[index];
    const std::int32_t number = index + 1;
    if (rows != kAnySize && !meets(mexapi::rowsOf(array), rows))
        messages::raise("argument number ", number, " should have ", rows, " rows.");
    if (cols != kAnySize && !meets(mexapi::colsOf(array), cols))
        messages::raise("argument number ", number, " should have ", cols, " columns.");
    if (classCode == kClassDouble && !mexapi::isDouble(array))
        messages::raise("argument number ", number, " should be double.");
    if (classCode == kClassInt32 && !mexapi::isInt32(array))
        messages::raise("argument number ", number, " should be integer.");
    return mexapi::dataOf(array);
}

double* getArrayRows(const mxArray* prhs[], std::int32_t index, std::int32_t* rowsOut,
                     std::int32_t cols, std::int32_t classCode) {
    *rowsOut = asCount(mexapi::rowsOf(prhs[index]));
    return checkArray(prhs, index, kAnySize, cols, classCode);
}

double* getArrayCols(const mxArray* prhs[], std::int32_t index, std::int32_t rows,
                     std::int32_t* colsOut, std::int32_t classCode) {
    *colsOut = asCount(mexapi::colsOf(prhs[index]));
    return checkArray(prhs, index, rows, kAnySize, classCode);
}

double* getArraySize(const mxArray* prhs[], std::int32_t index, std::int32_t* rowsOut,
                     std::int32_t* colsOut, std::int32_t classCode) {
    *rowsOut = asCount(mexapi::rowsOf(prhs[index]));
    *colsOut = asCount(mexapi::colsOf(prhs[index]));
    return checkArray(prhs, index, kAnySize, kAnySize, classCode);
}
