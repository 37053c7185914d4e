// The picture of a matching: set 1 and set 2 side by side with a line for
// each match, and a third panel that lays set 2 over set 1 through the
// similarity transform fitted to the confident matches.
#include <algorithm>
#include <cmath>
#include <complex>
#include <iomanip>
#include <limits>
#include <sstream>

#include "geometry/median.h"
#include "geometry/point_index.h"
#include "pictures/matching_svg.h"
#include "pictures/svg_text.h"

namespace matching {
namespace {

using Point = std::complex<double>;

Point pointOf(const PointSet& set, int p) { return {set.xy[2 * p], set.xy[2 * p + 1]}; }


// Uniform scaling of a box of points into a square panel, y pointing up.
struct Frame {
    double minX = 0, minY = 0, span = 1, left = 0, top = 0, size = 1;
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
    double y(const Point& p) const { return top + size - (p.imag() - minY) / span * size; }
};

std::vector<Point> pointsOf(const PointSet& set) {
    std::vector<Point> points;
    for (int p = 0; p < set.size(); ++p) points.push_back(pointOf(set, p));
    return points;
}

}  // namespace

OverlaySimilarity fitOverlaySimilarity(const PointSet& first, const PointSet& second, const std::vector<int>& match,
                                       const std::vector<bool>& use) {
    OverlaySimilarity fit;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // set 2 -> set 1
    for (std::size_t i = 0; i < match.size(); ++i)
        if (match[i] >= 0 && use[i]) pairs.emplace_back(match[i], static_cast<std::int32_t>(i));
    fit.pairs = static_cast<int>(pairs.size());
    if (fit.pairs < 2) return fit;
    bool distinct = false;
    for (const auto& [b, i] : pairs)
        distinct = distinct || second.xy[2 * b] != second.xy[2 * pairs[0].first] ||
                   second.xy[2 * b + 1] != second.xy[2 * pairs[0].first + 1];
    if (!distinct) return fit;
    const Similarity t = fitSimilarity(second, first, pairs);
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

    // Set-2 points without a partner: outside the truth, or matched by no one.
    std::vector<bool> lonely2(n2, true);
    for (int i = 0; i < n1; ++i) {
        const int partner = known ? truth[i] : (i < static_cast<int>(match.size()) ? match[i] : -1);
        if (partner >= 0 && partner < n2) lonely2[partner] = false;
    }

    // The overlay's transform, from the confident half of the matches (all
    // of them when no confidence is given).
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
    const OverlaySimilarity fit = fitOverlaySimilarity(first, second, match, confident);
    const Point c = std::polar(fit.scale, fit.angle), shift(fit.dx, fit.dy);
    std::vector<Point> mapped;
    for (int p = 0; p < n2; ++p) mapped.push_back(c * pointOf(second, p) + shift);

    Frame one, two, three;
    one.fit(pointsOf(first));
    two.fit(pointsOf(second));
    std::vector<Point> both = pointsOf(first);
    if (fit.valid) both.insert(both.end(), mapped.begin(), mapped.end());
    three.fit(both);
    one.left = margin;
    two.left = margin + panel + gap;
    three.left = margin + 2 * (panel + gap);
    for (Frame* f : {&one, &two, &three}) {
        f->top = top;
        f->size = panel;
    }
    const double width = 2 * margin + 3 * panel + 2 * gap, height = top + panel + 90;

    const auto colourOf = [&](int i) -> std::string {
        if (!known) return "#1f5fbf";
        if (truth[i] < 0) return "#999999";
        return truth[i] == match[i] ? "#1a9641" : "#d7191c";
    };
    const auto opacityOf = [&](int i) {
        if (!shaded) return 0.8;
        return 0.15 + 0.85 * std::clamp(labels.confidence[i], 0.0, 1.0);
    };
    const auto circle = [&](double x, double y, bool hollow, const char* colour) {
        out << "<circle cx=\"" << x << "\" cy=\"" << y << "\" r=\"4\" fill=\"" << (hollow ? "white" : colour)
            << "\" stroke=\"" << colour << "\" stroke-width=\"1.5\"/>\n";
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
           ".number{font-size:9px;fill:#444444}</style>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::string title = labels.title.empty() ? "Matching of two point sets" : labels.title;
    if (!labels.method.empty()) title += " \xE2\x80\x94 " + labels.method;
    text(margin, 26, title, "title");
    const std::string name1 = labels.firstName.empty() ? "set 1" : "set 1: " + labels.firstName;
    const std::string name2 = labels.secondName.empty() ? "set 2" : "set 2: " + labels.secondName;
    text(one.left, top - 16, name1 + " (" + std::to_string(n1) + " points)", "panel");
    text(two.left, top - 16, name2 + " (" + std::to_string(n2) + " points)", "panel");
    text(three.left, top - 16,
         fit.valid ? "set 2 on set 1 (similarity from " + std::to_string(fit.pairs) + " matches)"
                   : "set 2 on set 1: too few matches to fit",
         "panel");
    for (const Frame* f : {&one, &two, &three})
        out << "<rect x=\"" << f->left - 10 << "\" y=\"" << top - 10 << "\" width=\"" << panel + 20
            << "\" height=\"" << panel + 20 << "\" fill=\"none\" stroke=\"#cccccc\"/>\n";

    // Match lines first, so that the points stay visible on top of them.
    int correct = 0, wrong = 0, fromOutliers = 0, matched = 0;
    out << "<g id=\"matches\">\n";
    for (int i = 0; i < static_cast<int>(match.size()) && i < n1; ++i) {
        if (match[i] < 0) continue;
        ++matched;
        if (known) ++(truth[i] < 0 ? fromOutliers : truth[i] == match[i] ? correct : wrong);
        const Point a = pointOf(first, i), b = pointOf(second, match[i]);
        out << "<line x1=\"" << one.x(a) << "\" y1=\"" << one.y(a) << "\" x2=\"" << two.x(b) << "\" y2=\""
            << two.y(b) << "\" stroke=\"" << colourOf(i) << "\" stroke-width=\"1.5\" stroke-opacity=\""
            << opacityOf(i) << "\"/>\n";
    }
    out << "</g>\n<g id=\"set1\">\n";
    for (int p = 0; p < n1; ++p) {
        const Point a = pointOf(first, p);
        circle(one.x(a), one.y(a), known && truth[p] < 0, "black");
        number(one.x(a), one.y(a), p, labels.firstIds);
    }
    out << "</g>\n<g id=\"set2\">\n";
    for (int p = 0; p < n2; ++p) {
        const Point b = pointOf(second, p);
        circle(two.x(b), two.y(b), lonely2[p], lonely2[p] ? "#999999" : "black");
        number(two.x(b), two.y(b), p, labels.secondIds);
    }
    out << "</g>\n<g id=\"overlay\">\n";
    if (fit.valid) {
        // A short line from each point of set 1 to where its match lands:
        // the residual of the fitted transform.
        for (int i = 0; i < static_cast<int>(match.size()) && i < n1; ++i) {
            if (match[i] < 0) continue;
            const Point a = pointOf(first, i), b = mapped[match[i]];
            out << "<line x1=\"" << three.x(a) << "\" y1=\"" << three.y(a) << "\" x2=\"" << three.x(b)
                << "\" y2=\"" << three.y(b) << "\" stroke=\"" << colourOf(i) << "\" stroke-width=\"1.5\" "
                << "stroke-opacity=\"" << opacityOf(i) << "\"/>\n";
        }
        for (int p = 0; p < n1; ++p) {
            const Point a = pointOf(first, p);
            circle(three.x(a), three.y(a), known && truth[p] < 0, "black");
        }
        for (int p = 0; p < n2; ++p) {
            const Point b = mapped[p];
            out << "<rect x=\"" << three.x(b) - 3 << "\" y=\"" << three.y(b) - 3
                << "\" width=\"6\" height=\"6\" fill=\"none\" stroke=\"#e66101\" stroke-width=\"1.5\"/>\n";
        }
    }
    out << "</g>\n";

    // Legend.
    const double row1 = top + panel + 34, row2 = row1 + 22;
    out << "<g id=\"legend\">\n";
    std::ostringstream summary;
    if (known)
        summary << correct << " correct (green), " << wrong << " wrong (red), " << fromOutliers
                << " from outliers of set 1 (grey)";
    else
        summary << matched << " matches; line opacity shows the matcher's confidence (faint: low, solid: high)";
    text(margin, row1, summary.str(), "legend");
    // One row of symbols, each followed by its meaning; 6.5 px per character
    // of the 12 px font is room enough.
    double x = margin;
    const auto item = [&](const std::string& meaning, auto&& symbol) {
        symbol(x + 4, row2 - 4);
        text(x + 14, row2, meaning, "legend");
        x += 14 + 6.5 * meaning.size() + 18;
    };
    item("point", [&](double cx, double cy) { circle(cx, cy, false, "black"); });
    if (known) item("outlier of set 1", [&](double cx, double cy) { circle(cx, cy, true, "black"); });
    item(known ? "outlier of set 2" : "point of set 2 that no point matched",
         [&](double cx, double cy) { circle(cx, cy, true, "#999999"); });
    item("set 2 mapped onto set 1", [&](double cx, double cy) {
        out << "<rect x=\"" << cx - 3 << "\" y=\"" << cy - 3 << "\" width=\"6\" height=\"6\" fill=\"none\" "
            << "stroke=\"#e66101\" stroke-width=\"1.5\"/>\n";
    });
    if (fit.valid) {
        std::ostringstream transform;
        transform << std::setprecision(3) << std::defaultfloat << "fitted similarity: scale " << fit.scale
                  << ", rotation " << fit.angle * 180 / 3.14159265358979323846 << " degrees";
        text(x, row2, transform.str(), "legend");
    }
    out << "</g>\n</svg>\n";
}

}  // namespace matching
