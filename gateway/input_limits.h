// Checks that the entry points make after the standard argument checks have
// passed and before they create any output: the limits of what the cores can
// safely read. Messages follow the style of the argument checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "mex_api.h"

// Rejects a sparse array among the given inputs (zero-based indices): the
// cores read rows x columns consecutive elements, which sparse storage lacks.
void checkNotSparse(const mxArray* prhs[], std::initializer_list<std::int32_t> indices);

// Rejects a complex array among the given inputs: the cores read the real
// part alone, and dropping the imaginary part silently would give a wrong
// answer to a question that was never asked.
void checkNotComplex(const mxArray* prhs[], std::initializer_list<std::int32_t> indices);

// Rejects an input with more rows, more columns or more elements than a
// 32-bit signed count can hold, whatever its other dimension.
void checkElementLimit(const mxArray* prhs[], std::int32_t index);

// Rejects input `index` unless each of its `count` int32 values lies in
// 0 ... limit - 1.
void checkIndexRange(std::int32_t index, const std::int32_t* values, std::size_t count,
                     std::int32_t limit);

// A double control scalar as a 32-bit signed integer, truncated toward zero;
// NaN gives 0 and values beyond the int32 range give its nearest end.
std::int32_t truncateToInt32(double value);
