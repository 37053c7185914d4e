// The picture of a matching: colours by truth, hollow and filled points,
// confidences, names, the axes' direction, the report's similarity and
// warnings, and the thinning of large sets.
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/number_text.h"
#include "matchers/dense_matching.h"
#include "pictures/matching_svg.h"

using namespace graphmatch;  // the cores
using namespace matching;

namespace {

std::string svgGroup(const std::string& svg, const std::string& name) {
    const auto start = svg.find("<g id=\"" + name + "\">");
    if (start == std::string::npos) return "";
    return svg.substr(start, svg.find("</g>", start) - start);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The values of one attribute (` cy="..."`) in the order of the elements.
std::vector<double> attributeValues(const std::string& svg, const std::string& name) {
    std::vector<double> values;
    const std::string key = " " + name + "=\"";
    for (auto at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1))
        values.push_back(std::strtod(svg.c_str() + at + key.size(), nullptr));
    return values;
}

// The character data of the <text> elements, in order.
std::vector<std::string> texts(const std::string& svg) {
    std::vector<std::string> contents;
    for (auto at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        const auto start = svg.find('>', at) + 1;
        contents.push_back(svg.substr(start, svg.find("</text>", start) - start));
    }
    return contents;
}

// The overlay's circles (set 2's points) and its squares' centres (set 1's
// points laid over set 2), in drawing order.
struct Overlay {
    std::vector<double> cx, cy, squareX, squareY;
};
Overlay overlayOf(const std::string& svg) {
    const std::string overlay = svgGroup(svg, "overlay");
    Overlay o{attributeValues(overlay, "cx"), attributeValues(overlay, "cy"), {}, {}};
    const std::vector<double> x = attributeValues(overlay, "x"), y = attributeValues(overlay, "y"),
                              side = attributeValues(overlay, "width");
    for (std::size_t k = 0; k < x.size() && k < y.size() && k < side.size(); ++k) {
        o.squareX.push_back(x[k] + side[k] / 2);
        o.squareY.push_back(y[k] + side[k] / 2);
    }
    return o;
}

std::string picture(const PointSet& a, const PointSet& b, const std::vector<int>& match,
                    const std::vector<int>& truth = {}, const MatchingPicture& labels = {}) {
    std::ostringstream out;
    writeMatchingSvg(out, a, b, match, truth, labels);
    return out.str();
}

TEST(MatchingPicture, ColoursMatchesByTruthAndGreysPointsWithoutATruePartner) {
    const PointSet a{{0, 0, 1, 0, 0, 1}}, b{{0, 0, 2, 0, 0, 2, 5, 5}};
    const std::string svg = picture(a, b, {0, 2, 1}, {0, 1, -1});
    EXPECT_NE(svg.find("<svg xmlns"), std::string::npos);
    EXPECT_NE(svg.find("1 correct (green), 1 wrong (red), 1 from outliers of set 1"), std::string::npos) << svg;
    const std::string matches = svgGroup(svg, "matches");
    EXPECT_EQ(occurrences(matches, "#1a9641"), 1u);
    EXPECT_EQ(occurrences(matches, "#d7191c"), 1u);
    EXPECT_EQ(occurrences(matches, "#999999"), 1u);
    // Set 1's outlier (point 3) and set 2's points 3 and 4 have no true
    // partner; only set 2's point 4 has no match.
    EXPECT_EQ(occurrences(svgGroup(svg, "set1"), "stroke=\"#999999\""), 1u);
    EXPECT_EQ(occurrences(svgGroup(svg, "set2"), "stroke=\"#999999\""), 2u);
    EXPECT_EQ(occurrences(svgGroup(svg, "set1"), "fill=\"none\""), 0u);
    EXPECT_EQ(occurrences(svgGroup(svg, "set2"), "fill=\"none\" stroke=\"#999999\""), 1u);
}

// A point without a match is only outlined, a matched one filled, in the
// sets' panels and, for set 2, in the overlay.
TEST(MatchingPicture, UnmatchedPointsHollowMatchedOnesFilled) {
    const PointSet a{{0, 0, 1, 0, 0, 1, 1, 1}}, b{{0, 0, 1, 0, 0, 1, 1, 1, 2, 2}};
    const struct {
        const char* name;
        std::vector<int> match;
        std::size_t hollow1, hollow2;
    } cases[] = {
        {"all of set 1 matched", {0, 1, 2, 3}, 0, 1},
        {"two left out", {0, -1, 2, -1}, 2, 3},
        {"a partner past set 2", {0, 1, 2, 9}, 1, 2},
    };
    for (const auto& c : cases) {
        const std::string svg = picture(a, b, c.match);
        const std::string set1 = svgGroup(svg, "set1"), set2 = svgGroup(svg, "set2");
        EXPECT_EQ(occurrences(set1, "fill=\"none\""), c.hollow1) << c.name;
        EXPECT_EQ(occurrences(set1, "fill=\"black\""), 4 - c.hollow1) << c.name;
        EXPECT_EQ(occurrences(set2, "fill=\"none\""), c.hollow2) << c.name;
        EXPECT_EQ(occurrences(set2, "fill=\"black\""), 5 - c.hollow2) << c.name;
        EXPECT_EQ(occurrences(svgGroup(svg, "overlay"), "<circle"), 5u) << c.name;
        EXPECT_EQ(occurrences(svgGroup(svg, "overlay"), "circle cx"), occurrences(set2, "<circle")) << c.name;
    }
}

TEST(MatchingPicture, ShowsConfidenceNumbersAndNames) {
    const PointSet a{{0, 0, 1, 0, 0, 1}}, b{{0, 0, 2, 0, 0, 2}};
    MatchingPicture labels;
    labels.firstName = "left <1>.csv";
    labels.secondName = "right & more.csv";
    labels.method = "random walk (dravel)";
    labels.confidence = {1.0, 0.0, 0.5};
    labels.numbers = true;
    const std::string svg = picture(a, b, {0, 1, 2}, {}, labels);
    for (const char* part : {"set 1: left &lt;1&gt;.csv (3 points)", "set 2: right &amp; more.csv (3 points)",
                             "random walk (dravel)", "stroke-opacity=\"1.00\"", "stroke-opacity=\"0.15\"",
                             "stroke-opacity=\"0.57\"", ">3</text>"})
        EXPECT_NE(svg.find(part), std::string::npos) << part << " missing from\n" << svg;
    EXPECT_EQ(occurrences(svg, "class=\"number\""), 6u);
    EXPECT_EQ(svg.find("drawn"), std::string::npos) << "nothing thinned, nothing said";
    EXPECT_EQ(svgGroup(svg, "warnings"), "<g id=\"warnings\">\n");
}

// Points listed from low y to high y are drawn from the bottom up, or, in
// image coordinates, from the top down; the caption says which.
TEST(MatchingPicture, YGrowsUpOrDownAsAsked) {
    const PointSet a{{0, 0, 1, 1, 2, 3}}, b{{0, 0, 1, 2, 2, 5}};
    for (const bool down : {false, true}) {
        MatchingPicture labels;
        labels.yDown = down;
        const std::string svg = picture(a, b, {0, 1, 2}, {}, labels);
        for (const char* group : {"set1", "set2"}) {
            const std::vector<double> y = attributeValues(svgGroup(svg, group), "cy");
            ASSERT_EQ(y.size(), 3u);
            for (int p = 1; p < 3; ++p)
                EXPECT_EQ(y[p] > y[p - 1], down) << group << " point " << p << (down ? ", y down" : ", y up");
        }
        const std::vector<double> x = attributeValues(svgGroup(svg, "set1"), "cx");
        EXPECT_LT(x[0], x[2]) << "x grows to the right either way";
        EXPECT_NE(svg.find(down ? "axes: x right, y down (image coordinates)" : "axes: x right, y up"),
                  std::string::npos);
        EXPECT_EQ(svg.find(down ? "y up" : "y down"), std::string::npos);
    }
}

// The caption gives the report's similarity (set 1 -> set 2) as the report
// does, and the overlay applies that one: each point of set 1 lands on its
// partner, mirrored or not.
TEST(MatchingPicture, OverlayAndCaptionTakeTheReportsSimilarity) {
    const PointSet a{{0, 0, 3, 0, 0, 2, 4, 5, -1, 3}};
    for (const bool mirrored : {false, true}) {
        MatchReport report;
        report.scale = 0.79971;
        report.rotation = 0.52263;
        report.tx = -12.5;
        report.ty = 340.25;
        report.mirrored = mirrored;
        report.pairsFitted = 5;
        const std::complex<double> c = std::polar(report.scale, report.rotation), t(report.tx, report.ty);
        PointSet b;
        for (int p = 4; p >= 0; --p) {  // listed backwards
            const std::complex<double> x(a.xy[2 * p], mirrored ? -a.xy[2 * p + 1] : a.xy[2 * p + 1]);
            const std::complex<double> y = c * x + t;
            b.xy.insert(b.xy.end(), {y.real(), y.imag()});
        }
        MatchingPicture labels;
        labels.report = report;
        const std::string svg = picture(a, b, {4, 3, 2, 1, 0}, {}, labels);
        const std::string caption = "the report's similarity, set 1 \xE2\x86\x92 set 2: scale " +
                                    numberText(report.scale) + ", rotation " + numberText(report.rotation) + " rad (" +
                                    numberText(report.rotation * 180 / M_PI) + "\xC2\xB0), translation (" +
                                    numberText(report.tx) + ", " + numberText(report.ty) + ")";
        EXPECT_NE(svg.find(caption), std::string::npos) << caption << " missing from\n" << svg;
        EXPECT_NE(svg.find("scale 0.7997, rotation 0.5226 rad (29.94\xC2\xB0), translation (-12.5, 340.2)"),
                  std::string::npos);
        EXPECT_EQ(svg.find("mirrored first") != std::string::npos, mirrored);

        const Overlay o = overlayOf(svg);
        ASSERT_EQ(o.cx.size(), 5u);
        ASSERT_EQ(o.squareX.size(), 5u);
        for (int p = 0; p < 5; ++p) {  // set 1's point p on set 2's point 4 - p
            EXPECT_NEAR(o.squareX[p], o.cx[4 - p], 0.011) << p << (mirrored ? " mirrored" : "");
            EXPECT_NEAR(o.squareY[p], o.cy[4 - p], 0.011) << p << (mirrored ? " mirrored" : "");
        }
    }
}

// A richer model than the similarity lays set 1 over set 2 itself, and the
// image of a grid over set 1's box shows it: the grid's lines run between
// the images of the box's corners, where set 1's corner points land on
// their partners. With the similarity, no grid.
TEST(MatchingPicture, ARicherModelLaysSetOneOverSetTwoAndDrawsItsGrid) {
    const PointSet a{{0, 0, 4, 0, 0, 4, 4, 4, 1, 3}};  // the box's corners, and a point inside
    MatchReport report;
    report.pairsFitted = 5;
    report.model = "affine";
    report.modelMap.kind = TransformModel::Affine;
    const double h[9] = {1.4, 0.7, 1.0, -0.2, 0.6, 3.0, 0, 0, 1};  // a shear no similarity takes
    std::copy(h, h + 9, report.modelMap.h);
    PointSet b;
    for (int p = 0; p < a.size(); ++p) {
        const double x = a.xy[2 * p], y = a.xy[2 * p + 1];
        b.xy.insert(b.xy.end(), {h[0] * x + h[1] * y + h[2], h[3] * x + h[4] * y + h[5]});
    }
    MatchingPicture labels;
    labels.report = report;
    const std::string svg = picture(a, b, {0, 1, 2, 3, 4}, {}, labels);
    EXPECT_NE(svg.find("set 1 on set 2, by the affine (grid: set 1's box under it)"), std::string::npos) << svg;

    const Overlay o = overlayOf(svg);
    const std::vector<double>&cx = o.cx, &cy = o.cy;
    ASSERT_EQ(cx.size(), 5u);
    ASSERT_EQ(o.squareX.size(), 5u);
    for (int p = 0; p < 5; ++p) {  // each square on its partner
        EXPECT_NEAR(o.squareX[p], cx[p], 0.011) << p;
        EXPECT_NEAR(o.squareY[p], cy[p], 0.011) << p;
    }
    const std::string grid = svgGroup(svg, "grid");
    // 9 lines each way; the first of each direction from corner 0, the
    // first along x to corner 1, the first along y to corner 2.
    std::vector<std::vector<double>> lines;
    for (auto at = grid.find("points=\""); at != std::string::npos; at = grid.find("points=\"", at + 1)) {
        std::istringstream in(grid.substr(at + 8, grid.find('"', at + 8) - at - 8));
        std::vector<double> values;
        for (std::string pair; in >> pair;) {
            const auto comma = pair.find(',');
            values.push_back(std::stod(pair.substr(0, comma)));
            values.push_back(std::stod(pair.substr(comma + 1)));
        }
        lines.push_back(values);
    }
    ASSERT_EQ(lines.size(), 18u) << grid;
    const auto near = [&](const std::vector<double>& line, std::size_t at, int corner) {
        EXPECT_NEAR(line[at], cx[corner], 0.011) << corner;
        EXPECT_NEAR(line[at + 1], cy[corner], 0.011) << corner;
    };
    near(lines[0], 0, 0);
    near(lines[0], lines[0].size() - 2, 1);
    near(lines[9], 0, 0);
    near(lines[9], lines[9].size() - 2, 2);
    near(lines[8], lines[8].size() - 2, 3);

    report.model = "similarity";
    labels.report = report;
    EXPECT_EQ(picture(a, b, {0, 1, 2, 3, 4}, {}, labels).find("<polyline"), std::string::npos);
}

// Without a report the picture fits its own similarity, in the same
// direction, and says so.
TEST(MatchingPicture, WithoutAReportFitsItsOwnSimilarity) {
    const PointSet a{{0, 0, 1, 0, 0, 1}}, b{{0, 0, 0, 2, -2, 0}};  // a turned by 90 degrees, doubled
    const std::string svg = picture(a, b, {0, 1, 2});
    EXPECT_NE(
        svg.find("similarity set 1 \xE2\x86\x92 set 2 fitted to 3 matches: scale 2, rotation 1.571 rad (90\xC2\xB0)"),
        std::string::npos)
        << svg;
    EXPECT_NE(picture(a, b, {0, -1, -1}).find("too few matches"), std::string::npos);
}

// Each warning is written below the picture with its code, its whole text
// broken into lines that fit.
TEST(MatchingPicture, WritesTheReportsWarnings) {
    const PointSet a{{0, 0, 1, 0, 0, 1}}, b{{0, 0, 2, 0, 0, 2}};
    MatchReport report;
    report.pairsFitted = 3;
    std::string longText;
    for (int word = 0; word < 60; ++word) longText += (word ? " word" : "word") + std::to_string(word);
    report.warnings = {{"mirrored", "set 2 looks like a mirror image of set 1: match again with --allow-mirror."},
                       {"poor-fit", longText}};
    MatchingPicture labels;
    labels.report = report;
    const std::vector<std::string> lines = texts(svgGroup(picture(a, b, {0, 1, 2}, {}, labels), "warnings"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "warning [mirrored]: set 2 looks like a mirror image of set 1: match again with --allow-mirror.");
    EXPECT_EQ(lines[1].rfind("warning [poor-fit]: word0 word1 ", 0), 0u) << lines[1];
    std::string joined;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        EXPECT_LE(lines[k].size(), 170u) << lines[k];
        joined += (k > 1 ? " " : "") + lines[k];
    }
    EXPECT_EQ(joined, "warning [poor-fit]: " + longText);
}

// A large matching draws an even selection: at most the limits of points
// and lines, every line between drawn points, unmatched points of set 2 in
// proportion, and the counts in the caption.
TEST(MatchingPicture, ThinsLargeSetsAndSaysHowMany) {
    PointSet a, b;
    std::vector<int> match;
    for (int p = 0; p < 6000; ++p) {  // set 2 on a grid, set 1 its first 5000 points turned
        const double x = p % 80, y = p / 80;
        b.xy.insert(b.xy.end(), {x, y});
        if (p < 5000) {
            a.xy.insert(a.xy.end(), {-y, x});
            match.push_back(p % 7 == 3 ? -1 : p);
        }
    }
    const std::string svg = picture(a, b, match);
    const std::string lines = svgGroup(svg, "matches"), set1 = svgGroup(svg, "set1"), set2 = svgGroup(svg, "set2");
    EXPECT_EQ(occurrences(lines, "<line"), static_cast<std::size_t>(kMostDrawnLines));
    EXPECT_EQ(occurrences(set1, "<circle"), static_cast<std::size_t>(kMostDrawnPoints));
    EXPECT_LE(occurrences(set2, "<circle"), static_cast<std::size_t>(kMostDrawnPoints));
    // 1 point in 7 of set 1 has no match, and set 2's last 1000 none either.
    EXPECT_NEAR(static_cast<double>(occurrences(set1, "fill=\"none\"")), 2000.0 / 7, 2);
    EXPECT_GT(occurrences(set2, "fill=\"none\""), 200u);
    // Each line ends on a drawn point of set 2.
    const std::vector<double> x2 = attributeValues(lines, "x2"), y2 = attributeValues(lines, "y2");
    const std::vector<double> cx = attributeValues(set2, "cx"), cy = attributeValues(set2, "cy");
    for (std::size_t k = 0; k < x2.size(); k += 97) {
        bool found = false;
        for (std::size_t q = 0; q < cx.size() && !found; ++q) found = cx[q] == x2[k] && cy[q] == y2[k];
        EXPECT_TRUE(found) << "line " << k;
    }
    const std::size_t drawn2 = occurrences(set2, "<circle");  // 1,000 to 2,000
    const std::string drawn2Text = std::to_string(drawn2 / 1000) + "," + std::to_string(drawn2 % 1000 + 1000).substr(1);
    EXPECT_NE(
        svg.find("1,000 of 4,286 pairs drawn, 2,000 of 5,000 points of set 1, " + drawn2Text + " of 6,000 of set 2"),
        std::string::npos)
        << texts(svgGroup(svg, "legend")).back();
    EXPECT_LT(svg.size(), 1000000u);
}

TEST(OverlaySimilarity, LeastSquaresRecoversTheTransformFromTheUsedPairs) {
    // b = a under rotation by -0.5 rad, scale 1/2 and a shift of (3, -1).
    const PointSet a{{0, 0, 1, 0, 0, 1, 2, 3, -1, 2, 40, -40}};
    PointSet b;
    const double c = std::cos(-0.5) / 2, s = std::sin(-0.5) / 2;
    for (int p = 0; p < 5; ++p)
        b.xy.insert(b.xy.end(), {c * a.xy[2 * p] - s * a.xy[2 * p + 1] + 3, s * a.xy[2 * p] + c * a.xy[2 * p + 1] - 1});
    // a's last point is a wrong partner, left out of the fit.
    const OverlaySimilarity fit = fitOverlaySimilarity(a, b, {0, 1, 2, 3, 4, 0}, {true, true, true, true, true, false});
    ASSERT_TRUE(fit.valid);
    EXPECT_EQ(fit.pairs, 5);
    EXPECT_NEAR(fit.scale, 0.5, 1e-12);
    EXPECT_NEAR(fit.angle, -0.5, 1e-12);
    EXPECT_NEAR(fit.dx, 3, 1e-12);
    EXPECT_NEAR(fit.dy, -1, 1e-12);
    EXPECT_FALSE(fitOverlaySimilarity(a, b, {0, -1, -1, -1, -1, -1}, std::vector<bool>(6, true)).valid);
    const PointSet twice{{1, 1, 1, 1, 2, 2}};  // the two used points of set 1 coincide
    EXPECT_FALSE(fitOverlaySimilarity(twice, b, {0, 1, -1}, {true, true, true}).valid);
}

}  // namespace
