// The picture of a matching: colours by truth, confidences, names, and the
// similarity of its overlay.
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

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

TEST(MatchingPicture, ColoursMatchesByTruthAndMarksOutliersOfBothSets) {
    const PointSet a{{0, 0, 1, 0, 0, 1}}, b{{0, 0, 2, 0, 0, 2, 5, 5}};
    std::ostringstream out;
    writeMatchingSvg(out, a, b, {0, 2, 1}, {0, 1, -1});
    const std::string svg = out.str();
    EXPECT_NE(svg.find("<svg xmlns"), std::string::npos);
    EXPECT_NE(svg.find("1 correct (green), 1 wrong (red), 1 from outliers of set 1"), std::string::npos) << svg;
    const std::string matches = svgGroup(svg, "matches");
    EXPECT_EQ(occurrences(matches, "#1a9641"), 1u);
    EXPECT_EQ(occurrences(matches, "#d7191c"), 1u);
    EXPECT_EQ(occurrences(matches, "#999999"), 1u);
    // Set 1's outlier (point 3) is hollow; set 2's points 3 and 4 have no true partner.
    EXPECT_EQ(occurrences(svgGroup(svg, "set1"), "fill=\"white\""), 1u);
    EXPECT_EQ(occurrences(svgGroup(svg, "set2"), "fill=\"white\" stroke=\"#999999\""), 2u);
}

TEST(MatchingPicture, ShowsConfidenceNumbersAndNames) {
    const PointSet a{{0, 0, 1, 0, 0, 1}}, b{{0, 0, 2, 0, 0, 2}};
    MatchingPicture labels;
    labels.firstName = "left <1>.csv";
    labels.secondName = "right & more.csv";
    labels.method = "random walk (dravel)";
    labels.confidence = {1.0, 0.0, 0.5};
    labels.numbers = true;
    std::ostringstream out;
    writeMatchingSvg(out, a, b, {0, 1, 2}, {}, labels);
    const std::string svg = out.str();
    for (const char* part : {"set 1: left &lt;1&gt;.csv (3 points)", "set 2: right &amp; more.csv (3 points)",
                             "random walk (dravel)", "stroke-opacity=\"1.00\"", "stroke-opacity=\"0.15\"",
                             "stroke-opacity=\"0.57\"", ">3</text>"})
        EXPECT_NE(svg.find(part), std::string::npos) << part << " missing from\n" << svg;
    EXPECT_EQ(occurrences(svg, "class=\"number\""), 6u);
}

TEST(OverlaySimilarity, LeastSquaresRecoversTheTransformFromTheUsedPairs) {
    // b = a under rotation by -0.5 rad, scale 1/2 and a shift; so the fit
    // maps b back to a by scale 2, rotation 0.5 rad.
    const PointSet a{{0, 0, 1, 0, 0, 1, 2, 3, -1, 2}};
    PointSet b;
    const double c = std::cos(-0.5) / 2, s = std::sin(-0.5) / 2;
    for (int p = 0; p < a.size(); ++p)
        b.xy.insert(b.xy.end(), {c * a.xy[2 * p] - s * a.xy[2 * p + 1] + 3, s * a.xy[2 * p] + c * a.xy[2 * p + 1] - 1});
    b.xy.insert(b.xy.end(), {40, -40});  // a wrong partner, left out of the fit
    const OverlaySimilarity fit = fitOverlaySimilarity(a, b, {0, 1, 2, 3, 5}, {true, true, true, true, false});
    ASSERT_TRUE(fit.valid);
    EXPECT_EQ(fit.pairs, 4);
    EXPECT_NEAR(fit.scale, 2.0, 1e-12);
    EXPECT_NEAR(fit.angle, 0.5, 1e-12);
    for (int p = 0; p < 4; ++p) {
        const double x = b.xy[2 * p], y = b.xy[2 * p + 1];
        const double r = fit.scale * std::cos(fit.angle), i = fit.scale * std::sin(fit.angle);
        EXPECT_NEAR(r * x - i * y + fit.dx, a.xy[2 * p], 1e-12);
        EXPECT_NEAR(i * x + r * y + fit.dy, a.xy[2 * p + 1], 1e-12);
    }
    EXPECT_FALSE(fitOverlaySimilarity(a, b, {0, -1, -1, -1, -1}, {true, true, true, true, true}).valid);
    EXPECT_FALSE(fitOverlaySimilarity(a, b, {0, 0, -1, -1, -1}, {true, true, true, true, true}).valid);  // one point of set 2
}

}  // namespace
