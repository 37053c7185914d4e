// The picture of a matching: set 1 and set 2 side by side with a line for
// each match, and a third panel that lays set 1 over set 2 through the
// report's similarity.
#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <limits>
#include <numeric>
#include <sstream>

#include "base/number_text.h"
#include "geometry/median.h"
#include "geometry/point_index.h"
#include "pictures/matching_svg.h"
#include "pictures/svg_text.h"

namespace matching {
namespace {

using Point = std::complex<double>;

Point pointOf(const PointSet& set, int p) { return {set.xy[2 * p], set.xy[2 * p + 1]}; }


// Uniform scaling of a box of points into a square panel, y pointing up or,
// for image coordinates, down.
struct Frame {
    double minX = 0, minY = 0, span = 1, left = 0, top = 0, size = 1;
    bool yDown = false;
    void fit(const std::vector<Point>& points) {
        double lowX = std::numeric_limits<double>::infinity(), lowY = lowX, highX = -lowX, highY = -lowX;
        for (const Point& p : points) {
            lowX = std::min(lowX, p.real());
            highX = std::max(highX, p.real());
            lowY = std::min(lowY, p.imag());
            highY = std::max(highY, p.imag());
        }
        if (points.empty()) lowX = lowY = highX = highY = 0;
        span = std::max({highX - lowX, highY - lowY, 1e-12});
        // Centre the smaller extent.
        minX = lowX - (span - (highX - lowX)) / 2;
        minY = lowY - (span - (highY - lowY)) / 2;
    }
    double x(const Point& p) const { return left + (p.real() - minX) / span * size; }
    double y(const Point& p) const {
        const double fromLowest = (p.imag() - minY) / span * size;
        return yDown ? top + fromLowest : top + size - fromLowest;
    }
};

std::vector<Point> pointsOf(const PointSet& set) {
    std::vector<Point> points;
    for (int p = 0; p < set.size(); ++p) points.push_back(pointOf(set, p));
    return points;
}

// `count` of the items, spread evenly over their order (item j * size /
// count for j = 0 .. count-1), so that the same input always draws the same
// selection; all of them when there are no more than `count`.
std::vector<int> evenlyChosen(const std::vector<int>& items, std::size_t count) {
    if (count >= items.size()) return items;
    std::vector<int> chosen;
    chosen.reserve(count);
    for (std::size_t j = 0; j < count; ++j) chosen.push_back(items[j * items.size() / count]);
    return chosen;
}

// The points of set 2 (n of them) to draw, in order: all of them up to
// kMostDrawnPoints; otherwise the partners of the drawn points of set 1 and
// the unmatched points at the rate the set is drawn at, kMostDrawnPoints at
// most in all.
std::vector<int> drawnPartners(int n, const std::vector<bool>& matched, std::vector<int> partners) {
    std::vector<int> drawn(n);
    std::iota(drawn.begin(), drawn.end(), 0);
    if (n <= kMostDrawnPoints) return drawn;
    std::sort(partners.begin(), partners.end());
    partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
    std::vector<int> unmatched;
    for (int p = 0; p < n; ++p)
        if (!matched[p]) unmatched.push_back(p);
    const std::size_t most = kMostDrawnPoints;
    const std::size_t share =
        std::min(most - std::min(most, partners.size()), unmatched.size() * most / static_cast<std::size_t>(n));
    drawn = partners;
    for (const int p : evenlyChosen(unmatched, share)) drawn.push_back(p);
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

// "50,000".
std::string countText(std::size_t count) {
    std::string digits = std::to_string(count);
    for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// The text in lines of at most `width` characters, broken at blanks (a
// longer word has a line of its own).
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The lines of a grid over the box of set 1's points (kGridLines each way,
// each sampled at kGridSamples points) taken through `map`, as polylines in
// set 2's coordinates. A line is cut where the map sends a sample to no
// finite place, or far beyond the box's image (a homography near its
// horizon).
constexpr int kGridLines = 9, kGridSamples = 24;
template <class Map>
std::vector<std::vector<Point>> modelGrid(const PointSet& first, const Map& map) {
    std::vector<std::vector<Point>> lines;
    if (first.size() == 0) return lines;
    double lowX = first.xy[0], highX = lowX, lowY = first.xy[1], highY = lowY;
    for (int p = 0; p < first.size(); ++p) {
        lowX = std::min(lowX, first.xy[2 * p]);
        highX = std::max(highX, first.xy[2 * p]);
        lowY = std::min(lowY, first.xy[2 * p + 1]);
        highY = std::max(highY, first.xy[2 * p + 1]);
    }
    if (!(highX > lowX) || !(highY > lowY)) return lines;
    // How far the box's corners land from one another: a sample farther
    // than that from the image of the box's centre is no longer drawn.
    const Point centre = map(Point((lowX + highX) / 2, (lowY + highY) / 2));
    double reach = 0;
    for (const Point corner : {Point(lowX, lowY), Point(highX, lowY), Point(lowX, highY), Point(highX, highY)})
        reach = std::max(reach, std::abs(map(corner) - centre));
    const double farthest = 4 * reach;
    for (int direction = 0; direction < 2; ++direction)
        for (int g = 0; g < kGridLines; ++g) {
            const double across = static_cast<double>(g) / (kGridLines - 1);
            std::vector<Point> line;
            for (int k = 0; k < kGridSamples; ++k) {
                const double along = static_cast<double>(k) / (kGridSamples - 1);
                const double u = direction == 0 ? along : across, v = direction == 0 ? across : along;
                const Point image = map(Point(lowX + u * (highX - lowX), lowY + v * (highY - lowY)));
                if (std::isfinite(image.real()) && std::isfinite(image.imag()) &&
                    std::abs(image - centre) <= farthest) {
                    line.push_back(image);
                    continue;
                }
                if (line.size() >= 2) lines.push_back(line);
                line.clear();
            }
            if (line.size() >= 2) lines.push_back(line);
        }
    return lines;
}

}  // namespace

OverlaySimilarity fitOverlaySimilarity(const PointSet& first, const PointSet& second, const std::vector<int>& match,
                                       const std::vector<bool>& use) {
    OverlaySimilarity fit;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // set 1 -> set 2
    // Only pairs of points that exist: a caller's partner past set 2 is none.
    const std::size_t n1 = std::min(match.size(), static_cast<std::size_t>(first.size()));
    for (std::size_t i = 0; i < n1; ++i)
        if (match[i] >= 0 && match[i] < second.size() && i < use.size() && use[i])
            pairs.emplace_back(static_cast<std::int32_t>(i), match[i]);
    fit.pairs = static_cast<int>(pairs.size());
    if (fit.pairs < 2) return fit;
    bool distinct = false;
    for (const auto& [i, b] : pairs)
        distinct = distinct || first.xy[2 * i] != first.xy[2 * pairs[0].first] ||
                   first.xy[2 * i + 1] != first.xy[2 * pairs[0].first + 1];
    if (!distinct) return fit;
    const Similarity t = fitSimilarity(first, second, pairs);
    fit.valid = true;
    fit.scale = std::hypot(t.a, t.b);
    fit.angle = std::atan2(t.b, t.a);
    fit.dx = t.tx;
    fit.dy = t.ty;
    return fit;
}

void writeMatchingSvg(std::ostream& out, const PointSet& first, const PointSet& second,
                      const std::vector<int>& match, const std::vector<int>& truth, const MatchingPicture& labels) {
    constexpr double panel = 320.0, margin = 30.0, gap = 50.0, top = 70.0;
    const int n1 = first.size(), n2 = second.size();
    const bool known = !truth.empty();
    const bool shaded = !labels.confidence.empty();
    const auto partnerOf = [&](int i) {
        const int b = i < static_cast<int>(match.size()) ? match[i] : -1;
        return b >= 0 && b < n2 ? b : -1;
    };

    // Matched points, the matches in the order of set 1, and (with the
    // truth) the points without a true partner.
    std::vector<bool> matched1(n1, false), matched2(n2, false), outlier1(n1, false), outlier2(n2, known);
    std::vector<int> pairs;
    for (int i = 0; i < n1; ++i)
        if (const int b = partnerOf(i); b >= 0) {
            matched1[i] = matched2[b] = true;
            pairs.push_back(i);
        }
    if (known)
        for (int i = 0; i < n1; ++i) {
            outlier1[i] = truth[i] < 0;
            if (truth[i] >= 0 && truth[i] < n2) outlier2[truth[i]] = false;
        }

    // The similarity set 1 -> set 2: the report's, or, without one, the one
    // fitted to the confident half of the matches (all of them when no
    // confidence is given).
    OverlaySimilarity fit;
    bool mirrored = false;
    if (labels.report) {
        const MatchReport& report = *labels.report;
        fit.pairs = report.pairsFitted;
        fit.valid = report.pairsFitted >= 2 && std::isfinite(report.scale) && std::isfinite(report.rotation) &&
                    std::isfinite(report.tx) && std::isfinite(report.ty);
        fit.scale = report.scale;
        fit.angle = report.rotation;
        fit.dx = report.tx;
        fit.dy = report.ty;
        mirrored = report.mirrored;
    } else {
        std::vector<bool> confident(match.size(), true);
        if (shaded) {
            std::vector<double> values;
            for (std::size_t i = 0; i < match.size(); ++i)
                if (match[i] >= 0) values.push_back(labels.confidence[i]);
            if (!values.empty()) {
                const double median = upperMedian(values);
                for (std::size_t i = 0; i < match.size(); ++i) confident[i] = labels.confidence[i] >= median;
            }
        }
        fit = fitOverlaySimilarity(first, second, match, confident);
    }
    const Point c = std::polar(fit.scale, fit.angle), shift(fit.dx, fit.dy);
    // A richer model than the similarity lays set 1 over set 2 itself, and
    // shows itself by the image of a grid over set 1's box.
    const bool modelled = fit.valid && labels.report && std::string(labels.report->model) != "similarity";
    const auto underModel = [&](const Point& a) {
        double x, y;
        labels.report->applyModel(a.real(), a.imag(), x, y);
        return Point(x, y);
    };
    std::vector<Point> mapped;  // set 1 in set 2's coordinates
    for (int p = 0; p < n1; ++p) {
        const Point a = pointOf(first, p);
        mapped.push_back(modelled ? underModel(a) : c * (mirrored ? std::conj(a) : a) + shift);
    }
    std::vector<std::vector<Point>> grid;
    if (modelled) grid = modelGrid(first, underModel);

    // What is drawn: points of set 1 evenly over its order, their partners
    // and set 2's unmatched points in proportion, and lines from the drawn
    // matched points of set 1, evenly over them.
    std::vector<int> all1(n1);
    std::iota(all1.begin(), all1.end(), 0);
    const std::vector<int> drawn1 = evenlyChosen(all1, kMostDrawnPoints);
    std::vector<int> drawnMatched1, partners;
    for (const int i : drawn1)
        if (matched1[i]) {
            drawnMatched1.push_back(i);
            partners.push_back(partnerOf(i));
        }
    const std::vector<int> drawnPairs = evenlyChosen(drawnMatched1, kMostDrawnLines);
    const std::vector<int> drawn2 = drawnPartners(n2, matched2, partners);
    const bool thinned = drawnPairs.size() < pairs.size() || static_cast<int>(drawn1.size()) < n1 ||
                         static_cast<int>(drawn2.size()) < n2;
    // Smaller symbols and finer lines where many are drawn, so that the
    // points stay apart.
    const double most = static_cast<double>(std::max({drawn1.size(), drawn2.size(), std::size_t{1}}));
    const double radius = std::clamp(0.3 * panel / std::sqrt(most), 1.5, 4.0);
    const double symbolStroke = radius < 3 ? 1.0 : 1.5, lineStroke = drawnPairs.size() > 200 ? 0.75 : 1.5;
    // Many lines are fainter, so that the points show through them.
    const double lineFading =
        std::min(1.0, std::sqrt(200.0 / static_cast<double>(std::max<std::size_t>(drawnPairs.size(), 1))));

    Frame one, two, three;
    one.fit(pointsOf(first));
    two.fit(pointsOf(second));
    std::vector<Point> both = pointsOf(second);
    if (fit.valid) both.insert(both.end(), mapped.begin(), mapped.end());
    for (const std::vector<Point>& gridLine : grid) both.insert(both.end(), gridLine.begin(), gridLine.end());
    three.fit(both);
    one.left = margin;
    two.left = margin + panel + gap;
    three.left = margin + 2 * (panel + gap);
    for (Frame* f : {&one, &two, &three}) {
        f->top = top;
        f->size = panel;
        f->yDown = labels.yDown;
    }
    const double width = 2 * margin + 3 * panel + 2 * gap;

    // The warnings, in lines that fit the picture's width (6.5 px per
    // character of the 12 px font).
    std::vector<std::string> warningLines;
    if (labels.report)
        for (const MatchWarning& w : labels.report->warnings) {
            const std::vector<std::string> lines =
                wrapped("warning [" + w.code + "]: " + w.text, static_cast<std::size_t>((width - 2 * margin) / 6.5));
            warningLines.insert(warningLines.end(), lines.begin(), lines.end());
        }
    const double row1 = top + panel + 34, row2 = row1 + 22, row3 = row2 + 22, row4 = row3 + 20;
    const double height = row4 + 20 * static_cast<double>(warningLines.size()) + 24;

    const auto colourOf = [&](int i) -> std::string {
        if (!known) return "#1f5fbf";
        if (truth[i] < 0) return "#999999";
        return truth[i] == match[i] ? "#1a9641" : "#d7191c";
    };
    const auto opacityOf = [&](int i) {
        if (!shaded) return 0.8 * lineFading;
        return (0.15 + 0.85 * std::clamp(labels.confidence[i], 0.0, 1.0)) * lineFading;
    };
    // A matched point filled, one without a match only outlined.
    const auto circle = [&](double x, double y, double r, bool filled, const char* colour) {
        out << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"" << r << "\" fill=\"" << (filled ? colour : "none")
            << "\" stroke=\"" << colour << "\"/>\n";
    };
    const auto pointColour = [](bool outlier) { return outlier ? "#999999" : "black"; };
    const auto square = [&](double x, double y, double side) {
        out << "<rect x=\"" << x - side / 2 << "\" y=\"" << y - side / 2 << "\" width=\"" << side << "\" height=\""
            << side << "\" fill=\"none\" stroke=\"#e66101\"/>\n";
    };
    const auto line = [&](double x1, double y1, double x2, double y2, int i) {
        out << "<line x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2 << "\" y2=\"" << y2 << "\" stroke=\""
            << colourOf(i) << "\" stroke-opacity=\"" << opacityOf(i) << "\"/>\n";
    };
    const auto number = [&](double x, double y, int p, const std::vector<std::string>& ids) {
        if (!labels.numbers) return;
        out << "<text class=\"number\" x=\"" << x + 5 << "\" y=\"" << y - 5 << "\">";
        if (ids.empty()) out << p + 1;
        else out << svgEscaped(ids[p]);
        out << "</text>\n";
    };
    const auto text = [&](double x, double y, const std::string& content, const char* cls) {
        out << "<text class=\"" << cls << "\" x=\"" << x << "\" y=\"" << y << "\">" << svgEscaped(content) << "</text>\n";
    };

    out << std::fixed << std::setprecision(2);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height << "\" font-family=\"sans-serif\">\n"
        << "<style>.title{font-size:16px;font-weight:bold}.panel{font-size:13px}.legend{font-size:12px}"
           ".warning{font-size:12px;fill:#b2182b}.number{font-size:9px;fill:#444444}"
           "circle,rect{stroke-width:" << symbolStroke << "}line{stroke-width:" << lineStroke << "}"
           "#legend circle,#legend rect{stroke-width:1.5}.frame{stroke-width:1}"
           ".grid{fill:none;stroke:#b8b8b8;stroke-width:0.75}</style>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\" stroke=\"none\"/>\n";
    std::string title = labels.title.empty() ? "Matching of two point sets" : labels.title;
    if (!labels.method.empty()) title += " \xE2\x80\x94 " + labels.method;
    text(margin, 26, title, "title");
    const std::string name1 = labels.firstName.empty() ? "set 1" : "set 1: " + labels.firstName;
    const std::string name2 = labels.secondName.empty() ? "set 2" : "set 2: " + labels.secondName;
    text(one.left, top - 16, name1 + " (" + countText(n1) + " points)", "panel");
    text(two.left, top - 16, name2 + " (" + countText(n2) + " points)", "panel");
    const std::string modelName = labels.report ? labels.report->model : "similarity";
    text(three.left, top - 16,
         !fit.valid  ? "set 1 on set 2: too few matches to fit"
         : modelled  ? "set 1 on set 2, by the " + modelName + " (grid: set 1's box under it)"
                     : "set 1 on set 2, by the similarity below",
         "panel");
    for (const Frame* f : {&one, &two, &three})
        out << "<rect class=\"frame\" x=\"" << f->left - 10 << "\" y=\"" << top - 10 << "\" width=\"" << panel + 20
            << "\" height=\"" << panel + 20 << "\" fill=\"none\" stroke=\"#cccccc\"/>\n";

    // Match lines first, so that the points stay visible on top of them.
    out << "<g id=\"matches\">\n";
    for (const int i : drawnPairs) {
        const Point a = pointOf(first, i), b = pointOf(second, partnerOf(i));
        line(one.x(a), one.y(a), two.x(b), two.y(b), i);
    }
    out << "</g>\n<g id=\"set1\">\n";
    for (const int p : drawn1) {
        const Point a = pointOf(first, p);
        circle(one.x(a), one.y(a), radius, matched1[p], pointColour(outlier1[p]));
        number(one.x(a), one.y(a), p, labels.firstIds);
    }
    out << "</g>\n<g id=\"set2\">\n";
    for (const int p : drawn2) {
        const Point b = pointOf(second, p);
        circle(two.x(b), two.y(b), radius, matched2[p], pointColour(outlier2[p]));
        number(two.x(b), two.y(b), p, labels.secondIds);
    }
    out << "</g>\n";
    if (!grid.empty()) {
        // Under the overlay's points and lines: the model's image of set 1's grid.
        out << "<g id=\"grid\">\n";
        for (const std::vector<Point>& gridLine : grid) {
            out << "<polyline class=\"grid\" points=\"";
            for (std::size_t k = 0; k < gridLine.size(); ++k)
                out << (k ? " " : "") << three.x(gridLine[k]) << ',' << three.y(gridLine[k]);
            out << "\"/>\n";
        }
        out << "</g>\n";
    }
    out << "<g id=\"overlay\">\n";
    if (fit.valid) {
        // A short line from where each drawn point of set 1 lands to its
        // match: the residual of the similarity.
        for (const int i : drawnPairs) {
            const Point a = mapped[i], b = pointOf(second, partnerOf(i));
            line(three.x(a), three.y(a), three.x(b), three.y(b), i);
        }
        for (const int p : drawn2) {
            const Point b = pointOf(second, p);
            circle(three.x(b), three.y(b), radius, matched2[p], pointColour(outlier2[p]));
        }
        for (const int p : drawn1) square(three.x(mapped[p]), three.y(mapped[p]), 1.5 * radius);
    }
    out << "</g>\n";

    // Legend.
    out << "<g id=\"legend\">\n";
    int correct = 0, wrong = 0, fromOutliers = 0;
    if (known)
        for (const int i : pairs) ++(truth[i] < 0 ? fromOutliers : truth[i] == match[i] ? correct : wrong);
    std::ostringstream summary;
    if (known)
        summary << correct << " correct (green), " << wrong << " wrong (red), " << fromOutliers
                << " from outliers of set 1 (grey)";
    else
        summary << countText(pairs.size())
                << " matches; line opacity shows the matcher's confidence (faint: low, solid: high)";
    text(margin, row1, summary.str(), "legend");
    // One row of symbols, each followed by its meaning; 6.5 px per character
    // of the 12 px font is room enough.
    double x = margin;
    const auto item = [&](const std::string& meaning, auto&& symbol) {
        symbol(x + 4, row2 - 4);
        text(x + 14, row2, meaning, "legend");
        x += 14 + 6.5 * meaning.size() + 18;
    };
    item("matched point", [&](double cx, double cy) { circle(cx, cy, 4, true, "black"); });
    item("point without a match", [&](double cx, double cy) { circle(cx, cy, 4, false, "black"); });
    if (known) item("no true partner (grey)", [&](double cx, double cy) { circle(cx, cy, 4, true, "#999999"); });
    item("set 1 mapped onto set 2", [&](double cx, double cy) { square(cx, cy, 6); });

    std::ostringstream similarity;
    if (fit.valid) {
        const std::string arrow = "set 1 \xE2\x86\x92 set 2";
        similarity << (labels.report ? "the report's similarity, " + arrow
                                     : "similarity " + arrow + " fitted to " + countText(fit.pairs) + " matches")
                   << ": scale " << numberText(fit.scale) << ", rotation " << numberText(fit.angle) << " rad ("
                   << numberText(fit.angle * 180 / 3.14159265358979323846) << "\xC2\xB0), translation ("
                   << numberText(fit.dx) << ", " << numberText(fit.dy) << ")";
        if (mirrored) similarity << ", set 1 mirrored first (its y negated)";
    } else {
        similarity << "no similarity: too few matches to fit one";
    }
    if (modelled) similarity << "; set 1 laid over set 2 by the " << modelName;
    text(margin, row3, similarity.str(), "legend");

    std::string drawing = labels.yDown ? "axes: x right, y down (image coordinates)" : "axes: x right, y up";
    if (thinned)
        drawing += "; " + countText(drawnPairs.size()) + " of " + countText(pairs.size()) + " pairs drawn, " +
                   countText(drawn1.size()) + " of " + countText(n1) + " points of set 1, " + countText(drawn2.size()) +
                   " of " + countText(n2) + " of set 2 (evenly over the order of set 1)";
    text(margin, row4, drawing, "legend");
    out << "</g>\n<g id=\"warnings\">\n";
    for (std::size_t k = 0; k < warningLines.size(); ++k)
        text(margin, row4 + 20 * static_cast<double>(k + 1), warningLines[k], "warning");
    out << "</g>\n</svg>\n";
}

}  // namespace matching
