/*
 * Refuses MEX arguments by storage, size or index values, and turns double control scalars into
 * 32-bit integers. Each check returns when its rule holds and otherwise raises a message that
 * numbers the argument from 1, while `index` counts from 0. The checks that take `prhs` are not
 * told how many inputs there are, so the caller must have made sure that the arguments exist.
 */
#include "input_limits.h"

#include <cmath>
#include <limits>

#include "messages.h"

namespace {
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
}

void checkNotSparse(const mxArray* prhs[], std::initializer_list<std::int32_t> indices) {
    for (const std::int32_t index : indices)
        if (mexapi::isSparse(prhs[index]))
            messages::raise("argument number ", index + 1, " should not be sparse.");
}

void checkNotComplex(const mxArray* prhs[], std::initializer_list<std::int32_t> indices) {
    for (const std::int32_t index : indices)
        if (mexapi::isComplex(prhs[index]))
            messages::raise("argument number ", index + 1, " should not be complex.");
}

void checkElementLimit(const mxArray* prhs[], std::int32_t index) {
    const mxArray* array = prhs[index];
    const std::size_t rows = mexapi::rowsOf(array);
    const std::size_t cols = mexapi::colsOf(array);
    const auto limit = static_cast<std::size_t>(kInt32Max);
    if (rows > limit)
        messages::raise("argument number ", index + 1, " should have at most ", kInt32Max, " rows.");
    if (cols > limit)
        messages::raise("argument number ", index + 1, " should have at most ", kInt32Max,
                        " columns.");
    // rows * cols is not formed until both factors are known to be small.
    const bool fits = rows == 0 || cols <= limit / rows;
    // With 65536 rows the quotient is 32767, so 32768 columns (2147483648 elements) are refused.
    if (!fits)
        messages::raise("argument number ", index + 1, " should have at most ", kInt32Max,
                        " elements.");
}

void checkIndexRange(std::int32_t index, const std::int32_t* values, std::size_t count,
                     std::int32_t limit) {
    // A count of 0 passes whatever the limit, and `values` is then not read.
    for (std::size_t k = 0; k < count; ++k) {
        if (values[k] >= 0 && values[k] < limit) continue;
        // Without this case a limit of 0 would be worded as "from 0 to -1".
        if (limit <= 0) messages::raise("argument number ", index + 1, " should hold no indices.");
        messages::raise("argument number ", index + 1, " should hold indices from 0 to ",
                        limit - 1, ".");
    }
}

std::int32_t truncateToInt32(double value) {
    // NaN would fail both comparisons below and reach the cast, whose result is undefined for it.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return kInt32Max;
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);  // truncates toward zero
}
