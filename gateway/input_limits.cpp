/*
 * Turns a double into an int32, testing NaN and both range ends before a cast undefined beyond
 * them.
 */
#include "input_limits.h"

#include <cmath>
#include <limits>

std::int32_t truncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);  // truncates toward zero
}
