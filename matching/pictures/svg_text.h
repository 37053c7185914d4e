// Text for SVG pictures.
#pragma once

#include <string>

namespace matching {

// `text` as SVG character data or an attribute value: the markup characters
// as entities, control characters other than tab left out.
inline std::string svgEscaped(const std::string& text) {
    std::string out;
    for (const char ch : text) switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t') out += ch;
        }
    return out;
}

}  // namespace matching
