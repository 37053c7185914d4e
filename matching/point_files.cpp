#include "point_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>

namespace matching {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The whole field as a finite number, or false. A value too small for a
// normal double (1e-320) reads as its nearest double; strtod's ERANGE for
// it is not an error.
bool parseNumber(const std::string& field, double& value) {
    const std::string text = trimmed(field);
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

// At most 40 characters of a line, control and non-ASCII bytes written as
// \xNN, so that a binary file cannot fill the terminal.
std::string excerpt(const std::string& text) {
    constexpr std::size_t kShown = 40;
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') {
            shown += static_cast<char>(ch);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", ch);
            shown += escaped;
        }
    }
    if (text.size() > kShown) shown += "...";
    return shown;
}

std::string reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

}  // namespace

PointSet readPoints(std::istream& in, const std::string& name) {
    PointSet points;
    std::string line;
    int number = 0;
    bool sawContent = false;  // a data row or the header line
    while (std::getline(in, line)) {
        ++number;
        // A UTF-8 byte-order mark, as some spreadsheets write, starts the file.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        const auto comma = text.find(',');
        double x = 0.0, y = 0.0;
        const bool twoFields = comma != std::string::npos && text.find(',', comma + 1) == std::string::npos;
        const bool firstNumber = twoFields && parseNumber(text.substr(0, comma), x);
        const bool secondNumber = twoFields && parseNumber(text.substr(comma + 1), y);
        if (firstNumber && secondNumber) {
            points.xy.push_back(x);
            points.xy.push_back(y);
            sawContent = true;
            continue;
        }
        // The first line may name the two columns ("x,y", "x1,y1"): two
        // fields of text without control bytes, neither of them a number.
        const bool printable = std::none_of(text.begin(), text.end(), [](char ch) {
            const unsigned char byte = static_cast<unsigned char>(ch);
            return (byte < 0x20 && byte != '\t') || byte == 0x7f;
        });
        const bool header = !sawContent && twoFields && printable && !firstNumber && !secondNumber &&
                            !trimmed(text.substr(0, comma)).empty() && !trimmed(text.substr(comma + 1)).empty();
        sawContent = true;
        if (header) continue;
        throw InputError(name + ":" + std::to_string(number) + ": expected two finite numbers \"x,y\", found \"" +
                         excerpt(text) + "\"");
    }
    if (in.bad()) throw InputError(name + ": read error");
    return points;
}

PointSet readPointsFile(const std::string& path) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    std::FILE* file = standardInput ? stdin : nullptr;
    errno = 0;
    if (!standardInput) {
        file = std::fopen(path.c_str(), "rb");
        if (!file) throw InputError(path + ": cannot open the file" + reason(errno));
    }
    std::string contents;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) contents.append(buffer, got);
    const int error = std::ferror(file) ? errno : 0;
    if (!standardInput) std::fclose(file);
    if (error != 0) throw InputError(name + ": cannot read the file" + reason(error));
    std::istringstream in(contents);
    return readPoints(in, name);
}

void writeMatches(std::ostream& out, const Matching& matching) {
    out << "point1,point2,confidence\n";
    out << std::setprecision(6);
    for (std::size_t i = 0; i < matching.match.size(); ++i)
        if (matching.match[i] >= 0)
            out << i + 1 << ',' << matching.match[i] + 1 << ',' << matching.confidence[i] << '\n';
}

}  // namespace matching
