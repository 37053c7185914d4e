// A number as messages and pictures show it: four significant digits
// ("0.7997", "1.25e+05").
#pragma once

#include <cstdio>
#include <string>

namespace matching {

inline std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

}  // namespace matching
