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

void writeMatchingSvg(std::ostream& out, const PointSet& first, const PointSet& second,
                      const std::vector<int>& match, const std::vector<int>& truth) {
    constexpr double panel = 400.0, margin = 30.0, gap = 60.0;
    // Each set is scaled uniformly into its own square panel.
    const auto place = [&](const PointSet& set, double left) {
        double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
        for (int p = 0; p < set.size(); ++p) {
            minX = std::min(minX, set.xy[2 * p]);
            maxX = std::max(maxX, set.xy[2 * p]);
            minY = std::min(minY, set.xy[2 * p + 1]);
            maxY = std::max(maxY, set.xy[2 * p + 1]);
        }
        const double span = std::max({maxX - minX, maxY - minY, 1e-12});
        std::vector<double> placed(set.xy.size());
        for (int p = 0; p < set.size(); ++p) {
            placed[2 * p] = left + (set.xy[2 * p] - minX) / span * panel;
            placed[2 * p + 1] = margin + panel - (set.xy[2 * p + 1] - minY) / span * panel;  // y upward
        }
        return placed;
    };
    const std::vector<double> a = place(first, margin), b = place(second, margin + panel + gap);
    const double width = 2 * margin + 2 * panel + gap, height = 2 * margin + panel + 20;

    int correct = 0, wrong = 0, fromOutliers = 0;
    out << std::fixed << std::setprecision(2);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (const double left : {margin, margin + panel + gap})
        out << "<rect x=\"" << left - 10 << "\" y=\"" << margin - 10 << "\" width=\"" << panel + 20
            << "\" height=\"" << panel + 20 << "\" fill=\"none\" stroke=\"#cccccc\"/>\n";
    for (std::size_t i = 0; i < match.size(); ++i) {
        if (match[i] < 0) continue;
        const char* colour = "#1f5fbf";
        if (!truth.empty() && truth[i] < 0) {
            colour = "#999999";  // an outlier of set 1 has no right partner
            ++fromOutliers;
        } else if (!truth.empty()) {
            const bool right = truth[i] == match[i];
            colour = right ? "#1a9641" : "#d7191c";
            ++(right ? correct : wrong);
        }
        out << "<line x1=\"" << a[2 * i] << "\" y1=\"" << a[2 * i + 1] << "\" x2=\"" << b[2 * match[i]]
            << "\" y2=\"" << b[2 * match[i] + 1] << "\" stroke=\"" << colour << "\" stroke-width=\"1\" opacity=\"0.7\"/>\n";
    }
    for (int p = 0; p < first.size(); ++p) {
        const bool outlier = !truth.empty() && truth[p] < 0;
        out << "<circle cx=\"" << a[2 * p] << "\" cy=\"" << a[2 * p + 1] << "\" r=\"4\" fill=\""
            << (outlier ? "white" : "black") << "\" stroke=\"black\"/>\n";
    }
    for (int p = 0; p < second.size(); ++p)
        out << "<circle cx=\"" << b[2 * p] << "\" cy=\"" << b[2 * p + 1] << "\" r=\"4\" fill=\"black\"/>\n";
    out << "<text x=\"" << margin << "\" y=\"" << height - 8 << "\" font-family=\"sans-serif\" font-size=\"14\">";
    if (truth.empty())
        out << first.size() << " and " << second.size() << " points";
    else
        out << correct << " correct (green), " << wrong << " wrong (red), " << fromOutliers
            << " from outliers of set 1 (hollow, grey)";
    out << "</text>\n</svg>\n";
}

}  // namespace matching
