/*
 * Turns experiment summaries into one self-contained SVG line chart, written to the stream front
 * to back. The summaries are first scanned to choose the x axis and to split the rest into groups.
 * Two mappings then turn settings and accuracies into pixels, and a third gives each curve its
 * sideways offset. SVG paints in document order, so background, grid and frame come first, then
 * bars, lines and markers for each method and group, and last the ceilings. One legend counter
 * runs through both drawing loops and places the closing notes below the last entry.
 */
#include "pictures/sweep_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/number_text.h"
#include "pictures/svg_text.h"

namespace matching {
namespace {

// Random walk: a filled circle; power iteration: a hollow square, so that a
// walk marker inside a power marker shows both.
void writeMarker(std::ostream& out, int method, double x, double y, const char* colour, const char* cls) {
    // Both shapes are centred on (x, y). The circle of radius 4 fits inside the 10 pixel square,
    // and the square's fill is partly transparent, so a circle drawn earlier at the same spot
    // shows through.
    if (method == 0)
        out << "<circle class=\"" << cls << "\" cx=\"" << numberText(x) << "\" cy=\"" << numberText(y)
            << "\" r=\"4\" fill=\"" << colour << "\"/>\n";
    else
        out << "<rect class=\"" << cls << "\" x=\"" << numberText(x - 5) << "\" y=\"" << numberText(y - 5)
            << "\" width=\"10\" height=\"10\" fill=\"white\" fill-opacity=\"0.6\" stroke=\"" << colour
            << "\" stroke-width=\"2\"/>\n";
}

}  // namespace

// The summaries may come in any order. An empty list still gives a valid picture with caption,
// grid, frame and note, since the x range falls back to 0 .. 1 and the curve loops do not run.
void writeSweepSvg(std::ostream& out, const std::vector<SettingSummary>& summaries, const std::string& caption) {
    std::vector<double> noises;
    std::vector<int> outlierCounts;
    for (const SettingSummary& s : summaries) {
        if (std::find(noises.begin(), noises.end(), s.noise) == noises.end()) noises.push_back(s.noise);
        if (std::find(outlierCounts.begin(), outlierCounts.end(), s.outliers) == outlierCounts.end())
            outlierCounts.push_back(s.outliers);
    }
    // A tie goes to noise: 3 outlier counts against 1 noise level puts outliers on the axis, 3
    // against 3 puts noise there.
    const bool byOutliers = outlierCounts.size() > noises.size();
    const auto xOf = [&](const SettingSummary& s) { return byOutliers ? static_cast<double>(s.outliers) : s.noise; };
    const auto groupOf = [&](const SettingSummary& s) { return byOutliers ? s.noise : static_cast<double>(s.outliers); };
    // Groups keep the order in which the summaries first name them, which fixes their colours and
    // legend order. Only xs is sorted, because the range and the gaps between neighbours are read
    // from it.
    std::vector<double> xs, groups;
    for (const SettingSummary& s : summaries) {
        if (std::find(xs.begin(), xs.end(), xOf(s)) == xs.end()) xs.push_back(xOf(s));
        if (std::find(groups.begin(), groups.end(), groupOf(s)) == groups.end()) groups.push_back(groupOf(s));
    }
    std::sort(xs.begin(), xs.end());
    const double xMin = xs.empty() ? 0.0 : xs.front(), xMax = xs.empty() ? 1.0 : xs.back();

    // The data keep `inset` pixels from the frame, so that markers and error
    // bars at the ends (and at 0% or 100%) are not drawn over it; a single
    // setting sits in the middle.
    const double width = 720, height = 440, left = 80, right = 200, top = 50, bottom = 70, inset = 24;
    const double plotW = width - left - right, plotH = height - top - bottom;
    const auto px = [&](double x) {
        // The x range spans pixels 104 to 496, so with settings from 0 to 0.2 the setting 0.05
        // lands at 104 + 0.25 * 392 = 202. The test also avoids a division by zero when there is
        // one setting.
        return xMax > xMin ? left + inset + (x - xMin) / (xMax - xMin) * (plotW - 2 * inset) : left + plotW / 2;
    };
    // SVG's y grows downward, hence 1 - accuracy. The margin is half of inset at each end: 100%
    // lies at 62 and 0% at 358, inside a frame from 50 to 370.
    const auto py = [&](double accuracy) { return top + inset / 2 + (1.0 - accuracy) * (plotH - inset); };

    // Each curve is moved sideways by its own few pixels, at most a third of
    // the narrowest gap between settings, so that coinciding curves and their
    // error bars stay apart.
    const std::size_t curves = 2 * groups.size();
    double gap = plotW;
    for (std::size_t i = 1; i < xs.size(); ++i) gap = std::min(gap, px(xs[i]) - px(xs[i - 1]));
    // All offsets together span step * (curves - 1), which the second term holds to a third of the
    // gap. Four curves get the full 7 pixels while the gap is at least 63.
    const double step = curves > 1 ? std::min(7.0, gap / 3.0 / static_cast<double>(curves - 1)) : 0.0;
    const auto shift = [&](std::size_t curve) {
        // The offsets are centred on the true x: two curves sit at -3.5 and 3.5, four at -10.5,
        // -3.5, 3.5 and 10.5.
        return step * (static_cast<double>(curve) - static_cast<double>(curves - 1) / 2.0);
    };

    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"sans-serif\" font-size=\"15\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << left << "\" y=\"28\" font-size=\"16\">" << svgEscaped(caption) << "</text>\n";
    for (int tick = 0; tick <= 5; ++tick) {  // accuracy grid, every 20%
        const double y = py(tick / 5.0);
        out << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << left + plotW << "\" y2=\"" << y
            << "\" stroke=\"#ddd\"/>\n<text x=\"" << left - 8 << "\" y=\"" << y + 5 << "\" text-anchor=\"end\">"
            << 20 * tick << "%</text>\n";
    }
    for (double x : xs)
        out << "<line x1=\"" << px(x) << "\" y1=\"" << top + plotH << "\" x2=\"" << px(x) << "\" y2=\""
            << top + plotH + 5 << "\" stroke=\"black\"/>\n<text x=\"" << px(x) << "\" y=\"" << top + plotH + 22
            << "\" text-anchor=\"middle\">" << numberText(x) << "</text>\n";
    out << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << plotW << "\" height=\"" << plotH
        << "\" fill=\"none\" stroke=\"black\"/>\n"
        << "<text x=\"" << left + plotW / 2 << "\" y=\"" << height - 18 << "\" text-anchor=\"middle\">"
        << (byOutliers ? "outliers" : "noise (standard deviation)") << "</text>\n"
        << "<text transform=\"translate(22 " << top + plotH / 2
        << ") rotate(-90)\" text-anchor=\"middle\">accuracy (inliers matched correctly)</text>\n";

    // The method index m selects the colour row, name, dash pattern, marker shape and accuracy[m]
    // alike, so these must keep the same order. Colours repeat from the fourth group on.
    const char* colours[2][3] = {{"#1f77b4", "#17becf", "#393b79"}, {"#d62728", "#ff7f0e", "#8c564b"}};
    const char* names[2] = {methodKey(kMethods[0]), methodKey(kMethods[1])};
    const char* dashes[2] = {"", " stroke-dasharray=\"8 4\""};
    const auto clamp = [](double v) { return std::min(1.0, std::max(0.0, v)); };
    bool anyBar = false;
    std::size_t legend = 0;
    for (int m = 0; m < 2; ++m)
        for (std::size_t g = 0; g < groups.size(); ++g) {
            std::vector<const SettingSummary*> curve;
            for (const SettingSummary& s : summaries)
                if (groupOf(s) == groups[g]) curve.push_back(&s);
            std::sort(curve.begin(), curve.end(),
                      [&](const SettingSummary* a, const SettingSummary* b) { return xOf(*a) < xOf(*b); });
            const char* colour = colours[m][g % 3];
            // Curves are numbered by method first, then group, so with two groups the two methods
            // of a group lie two steps apart.
            const double dx = shift(m * groups.size() + g);
            for (const SettingSummary* s : curve) {
                const MeanWithError& a = s->accuracy[m];
                // Written as a negation so that a NaN error is skipped along with zero.
                if (!(a.standardError > 0.0)) continue;
                anyBar = true;
                // Clamping keeps a bar inside 0% to 100%: a mean of 0.98 with error 0.05 runs from
                // 0.93 to 1, not to 1.03.
                const double x = px(xOf(*s)) + dx, high = py(clamp(a.mean + a.standardError)),
                             low = py(clamp(a.mean - a.standardError));
                out << "<path class=\"error-bar\" d=\"M" << numberText(x) << " " << numberText(high) << " L" << numberText(x)
                    << " " << numberText(low) << " M" << numberText(x - 3) << " " << numberText(high) << " L" << numberText(x + 3)
                    << " " << numberText(high) << " M" << numberText(x - 3) << " " << numberText(low) << " L" << numberText(x + 3)
                    << " " << numberText(low) << "\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"1.5\"/>\n";
            }
            // A path through a single point would draw nothing, so a lone setting shows just its
            // marker.
            if (curve.size() > 1) {
                std::string path;
                for (const SettingSummary* s : curve)
                    path += (path.empty() ? "M" : " L") + numberText(px(xOf(*s)) + dx) + " " +
                            numberText(py(s->accuracy[m].mean));
                out << "<path class=\"curve\" d=\"" << path << "\" fill=\"none\" stroke=\"" << colour
                    << "\" stroke-width=\"2\"" << dashes[m] << "/>\n";
            }
            for (const SettingSummary* s : curve)
                writeMarker(out, m, px(xOf(*s)) + dx, py(s->accuracy[m].mean), colour, "marker");

            std::string label = names[m];
            if (groups.size() > 1)
                label += byOutliers ? ", noise " + numberText(groups[g]) : ", " + numberText(groups[g]) + " outliers";
            // Entries are 24 pixels apart, the first at y = 62. The counter advances here, once
            // for each entry.
            const double ly = top + 12 + 24 * static_cast<double>(legend++), lx = left + plotW + 14;
            if (curve.size() > 1)
                out << "<line x1=\"" << lx << "\" y1=\"" << ly << "\" x2=\"" << lx + 30 << "\" y2=\"" << ly
                    << "\" stroke=\"" << colour << "\" stroke-width=\"2\"" << dashes[m] << "/>\n";
            writeMarker(out, m, lx + 15, ly, colour, "legend-marker");
            out << "<text x=\"" << lx + 36 << "\" y=\"" << ly + 5 << "\">" << svgEscaped(label) << "</text>\n";
        }
    // The ceiling of each group: a dotted grey line (a short dash for one
    // setting), where the summaries carry one; each group its own shade and
    // dash, so that the lines and their legend entries tell them apart.
    const char* ceilingGreys[3] = {"#555", "#999", "#222"};
    const char* ceilingDashes[3] = {"2 3", "7 3", "1 6"};
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string look = std::string("stroke=\"") + ceilingGreys[g % 3] +
                                 "\" stroke-width=\"1.5\" stroke-dasharray=\"" + ceilingDashes[g % 3] + "\"";
        std::vector<const SettingSummary*> curve;
        // A setting without a finite ceiling is left out, and the line joins its neighbours
        // directly.
        for (const SettingSummary& s : summaries)
            if (groupOf(s) == groups[g] && std::isfinite(s.ceiling.mean)) curve.push_back(&s);
        // Skipped before the counter moves, so a group without ceilings leaves no hole in the
        // legend.
        if (curve.empty()) continue;
        std::sort(curve.begin(), curve.end(),
                  [&](const SettingSummary* a, const SettingSummary* b) { return xOf(*a) < xOf(*b); });
        std::string path;
        for (const SettingSummary* s : curve) {
            // No sideways offset here: the ceiling serves both methods of its group and stays at
            // the true x.
            const double x = px(xOf(*s)), y = py(clamp(s->ceiling.mean));
            // A lone setting becomes a 16 pixel dash centred on its x.
            path += curve.size() > 1 ? (path.empty() ? "M" : " L") + numberText(x) + " " + numberText(y)
                                     : "M" + numberText(x - 8) + " " + numberText(y) + " L" + numberText(x + 8) + " " + numberText(y);
        }
        out << "<path class=\"ceiling\" d=\"" << path << "\" fill=\"none\" " << look << "/>\n";
        std::string label = "ceiling";
        if (groups.size() > 1)
            label += byOutliers ? ", noise " + numberText(groups[g]) : ", " + numberText(groups[g]) + " outliers";
        const double ly = top + 12 + 24 * static_cast<double>(legend++), lx = left + plotW + 14;
        out << "<line x1=\"" << lx << "\" y1=\"" << ly << "\" x2=\"" << lx + 30 << "\" y2=\"" << ly << "\" " << look
            << "/>\n<text x=\"" << lx + 36
            << "\" y=\"" << ly + 5 << "\">" << svgEscaped(label) << "</text>\n";
    }
    const std::string note = anyBar ? "error bars: ±1 standard error" : "error bars: none (no spread)";
    out << "<text x=\"" << left + plotW + 14 << "\" y=\"" << top + 12 + 24 * static_cast<double>(legend) + 6
        << "\" font-size=\"12\" fill=\"#555\">" << note << "</text>\n";
    // The note appears only when curves really were moved, so a picture without summaries lacks
    // it.
    if (curves > 1 && step > 0.0)
        out << "<text x=\"" << left + plotW + 14 << "\" y=\"" << top + 12 + 24 * static_cast<double>(legend) + 22
            << "\" font-size=\"12\" fill=\"#555\">curves nudged apart in x</text>\n";
    out << "</svg>\n";
}

}  // namespace matching
