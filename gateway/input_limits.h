// How the entry points read a double control scalar once its checks passed.
#pragma once

#include <cstdint>

// A double control scalar as a 32-bit signed integer, truncated toward zero;
// NaN gives 0 and values beyond the int32 range give its nearest end.
std::int32_t truncateToInt32(double value);
