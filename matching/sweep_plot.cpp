/*
 * Turns a list of experiment summaries into one SVG chart written piece by piece to a stream. The
 * first pass finds the distinct noise levels and outlier counts and from them picks which quantity
 * runs along the x axis; the other one splits the summaries into groups. Two mappings, px and py,
 * then carry data values to picture units for the grid, ticks, bands, lines and dots alike. Later
 * elements paint over earlier ones, so the grid is written first and the curves last.
 */
#include "sweep_plot.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "svg_text.h"

namespace matching {
namespace {

// Four significant digits keep labels and path data short: 0.05 gives "0.05" and 123.456 gives
// "123.5", so a path coordinate from 100 up keeps one decimal.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}


}  // namespace

void writeSweepSvg(std::ostream& out, const std::vector<SettingSummary>& summaries, const std::string& caption) {
    std::vector<double> noises;
    std::vector<int> outlierCounts;
    for (const SettingSummary& s : summaries) {
        if (std::find(noises.begin(), noises.end(), s.noise) == noises.end()) noises.push_back(s.noise);
        if (std::find(outlierCounts.begin(), outlierCounts.end(), s.outliers) == outlierCounts.end())
            outlierCounts.push_back(s.outliers);
    }
    // A tie goes to noise. With noises {0, 0.1} and outlier counts {0, 5, 10}, outliers run along
    // x and each noise level becomes a group.
    const bool byOutliers = outlierCounts.size() > noises.size();
    const auto xOf = [&](const SettingSummary& s) { return byOutliers ? static_cast<double>(s.outliers) : s.noise; };
    const auto groupOf = [&](const SettingSummary& s) { return byOutliers ? s.noise : static_cast<double>(s.outliers); };
    double xMin = 0.0, xMax = 0.0;
    // The first summary sets both ends, so the starting zeros don't stretch the range when all x
    // values lie above 0.
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const double x = xOf(summaries[i]);
        if (i == 0 || x < xMin) xMin = x;
        if (i == 0 || x > xMax) xMax = x;
    }
    // With a single x value, or no summaries, the range would be zero and px would divide by it;
    // widening it by 1 puts a lone value at the left edge.
    if (xMax <= xMin) xMax = xMin + 1.0;

    const double width = 720, height = 440, left = 80, right = 200, top = 50, bottom = 70;
    const double plotW = width - left - right, plotH = height - top - bottom;
    const auto px = [&](double x) { return left + (x - xMin) / (xMax - xMin) * plotW; };
    // SVG y grows downwards, hence 1 - accuracy: with plotH = 320, accuracy 1 lands at y = 50,
    // 0.75 at 130 and 0 at 370.
    const auto py = [&](double accuracy) { return top + (1.0 - accuracy) * plotH; };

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
    // One tick per distinct x value, so groups that share a value don't print its label twice.
    std::vector<double> xs;
    for (const SettingSummary& s : summaries)
        if (std::find(xs.begin(), xs.end(), xOf(s)) == xs.end()) xs.push_back(xOf(s));
    for (double x : xs)
        out << "<line x1=\"" << px(x) << "\" y1=\"" << top + plotH << "\" x2=\"" << px(x) << "\" y2=\""
            << top + plotH + 5 << "\" stroke=\"black\"/>\n<text x=\"" << px(x) << "\" y=\"" << top + plotH + 22
            << "\" text-anchor=\"middle\">" << number(x) << "</text>\n";
    out << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << plotW << "\" height=\"" << plotH
        << "\" fill=\"none\" stroke=\"black\"/>\n"
        << "<text x=\"" << left + plotW / 2 << "\" y=\"" << height - 18 << "\" text-anchor=\"middle\">"
        << (byOutliers ? "outliers" : "noise (standard deviation)") << "</text>\n"
        << "<text transform=\"translate(22 " << top + plotH / 2
        << ") rotate(-90)\" text-anchor=\"middle\">accuracy (inliers matched correctly)</text>\n";

    // The first index, m, also indexes names and each summary's accuracy, so all three must keep
    // the same method order.
    const char* colours[2][3] = {{"#1f77b4", "#17becf", "#393b79"}, {"#d62728", "#ff7f0e", "#8c564b"}};
    const char* names[2] = {"walk", "power"};
    std::vector<double> groups;
    for (const SettingSummary& s : summaries)
        if (std::find(groups.begin(), groups.end(), groupOf(s)) == groups.end()) groups.push_back(groupOf(s));
    int legend = 0;
    for (int m = 0; m < 2; ++m)
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // Never empty, since each group value was taken from one of these summaries. The
            // pointers refer into the caller's vector, which stays unchanged here.
            std::vector<const SettingSummary*> line;
            for (const SettingSummary& s : summaries)
                if (groupOf(s) == groups[g]) line.push_back(&s);
            // The path joins points in sequence, so unsorted summaries would make the line double
            // back.
            std::sort(line.begin(), line.end(),
                      [&](const SettingSummary* a, const SettingSummary* b) { return xOf(*a) < xOf(*b); });
            // Colours repeat from the fourth group on: g = 3 gets the colour of g = 0.
            const char* colour = colours[m][g % 3];
            const auto clamp = [](double v) { return std::min(1.0, std::max(0.0, v)); };
            std::string band, path;
            // The band is one closed outline: left to right along mean plus error, then back along
            // mean minus error, and Z closes it. Clamping keeps it inside the frame: 0.98 ± 0.05
            // is drawn from 0.93 to 1.
            for (const SettingSummary* s : line)
                band += (band.empty() ? "M" : " L") + number(px(xOf(*s))) + " " +
                        number(py(clamp(s->accuracy[m].mean + s->accuracy[m].standardError)));
            for (auto it = line.rbegin(); it != line.rend(); ++it)
                band += " L" + number(px(xOf(**it))) + " " +
                        number(py(clamp((*it)->accuracy[m].mean - (*it)->accuracy[m].standardError)));
            for (const SettingSummary* s : line)
                path += (path.empty() ? "M" : " L") + number(px(xOf(*s))) + " " + number(py(s->accuracy[m].mean));
            out << "<path d=\"" << band << " Z\" fill=\"" << colour << "\" fill-opacity=\"0.2\" stroke=\"none\"/>\n"
                << "<path d=\"" << path << "\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2.5\""
                << (m == 1 ? " stroke-dasharray=\"8 4\"" : "") << "/>\n";
            for (const SettingSummary* s : line)
                out << "<circle cx=\"" << px(xOf(*s)) << "\" cy=\"" << py(s->accuracy[m].mean) << "\" r=\"3.5\" fill=\""
                    << colour << "\"/>\n";
            std::string label = names[m];
            if (groups.size() > 1)
                label += byOutliers ? ", noise " + number(groups[g]) : ", " + number(groups[g]) + " outliers";
            // Entries step down by 24 from y = 62; the increment leaves legend at the number of
            // entries, which places the closing note below the last one.
            const double ly = top + 12 + 24 * legend++;
            out << "<line x1=\"" << left + plotW + 14 << "\" y1=\"" << ly << "\" x2=\"" << left + plotW + 44
                << "\" y2=\"" << ly << "\" stroke=\"" << colour << "\" stroke-width=\"2.5\""
                << (m == 1 ? " stroke-dasharray=\"8 4\"" : "") << "/>\n<text x=\"" << left + plotW + 50 << "\" y=\""
                << ly + 5 << "\">" << svgEscaped(label) << "</text>\n";
        }
    out << "<text x=\"" << left + plotW + 14 << "\" y=\"" << top + 12 + 24 * legend + 6
        << "\" font-size=\"12\" fill=\"#555\">bands: ±1 standard error</text>\n</svg>\n";
}

}  // namespace matching
