// Argument validation for the MEX entry points: the counts of inputs and
// outputs, then the rows, columns and class of each input. A failed check
// raises a MATLAB error with a fixed one-line message and does not return.
//
// A dimension requirement of -1 means "no requirement". Class code 0 requires
// double, 1 requires int32; any other code tests no class.
#pragma once

#include <cstdint>

#include "mex_api.h"

constexpr std::int32_t kAnySize = -1;
constexpr std::int32_t kClassDouble = 0;
constexpr std::int32_t kClassInt32 = 1;

void checkArgCounts(std::int32_t nrhs, std::int32_t expectedInputs, std::int32_t nlhs,
                    std::int32_t expectedOutputs);

// Checks input `index` (zero-based; messages name it index + 1) and returns
// its data pointer, MATLAB's own storage.
double* checkArray(const mxArray* prhs[], std::int32_t index, std::int32_t rows,
                   std::int32_t cols, std::int32_t classCode);

// Like checkArray, but report a dimension (stored before any check runs)
// instead of requiring it.
double* getArrayRows(const mxArray* prhs[], std::int32_t index, std::int32_t* rowsOut,
                     std::int32_t cols, std::int32_t classCode);
double* getArrayCols(const mxArray* prhs[], std::int32_t index, std::int32_t rows,
                     std::int32_t* colsOut, std::int32_t classCode);
double* getArraySize(const mxArray* prhs[], std::int32_t index, std::int32_t* rowsOut,
                     std::int32_t* colsOut, std::int32_t classCode);
